// The player page: runs one program's module (NAME.js + NAME.wasm) on the canvas.
// play.html?program=NAME&keys=F1,F2,...&frames=N&clock=S&fps=N takes the host's options
// with their native meanings; fps=0 is unlimited. window.mode13 is the player, the one
// object the page's other scripts (study.js, compare.html around it) use: a media element
// counted in frames (below). Its finished resolves to {status, dump} when the run ends
// (dump: 64000 video bytes, then the DAC).
// Every run is logged as it goes (the module's --record-keys); a link, a keys file and
// "go to frame" replay that log (player/seeks.js and web/keylink.js).
// counts=1 (or the "count each frame's work" box) runs the counted module, NAME-counted.js:
// window.mode13.counts() then gives the shown frame's counts as --record-counts writes them.
// The player is assembled here from its parts (player/run.js, controls.js, seeks.js,
// trials.js), each a function of the internal interface p that returns what it gives the
// others; each keeps its own state.
'use strict';

(function() {
  var parts = window.mode13Player;
  var $ = function(id) { return document.getElementById(id); };
  var params = new URLSearchParams(location.search);
  var name = params.get('program') || '';

  // work: {frames, ms} of the program's own time this run; onWork(frames, ms), when set,
  // hears each new stretch of it.
  var api = window.mode13 = {program: name, finished: null, runs: 0, firstFrameAt: null, work: null, onWork: null};
  // The programs' descriptions, data files and watching paces: one entry per program.
  api.programs = window.mode13Registry;
  // Until the first run starts (programs.json and a link's log are read first), finished
  // is a promise that follows it.
  var settleFirst;
  api.finished = new Promise(function(r) {
    settleFirst = function(v) {
      r(v);
      settleFirst = function() {};
    };
  });

  // The player's events, as a media element's: pause, play, seeking, seeked, ended; and
  // frame ({number}: a frame is on the canvas), work ({frames, ms}: the program's own time
  // for frames it ran) and trial ({frames, ms, course}: a trial burst's sum, and which
  // stretch of the run it measured: see player/trials.js), with their detail.
  var events = new EventTarget();
  function tell(what, detail) {
    events.dispatchEvent(detail === undefined ? new Event(what) : new CustomEvent(what, {detail: detail}));
  }
  api.addEventListener = events.addEventListener.bind(events);
  api.removeEventListener = events.removeEventListener.bind(events);

  // The URL's parameters: the host options it passes on, with their native meanings, and
  // the page's own. Any other is refused.
  var HOST_PARAMETERS = ['keys', 'frames', 'clock'];
  var PARAMETERS = ['program'].concat(HOST_PARAMETERS, ['fps', 'bench', 'counts', 'embed']);
  function unknownParameter() {
    var wrong = Array.from(params.keys()).filter(function(k) { return PARAMETERS.indexOf(k) < 0; })[0];
    return wrong === undefined ? null
        : 'play.html has no parameter "' + wrong + '" (it takes ' + PARAMETERS.join(', ') + ')';
  }

  // The host options of the URL, as the native executable takes them.
  function hostArguments() {
    var args = ['--data', '/data'];
    HOST_PARAMETERS.forEach(function(k) {
      var v = params.get(k);
      if (v !== null) args.push('--' + k, v);
    });
    if (params.has('bench')) args.push('--bench');  // the frames/s line, on the console
    return args;
  }

  // The internal interface: what the page gives the parts, then what each part gives the
  // others (read when called, so the parts may call each other in any order).
  var p = {$: $, api: api, params: params, name: name, canvas: $('canvas'), info: null,
    BROKE: -1,  // the status of a run that broke (a wasm trap, an exception, a module that did not load)
    tell: tell, hostArguments: hostArguments, settleFirst: function(v) { settleFirst(v); }};
  ['run', 'seeks', 'trials', 'controls'].forEach(function(part) { Object.assign(p, parts[part](p)); });
  var BROKE = p.BROKE;

  // The hooks for tests (beside finished and runs).
  api.pace = p.fps;
  api.log = p.currentLog;
  api.link = p.link;
  api.press = function(codes) { p.press(codes); };
  api.seek = p.seek;
  api.openKeys = p.openKeys;
  api.frame = function() {
    var shown = p.shownFrame();
    return {number: shown.number, dump: shown.dump.slice()};
  };
  api.frameBefore = function() {
    var before = p.frameBefore();
    return before && {number: before.number, dump: before.dump.slice()};
  };
  // The shown frame's counts in a counted run (null otherwise).
  api.counts = function() {
    var c = p.countsShown();
    return c ? Object.assign({}, c) : null;
  };
  api.snapshotBytes = p.snapshotBytes;
  // The frame the trial now running started from (0: the start, or none running).
  api.trialFrom = p.trialFrom;
  // Resolves to the frame shown paused (at once when already paused).
  api.pause = function() {
    if (!p.page() || p.page().ended) return Promise.resolve(p.page() ? p.page().frame : 0);
    var run = p.page();
    if (!run.paused) p.togglePause();
    run.ticked = false;  // held by its own pause now
    // Held already (or resumed and paused again before the module looked): the frame shown.
    if (run.held) return Promise.resolve(run.frame);
    return new Promise(function(resolve) { run.onPaused.push(resolve); });
  };
  api.play = function() {
    if (!p.page()) return;
    var ticked = p.page().ticked;
    p.page().ticked = false;
    if (p.page().paused) p.togglePause();
    else if (ticked) p.wake(p.page());
  };
  // A page around this one (compare.html) may keep the time instead: tick(k) holds the run
  // between frames (it stays playing: its rate and its trials go on) and lets k frames
  // through (1 when not given), resolving to the last once it is drawn (the others are
  // not). play() gives the run its own pace back.
  api.tick = function(k) {
    if (!p.page() || p.page().ended) return Promise.resolve(p.page() ? p.page().frame : 0);
    var run = p.page();
    run.ticked = true;
    if (run.paused) p.togglePause();
    run.steps += Math.max(1, Math.floor(Number(k)) || 1);
    p.wake(run);
    return new Promise(function(resolve) { run.onTicked.push(resolve); });
  };
  // The player as a media element counted in frames: paused(), ended(), currentFrame()
  // (the frame shown; seek(n) sets it), step() (a paused run on by one frame: resolves to
  // it), setPace(fps) and key(e) (as a key pressed on this page).
  api.paused = function() { return !!(p.page() && p.page().paused && !p.page().ended); };
  api.ended = function() { return !!(p.page() && p.page().ended); };
  api.currentFrame = function() { return p.page() ? p.page().frame : 0; };
  api.known = function() { return p.page() ? p.page().known : 0; };
  // True while the program waits in a getch for a key (a key now is that getch's).
  api.waitingForKey = function() { return p.waitingForKey(p.page()); };
  api.step = function() {
    if (!api.paused()) return Promise.resolve(p.page() ? p.page().frame : 0);
    var run = p.page();
    p.step();
    return new Promise(function(resolve) { run.onPaused.push(resolve); });
  };
  api.setPace = function(fps) { p.setFps(fps); };
  api.key = p.key;

  // The first run: the log of a link when the URL's fragment holds one, else the URL's options.
  function startFromUrl() {
    var refused = p.fpsRefused();
    if (refused) {
      p.setStatus(refused, true);
      api.finished = Promise.resolve({status: 2, dump: null});
      p.settleFirst(api.finished);
      return;
    }
    keylink.fromFragment(location.hash, name).then(function(got) {
      if (!got) p.start();
      // A link to a finished run (at its end, or with no frame) opens at its end.
      else if (!got.at) p.start({replay: got.text, what: 'the link', base: got.text});
      else {
        var log = null;
        try {
          log = keylink.parseLog(got.text);
        } catch (e) { /* the module refuses it in its own words */ }
        var why = log && p.beyondLog(got.text, got.at);
        if (why && !(log.end !== null && got.at > log.end)) throw new Error('the link\'s frame (at=' + got.at + ') ' + why);
        if (log && log.end !== null && got.at >= log.end)
          p.start({replay: got.text, what: 'the link', target: log.end, stopAt: log.end, through: true, base: got.text});
        else p.start({replay: got.text, what: 'the link', target: got.at, base: got.text});
      }
    }).catch(function(e) {
      p.setStatus(e.message, true);
      api.finished = Promise.resolve({status: 2, dump: null});
      p.settleFirst(api.finished);
    });
  }

  // A trap or an exception inside the program surfaces here: the module is entered again
  // from timers and messages after every yield, so nothing on the page's side catches it.
  // (An error of the page's own scripts is not the program's and leaves the run alone.)
  window.addEventListener('error', function(e) {
    var script = /\/([A-Za-z0-9_-]+)\.js$/.exec(e.filename || '');
    var mine = e.error instanceof WebAssembly.RuntimeError || !!(script && (script[1] === name || script[1] === name + '-counted'));
    var run = p.pending() || p.page();
    if (run && mine) run.broke(String(e.error && e.error.message || e.message));
  });
  window.addEventListener('unhandledrejection', function(e) {
    var run = p.pending() || p.page();
    if (run && e.reason instanceof WebAssembly.RuntimeError) run.broke(String(e.reason.message));
  });

  // Nothing is fetched for a name before it is known to be one of the site's programs: a
  // module's files are NAME.js and NAME.wasm beside this page, and a name of these
  // characters can name no file anywhere else.
  api.programs.then(function(registry) {
    var info = p.info = (/^[a-z0-9][a-z0-9_-]{0,63}$/.test(name) &&
            registry.programs.filter(function(entry) { return entry.name === name; })[0]) || null;
    if (!info) {
      p.setStatus(name ? 'There is no program called "' + name + '".' : 'No program chosen.', true);
      settleFirst({status: 2, dump: null});
      return;
    }
    var wrong = unknownParameter();
    if (wrong) {
      p.setStatus(wrong, true);
      settleFirst({status: 2, dump: null});
      return;
    }
    document.title = name + ' \u2014 mode13';
    $('name').textContent = name;
    p.offerOwnFiles(info.data);
    p.showRate();
    startFromUrl();
  }, function(e) {
    p.setStatus(String(e && e.message || e), true);
    settleFirst({status: BROKE, dump: null});
  });
})();
