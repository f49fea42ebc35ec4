// The contract between the page and a program's module: the hooks the module calls on
// Module.page, each with what it takes and gives, and what the module offers the page on
// Module itself. The module's side (host/web/page.cpp) calls these hooks and no others,
// and a page gives its module the object that pageHooks() makes, which has these and no
// others; the module's JavaScript (web/files.js, web/snapshot.js, host/web/) puts exactly
// the names of `module` on Module (web/tests/contract.test.mjs holds both sides to these
// lists). Loaded as a plain script (window.mode13PageContract) or by require().
'use strict';

(function(root) {
  var hooks = {
    draw: 'draw(rgba, pixels, dac, frame): the frame the canvas shows now: 320 x 200 RGBA ' +
        'bytes, its 64000 colour indices and 768 DAC bytes (views into the module, valid ' +
        'only during the call), and its number',
    takeKey: 'takeKey(): the next key queued for the program (0..255; an extended key is 0, ' +
        'then its scan code), or -1 when none waits; asked after each yield until -1',
    fps: 'fps(): the pace asked for, frames per second (0: unlimited); read after each yield',
    paused: 'paused(): true while the page holds the run (Pause); read after each yield',
    takeStep: 'takeStep(): true (once) when a step was asked for: a paused run lets one frame through',
    cancelled: 'cancelled(): true once the run is replaced or stopped: it is never resumed',
    soon: 'soon(f): calls f as soon as the page has done what is waiting (not a clamped timer)',
    work: 'work(frames, ms): the frames run since the last report and the milliseconds of the ' +
        'program\u2019s own time they took (waits, yields and drawing left out)',
    progress: 'progress(frame): going to a frame unseen, the frame reached so far',
    reached: 'reached(frame): the frame gone to is here; the page holds the run paused on it',
    counts: 'counts(frame, videoWritten, videoRead, portWrites, portReads, biosCalls, libraryCalls): ' +
        'in a counted module (NAME-counted.js), what frame did, as --record-counts writes its row; ' +
        'called at its kbhit, before it may be drawn',
    finished: 'finished(status, dump): the run ended with status; dump is its final frame as ' +
        '--dump writes it (64000 video bytes, then the DAC), a copy the page keeps',
  };
  var names = Object.keys(hooks);

  // What the module offers on Module (set before main runs, or, for the snapshots, when
  // a run on a page starts).
  var offers = {
    writeFile: 'writeFile(path, data): puts a file (bytes or text) in the module\u2019s file table ' +
        '(a data file, a log to replay), before main runs',
    readFile: 'readFile(path): the bytes of a file in the table (what the run wrote: its key log), or null',
    yieldedAt: 'yieldedAt: the frame at whose kbhit the run last yielded',
    yieldedInGetch: 'yieldedInGetch: true when that yield is in a getch waiting for a key (a key ' +
        'pressed now is taken there, as that frame\u2019s), false when the next kbhit takes it',
    wake: 'wake(): a run yielded until a time (holding a paused frame, waiting for its pace) looks ' +
        'at the page again as soon as the page has done what is waiting, not at that time; ' +
        'nothing outside a yield',
    snapshot: 'snapshot(previous): the run\u2019s whole state at frame yieldedAt, taken only while it is ' +
        'yielded (not inside a hook); what is the same as in previous is shared with it',
    restore: 'restore(snapshot, log, stopAt, covers): makes this run (yielded) the snapshot\u2019s; with a ' +
        'log, it follows that log\u2019s keys after the snapshot\u2019s frame (a run with a schedule of its ' +
        'own has that schedule\u2019s keys past frame covers, the last the log holds its keys for) and goes ' +
        'to frame stopAt unseen (0: none); 0, or the host\u2019s status for a log it refuses',
    snapshotBytes: 'snapshotBytes(list): the bytes a list of snapshots holds, each shared piece once',
  };
  // Between the module's own parts, not the page's to use.
  var internal = ['followPath'];

  // The object for Module.page: impl's functions of these names, checked (a name missing,
  // one not in the contract, or one that is not a function throws, naming them).
  function pageHooks(impl) {
    var missing = names.filter(function(n) { return typeof impl[n] !== 'function'; });
    var unknown = Object.keys(impl).filter(function(n) { return !hooks.hasOwnProperty(n); });
    if (missing.length || unknown.length) {
      throw new Error('page hooks: ' + (missing.length ? 'missing ' + missing.join(', ') : '') +
          (missing.length && unknown.length ? '; ' : '') +
          (unknown.length ? 'not in the contract: ' + unknown.join(', ') : ''));
    }
    var page = {};
    names.forEach(function(n) { page[n] = impl[n]; });
    return page;
  }

  var contract = {hooks: hooks, names: names, pageHooks: pageHooks, module: offers, internal: internal};
  if (typeof module === 'object' && module.exports) module.exports = contract;
  else root.mode13PageContract = contract;
})(this);
