// The player's runs: each run of the program's module on the canvas (and the one started to
// replace it), the frame shown, the module's files and the messages. The runs are this
// part's alone: the others see them through page() and pending().
'use strict';

(window.mode13Player = window.mode13Player || {}).run = function(p) {
  var $ = p.$, api = p.api, params = p.params, name = p.name, canvas = p.canvas;
  var ctx = canvas.getContext('2d');
  var own = {};  // data files the visitor chose: name -> Uint8Array
  var page = null;  // the hooks of the run on the canvas
  var pending = null;  // a run started to replace it (a seek, a log opened), until it draws
  var runs = 0;
  // Whether runs count their work (the counted module); a change holds from the next run.
  var counting = params.get('counts') === '1';
  var histories = 0;  // runs that start afresh (not a seek of one before)
  // The module's files for the replays: the run's own log, and the log it plays.
  var LOG_FILE = '/tmp/run.keys', REPLAY_FILE = '/tmp/replay.keys';
  // The shown frame's counts in a counted run (null otherwise).
  var shownCounts = null;
  // The status of a run that broke (a wasm trap, an exception, a module that did not load).
  var BROKE = p.BROKE;

  // The frame on the canvas, as --dump lays it out (kept for window.mode13.frame()), and
  // frame number - 1 of the same run when the page has it (for the tint), else null.
  var shownFrame = {number: 0, dump: new Uint8Array(64768), run: null};
  var frameBefore = null;

  // Every frame drawn on the canvas passes here: pixels are its 64000 colour indices, dac
  // its 768 6-bit DAC bytes (views valid only during the call).
  function frameDrawn(run, number, pixels, dac) {
    if (run.before && run.before.number === number - 1) {
      frameBefore = run.before;
      run.before = null;
    } else if (shownFrame.run === run && shownFrame.number === number - 1) {
      var spare = frameBefore && frameBefore.dump.length === 64768 ? frameBefore.dump : new Uint8Array(64768);
      spare.set(shownFrame.dump);
      frameBefore = {number: shownFrame.number, dump: spare};
    } else if (shownFrame.run !== run || shownFrame.number !== number) {
      frameBefore = null;
    }
    shownFrame.run = run;
    shownFrame.number = number;
    shownFrame.dump.set(pixels, 0);
    shownFrame.dump.set(dac, 64000);
    p.tell('frame', {number: number});
  }

  function draw(run, rgba, pixels, dac, frame) {
    if (run.cancelled) return;
    if (run.through && frame === run.target && !run.passed) {
      run.passed = true;
      run.paused = false;
      return;
    }
    if (frame < run.target) {
      // The frame before the one gone to: kept for the tint, and on to the next.
      if (!run.before) {
        run.before = {number: frame, dump: new Uint8Array(64768)};
        run.before.dump.set(pixels, 0);
        run.before.dump.set(dac, 64000);
        run.steps++;
      }
      return;
    }
    if (run !== page) adopt(run);
    ctx.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, 320 * 200 * 4), 320, 200), 0, 0);
    page.frame = frame;
    if (frame > page.known) page.known = frame;
    shownCounts = run.countsRow;
    frameDrawn(run, frame, pixels, dac);
    // A running count changes faster than it can be read, and each change lays the page out
    // again before the next paint: while the run goes on it is brought up to date a few
    // times a second, and at once whenever it stops (paused, stepped, ended).
    var now = performance.now();
    if (page.paused || p.frameControlsDue(now)) p.showFrameControls();
    // A frame on the way through steps still to take (drawn as a refresh comes round) is
    // not the one they end at: those waiting for that hear of it when it is drawn.
    var settled = page.steps === 0;
    if (settled && page.onTicked.length) page.onTicked.splice(0).forEach(function(f) { f(frame); });
    if (page.paused) {
      if (run.target && frame >= run.target) p.hideSeekProgress();  // the frame gone to is here
      p.showControls();  // the frame that pausing stopped at is the one now shown
      if (settled) page.onPaused.splice(0).forEach(function(f) { f(frame); });
    }
    // Milliseconds from navigation to the first frame on the canvas.
    if (api.firstFrameAt === null) api.firstFrameAt = now;
    p.countRate(frame, now);
  }

  // --- Data files -----------------------------------------------------------------------------
  // The site's copy of each file the program reads (the first run's fetched with the page);
  // a file the site lacks fails the run with a line naming it (status 1, as the native
  // build's missing file).
  function fetchData(files) {
    return Promise.all(files.map(function(f) {
      if (own[f]) return Promise.resolve([f, own[f]]);
      var bytes = window.mode13Data[f] || window.mode13Bytes('data/' + f);
      delete window.mode13Data[f];
      return bytes.then(function(b) {
        if (b instanceof Error) {
          b.status = 1;
          throw b;
        }
        return [f, b];
      });
    }));
  }

  // A chosen file is used from the next run (at once when none is running); "site's own"
  // puts the site's copy back the same way.
  function offerOwnFiles(files) {
    files.forEach(function(f) {
      var id = 'file-' + f.replace('.', '-');
      var label = document.createElement('label');
      label.textContent = 'Your own ' + f + ': ';
      var input = document.createElement('input');
      input.type = 'file';
      input.id = id;
      var back = document.createElement('button');
      back.id = id + '-site';
      back.textContent = 'site\u2019s own';
      back.title = 'Use the site\u2019s ' + f + ' again';
      back.hidden = true;
      function use(bytes, what) {
        if (bytes) own[f] = bytes;
        else delete own[f];
        back.hidden = !bytes;
        if (page && !page.ended) p.setStatus(what + ' is used from the next run.');
        else start();
      }
      input.onchange = function() {
        if (!input.files.length) return;
        input.files[0].arrayBuffer().then(function(b) { use(new Uint8Array(b), 'Your ' + f); });
      };
      back.onclick = function() {
        input.value = '';
        use(null, 'The site\u2019s ' + f);
      };
      label.appendChild(input);
      $('files').appendChild(label);
      $('files').appendChild(back);
      $('files').appendChild(document.createTextNode(' '));
    });
  }

  // The host's messages name its options (--frames) and the module's own paths (/data, the
  // logs in /tmp); the visitor knows them as the URL's parameters (frames=-5), the site's
  // data folder or the file they chose, and the link or keys file they gave (replayName).
  // So a line names them so, each value once.
  function inPageTerms(line, replayName) {
    var named = [];
    line = line.replace(/--([a-z][a-z-]*)( \S+)?/g, function(whole, option, next) {
      var v = params.get(option);
      if (v === null) return whole;
      named.push(v);
      return option + '=' + v + (next === ' ' + v ? '' : next || '');
    });
    named.forEach(function(v) { line = line.split(' (got "' + v + '")').join(''); });
    var chosen = Object.keys(own).some(function(f) { return line.indexOf(' ' + f + ':') >= 0; });
    return line.split(REPLAY_FILE).join(replayName).split(LOG_FILE).join('the run\u2019s log')
        .replace(/ \((looked in|read from) \/data\)/g, function(whole, how) {
          return ' (' + how + ' ' + (chosen ? 'the file you chose' : 'the site\u2019s data folder') + ')';
        });
  }
  function showMessage(line) {
    var li = document.createElement('li');
    li.textContent = line;
    $('messages').appendChild(li);
    $('messages').hidden = false;
  }

  // --- Runs -----------------------------------------------------------------------------------
  // The module's code and its JavaScript, each once: the page's first script has started
  // loading both with the page (window.mode13Compiled, window.mode13Module), while the data
  // files load; a later run after a failure loads them again.
  // The counted module (NAME-counted) is loaded the first time a run counts.
  var compiled = {}, loading = {};
  function compileModule(counted) {
    var base = counted ? name + '-counted' : name;
    if (!compiled[base]) {
      compiled[base] = (!counted && window.mode13Compiled) || window.mode13Compile(base + '.wasm');
      if (!counted) window.mode13Compiled = null;
      compiled[base].catch(function() { delete compiled[base]; });  // a later run tries again
    }
    return compiled[base];
  }
  function loadModule(counted) {
    var base = counted ? name + '-counted' : name;
    if (!loading[base]) {
      loading[base] = (!counted && window.mode13Module) || window.mode13Script(base + '.js');
      if (!counted) window.mode13Module = null;
      loading[base].catch(function() { delete loading[base]; });
    }
    return loading[base];
  }

  var channel = new MessageChannel();
  var soonQueue = [];
  channel.port1.onmessage = function() { var f = soonQueue.shift(); if (f) f(); };
  // Calls f soon, after the page has had its turn (a message, not a timer's clamped wait).
  function soon(f) { soonQueue.push(f); channel.port2.postMessage(0); }


  // Starts a run. how: {replay: a key log's text to play (null: the URL's options), file:
  // its name for the module's messages (what: or what they call it), target: the frame to
  // go to unseen and show paused (frame target - 1 is kept unseen for the tint; through:
  // the run goes on unseen from target, a finished log's last frame, to its end),
  // base: the log of the run it continues (a seek; null: none), known: that run's frames}.
  // A run that replaces one in progress takes the canvas at its first frame; until then
  // the old one stays (and a refused log leaves it alone). Resolves to the new run.
  function start(how) {
    how = how || {};
    if (!how.replay && page && !page.ended) return null;  // one fresh run at a time
    var replacing = !!(page && how.replay);
    var files = p.info.data;
    if (runs === 0) p.startPace();
    runs++;
    var resolve;
    var finished = new Promise(function(r) { resolve = r; });
    var errors = [];
    if (!replacing) {
      $('messages').textContent = '';
      $('messages').hidden = true;
      api.work = {frames: 0, ms: 0};
    }
    var mine = {
      // history: the run it goes on from (a seek's), or a new one.
      history: how.continues && page ? page.history : ++histories, continues: !!(how.continues && page),
      covers: how.covers || 0,
      keys: [], waiting: [], fps: p.fps(), paused: false, steps: 0, frame: 0, ended: false, cancelled: false,
      module: null, base: how.base === undefined ? null : how.base, branched: false, known: how.known || 0,
      target: how.target || 0, through: !!how.through, passed: false, stopAt: how.stopAt || (how.target > 1 ? how.target - 1 : how.target || 0), before: null,
      errors: errors, done: finished, finalLog: null, onPaused: [], ticked: false, onTicked: [],
      onStart: [], seekStart: performance.now(), counted: counting, countsRow: null,
    };
    // What the module sees of it (web/page-contract.js).
    mine.hooks = window.mode13PageContract.pageHooks({
      // Going to a frame unseen (from a snapshot) runs unpaced.
      fps: function() { return mine.seeking ? 0 : mine.fps; },
      // held: the module last saw the run paused, so it holds the frame shown (until it
      // looks again after its next yield).
      paused: function() {
        mine.held = mine.paused || mine.ticked;
        return mine.held;
      },
      cancelled: function() { return mine.cancelled; },
      takeStep: function() {
        if (mine.steps === 0) return false;
        mine.steps--;
        return true;
      },
      takeKey: function() { return mine.keys.length ? mine.keys.shift() : -1; },
      draw: function(rgba, pixels, dac, frame) {
        draw(mine, rgba, pixels, dac, frame);
        p.snapshotSoon(mine, frame);
      },
      // The program's own time (waits, yields and drawing left out) for the frames it ran
      // since the last call: the honest measure of what it could run unpaced. A run going
      // to a frame unseen counts from when it is on the canvas.
      work: function(frames, ms) {
        if (mine !== page) return;
        api.work.frames += frames;
        api.work.ms += ms;
        if (api.onWork) api.onWork(frames, ms);
        p.tell('work', {frames: frames, ms: ms});
      },
      soon: soon,
      progress: function(frame) {
        p.catchUp(mine);
        p.showSeekProgress(mine, frame);
        p.snapshotSoon(mine, frame);
      },
      reached: function() { mine.paused = true; },
      counts: function(frame, videoWritten, videoRead, portWrites, portReads, biosCalls, libraryCalls) {
        mine.countsRow = {frame: frame, video_written: videoWritten, video_read: videoRead, port_writes: portWrites,
          port_reads: portReads, bios_calls: biosCalls, library_calls: libraryCalls};
      },
      finished: function(status, dump) {
        if (mine.ended) return;
        mine.ended = true;
        mine.finalLog = readLog(mine);
        if (mine.cancelled) return;
        var line = errors.join(' ');
        mine.onStart.splice(0).forEach(function(f) { f(status === 0 ? null : line || 'status ' + status); });
        mine.onPaused.splice(0).forEach(function(f) { f(mine.frame); });
        mine.onTicked.splice(0).forEach(function(f) { f(mine.frame); });
        if (mine !== page) {
          if (status !== 0 && page) {
            // A log that cannot be played: the run in progress goes on.
            pending = null;
            p.hideSeekProgress();
            p.setStatus(line, true);
            resolve({status: status, dump: dump});
            return;
          }
          adopt(mine);
        }
        p.tell('ended');
        var what = status === 0 ? name + ' ended after ' + mine.frame + ' frames.'
                                : line || name + ' ended with status ' + status + '.';
        p.setStatus(what, status !== 0);
        if (status !== 0 && line) $('messages').hidden = true;  // the status says them
        // Status 2 is a mistake in the URL: running it again would repeat it.
        $('again').hidden = status === 2;
        p.showFrameControls();
        p.showControls();
        resolve({status: status, dump: dump});
      },
    });
    // Ends this run as broken, with the error's text.
    mine.broke = function(text) {
      if (mine.ended) return;
      mine.ended = true;
      mine.cancelled = true;  // never woken again
      if (mine !== page) adopt(mine);
      p.setStatus(name + ' broke: ' + text, true);
      $('again').hidden = false;
      p.showFrameControls();
      p.showControls();
      mine.onStart.splice(0).forEach(function(f) { f(text); });
      mine.onPaused.splice(0).forEach(function(f) { f(mine.frame); });
      mine.onTicked.splice(0).forEach(function(f) { f(mine.frame); });
      resolve({status: BROKE, dump: shownFrame.dump.slice()});
    };
    if (!replacing) adopt(mine);
    else {
      if (pending) {
        pending.cancelled = true;
        if (pending.onCancel) pending.onCancel();  // a seek replaced by this one resolves to null
      }
      pending = mine;
    }
    if (!replacing || !how.target) p.setStatus('starting ' + name + '\u2026');
    var args = ['--data', '/data', '--record-keys', LOG_FILE];
    if (mine.counted) args.push('--counts');
    var replayPath = how.file || REPLAY_FILE;
    if (how.replay) {
      args.push('--replay', replayPath);
      if (mine.stopAt) args.push('--at', String(mine.stopAt));
    } else {
      args = args.concat(p.hostArguments().slice(2));
    }
    // The trials run the same options, without the log and unpaced from the start.
    // They run the plain module: the could-run figure is the program's own speed.
    mine.trial = {args: args.filter(function(a, i) {
      return a !== '--record-keys' && args[i - 1] !== '--record-keys' && a !== '--at' && args[i - 1] !== '--at' &&
          a !== '--counts';
    }), replay: how.replay ? {path: replayPath, text: how.replay} : null, data: null};
    Promise.all([loadModule(mine.counted), fetchData(files), compileModule(mine.counted)]).then(function(got) {
      if (mine.cancelled) return;
      mine.trial.data = got[1];  // the trials read the same bytes, fetched once
      if (!how.target) p.setStatus('running ' + name);
      // The picture takes the keys of a new page, never from a control in use.
      if (!document.activeElement || document.activeElement === document.body) canvas.focus();
      return startInstance(got, mine.trial.replay, fail, function(module) { mine.module = module; }, {
        arguments: args,
        page: mine.hooks,
        print: function(line) { console.log(line); },
        printErr: function(line) {
          line = inPageTerms(line, how.what || 'the run\u2019s log');
          errors.push(line);
          if (!mine.ended) showMessage(line);
          console.warn(line);
        },
        onAbort: function(what) { mine.broke(String(what)); },
      });
    }).catch(fail);
    function fail(e) {
      if (mine.ended) return;
      mine.ended = true;
      var text = String(e && e.message || e);
      if (mine === page) p.setStatus(errors.length ? name + ' broke: ' + text : text, true);
      mine.onStart.splice(0).forEach(function(f) { f(text); });
      resolve({status: e && e.status || BROKE, dump: null});
    }
    return mine;
  }

  // Starts an instance of the program's module, got = [its factory, the data files as
  // [name, bytes] pairs, the compiled module]: the data files, and the replayed log
  // ({path, text} or null), are in its file table before main runs; onFailed hears of a
  // failed instantiation, preRun (or null) gets the module first; options give the rest.
  function startInstance(got, replay, onFailed, preRun, options) {
    options.instantiateWasm = function(imports, receive) {
      WebAssembly.instantiate(got[2], imports).then(function(instance) { receive(instance, got[2]); }, onFailed);
      return {};
    };
    options.preRun = [function(module) {
      if (preRun) preRun(module);
      got[1].forEach(function(entry) {
        if (entry[1]) module.writeFile('/data/' + entry[0], entry[1]);
      });
      if (replay) module.writeFile(replay.path, replay.text);
    }];
    return got[0](options);
  }

  // Makes run the one on the canvas; the one it replaces is never woken again.
  function adopt(run) {
    if (page && page !== run) {
      page.cancelled = true;
      page.onTicked.splice(0).forEach(function(f) { f(page.frame); });
    }
    if (pending === run) {
      pending = null;
      p.hideSeekProgress();
      if (!run.ended) p.setStatus('running ' + name);
    }
    page = run;
    p.resetRate();  // a new run's rate counts from its own frames
    api.finished = run.done;
    p.settleFirst(run.done);
    api.runs = runs;
    api.history = run.history;
    api.work = {frames: 0, ms: 0};
    $('again').hidden = true;
    run.onStart.splice(0).forEach(function(f) { f(null); });
    p.showControls();
  }

  // The log the module has written so far ('' before it opened one).
  function readLog(run) {
    if (run.finalLog !== null) return run.finalLog;
    var bytes = run.module && run.module.readFile(LOG_FILE);
    return bytes ? new TextDecoder().decode(bytes) : '';
  }

  // The log of the run on the canvas. A run that went to a frame of another plays that
  // one's log, which stays its log (with the keys still to come) until a key of its own
  // starts a new branch or it ends.

  // Cancels the run started to replace the one on the canvas; false when there is none.
  function cancelPending() {
    if (!pending) return false;
    pending.cancelled = true;
    if (pending.onCancel) pending.onCancel();
    pending = null;
    return true;
  }

  // True while run waits in a getch for a key (a key now is that getch's, at the frame shown).
  function waitingForKey(run) {
    return !!(run && !run.ended && run.module && run.module.yieldedInGetch);
  }

  // Has run look at the page at once, rather than when its yield was due (a step, Resume:
  // a held frame's yield is a timer's).
  function wake(run) {
    if (run && run.module && run.module.wake) run.module.wake();
  }

  return {page: function() { return page; }, pending: function() { return pending; }, wake: wake,
    waitingForKey: waitingForKey,
    cancelPending: cancelPending, start: start, adopt: adopt, readLog: readLog, startInstance: startInstance,
    loadModule: loadModule, compileModule: compileModule, soon: soon, offerOwnFiles: offerOwnFiles,
    counting: function() { return counting; }, setCounting: function(on) { counting = on; },
    countsShown: function() { return shownCounts; }, shownFrame: function() { return shownFrame; },
    frameBefore: function() { return frameBefore; }};
};
