// The player page: runs one program's module (NAME.js + NAME.wasm) on the canvas.
// play.html?program=NAME&keys=F1,F2,...&frames=N&clock=S&fps=N takes the host's options
// with their native meanings; fps=0 is unlimited. window.mode13.finished resolves to
// {status, dump} when the run ends (dump: 64000 video bytes, then the DAC).
// Every run is logged as it goes (the module's --record-keys); a link, a keys file and
// "go to frame" replay that log (see the Replays section below and web/keylink.js).
// counts=1 (or the "count each frame's work" box) runs the counted module, NAME-counted.js:
// window.mode13.counts() then gives the shown frame's counts as --record-counts writes them.
'use strict';

(function() {
  // The speed steps are the hosts' own (pace-steps.js, made from the host's constants). The
  // pace starts at the program's watching pace from programs.json unless fps= says otherwise.
  var steps = window.mode13PaceSteps;
  var DEFAULT_FPS = steps.window;

  var $ = function(id) { return document.getElementById(id); };
  var canvas = $('canvas');
  var ctx = canvas.getContext('2d');
  var params = new URLSearchParams(location.search);
  var name = params.get('program') || '';
  var own = {};  // data files the visitor chose: name -> Uint8Array
  var page = null;  // the hooks of the run on the canvas
  var pending = null;  // a run started to replace it (a seek, a log opened), until it draws
  var runs = 0;
  // Whether runs count their work (the counted module); a change holds from the next run.
  var counting = params.get('counts') === '1';
  var histories = 0;  // runs that start afresh (not a seek of one before)

  // work: {frames, ms} of the program's own time this run; onWork(frames, ms), when set,
  // hears each new stretch of it.
  var api = window.mode13 = {program: name, finished: null, runs: 0, firstFrameAt: null, work: null, onWork: null};
  var embedded = params.get('embed') === '1';  // a run inside compare.html
  // The programs' descriptions, data files and watching paces: one entry per program.
  api.programs = window.mode13Registry;
  var info = null;  // this program's entry
  // Until the first run starts (programs.json and a link's log are read first), finished
  // is a promise that follows it.
  var settleFirst;
  api.finished = new Promise(function(r) {
    settleFirst = function(v) {
      r(v);
      settleFirst = function() {};
    };
  });
  // The module's files for the replays: the run's own log, and the log it plays.
  var LOG_FILE = '/tmp/run.keys', REPLAY_FILE = '/tmp/replay.keys';

  function setStatus(text, error) {
    $('status').textContent = text;
    $('status').className = error ? 'error' : '';
    statusIsState = false;
  }
  // What the run on the canvas is doing, unless the status has something else to say.
  var statusIsState = false;
  function showState() {
    if (!page || page.ended || pending || !(statusIsState || /^(starting|running) /.test($('status').textContent))) return;
    setStatus(page.paused && page.frame ? 'paused at frame ' + page.frame : 'running ' + name);
    statusIsState = true;
  }

  // The pace to show and keep (the page's alone: the module is given none); fpsRefused()
  // says why the URL's fps= cannot be one.
  function parseFps(text) {
    var f = Number(text);
    return text !== null && text !== '' && steps.valid(f) ? f : (info && info.pace) || DEFAULT_FPS;
  }
  function fpsRefused() {
    var text = params.get('fps');
    if (text === null || (text !== '' && steps.valid(Number(text)))) return null;
    return 'fps=' + text + ': the pace is 0 (unlimited) or ' + steps.min + ' to ' + steps.max + ' frames/s';
  }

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

  // --- Keys: as the window maps them (web/keys.js) --------------------------------------------
  var codesFor = window.mode13Keys.codesFor, controlKeeps = window.mode13Keys.controlKeeps;

  // A key for the program. After a seek it starts a new branch of the run from the frame
  // shown: the log from then on is the module's own, and the frames known end here.
  function press(codes) {
    // While a run goes to its frame unseen (a seek, a link opening) a key would belong to
    // no frame on the screen.
    if (!page || page.ended || pending || page.seeking || page.frame < page.target) return;
    if (page.base !== null && !page.branched) {
      page.branched = true;
      page.known = page.frame;
      // The frames after this one are another run's now: so are the snapshots past it.
      snapshots.list = snapshots.list.filter(function(s) { return s.frame <= page.frame; });
    }
    Array.prototype.push.apply(page.keys, codes);
    // The module holds the keys from its next yield until its next frame takes them.
    if (page.paused && page.held) page.waiting.push({frame: page.frame + 1, codes: codes.slice(), getch: false});
    stopTrial();  // the run goes another way: the trial starts again from it
  }

  // A key as the page takes it (e: {key, code, ctrlKey, altKey, metaKey}): one of the
  // page's own, or the program's; false when it is neither.
  function key(e) {
    var paused = page && page.paused;
    if (e.key === 'Enter' && e.altKey) toggleFullscreen();
    else if (e.key === 'F9') setFps(slower(currentFps));
    else if (e.key === 'F10') setFps(faster(currentFps));
    else if (e.key === 'F11' && paused) step();
    else if (e.key === 'F12') screenshot();
    else if (e.key === 'Pause') togglePause();
    else {
      var codes = codesFor(e);
      if (!codes) return false;
      press(codes);
    }
    return true;
  }
  var SPACE = {key: ' ', code: 'Space'};
  // Keys and taps go to api.onKey when a page around this one (compare.html) sets it, to
  // act on every player at once; else they are this page's.
  function heard(e) { return api.onKey ? api.onKey(e) : key(e); }

  document.addEventListener('keydown', function(e) {
    if (controlKeeps(e.target, e)) return;
    if (heard({key: e.key, code: e.code, ctrlKey: e.ctrlKey, altKey: e.altKey, metaKey: e.metaKey}) !== false)
      e.preventDefault();
  });
  canvas.addEventListener('pointerdown', function(e) {
    e.preventDefault();
    canvas.focus();
    heard(SPACE);
  });

  // --- Pace, pause, step ----------------------------------------------------------------------
  var currentFps = DEFAULT_FPS;
  var slower = steps.slower, faster = steps.faster;
  function setFps(f) {
    currentFps = f;
    if (page) page.fps = f;
    showRate();
  }
  function togglePause() {
    if (!page || page.ended) return;
    page.paused = !page.paused;
    showControls();
    tell(page.paused ? 'pause' : 'play');
  }
  // The player's events, as a media element's: pause, play, seeking, seeked, ended.
  var events = new EventTarget();
  function tell(what) { events.dispatchEvent(new Event(what)); }
  api.addEventListener = events.addEventListener.bind(events);
  api.removeEventListener = events.removeEventListener.bind(events);
  // The buttons as the run in progress stands.
  function showControls() {
    var paused = !!(page && page.paused && !page.ended);
    $('pause').textContent = paused ? 'Resume' : 'Pause';
    $('step').disabled = !paused;
    $('back').disabled = !page || !(page.frame > 1) || !!pending;
    showRate();
    showState();
  }
  function step() {
    if (page && page.paused && !page.ended) page.steps++;
  }

  var shown = {time: 0, frame: 0, rate: 0};
  function showRate() {
    var pace = currentFps === 0 ? 'unlimited' : (Math.round(currentFps * 100) / 100) + ' frames/s';
    var text = 'pace ' + pace;
    if (page && page.paused) text += ' \u00b7 paused at frame ' + page.frame;
    else if (shown.rate) text += ' \u00b7 ' + shown.rate.toFixed(1) + ' frames/s';
    $('rate').textContent = text;
  }

  // --- Screen ---------------------------------------------------------------------------------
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
    window.dispatchEvent(new CustomEvent('mode13-frame', {detail: {number: number}}));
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
    if (page.paused || now - controlsShownAt >= CONTROLS_EVERY) showFrameControls();
    if (page.paused) {
      showControls();  // the frame that pausing stopped at is the one now shown
      var waiting = page.onPaused.splice(0);
      waiting.forEach(function(f) { f(frame); });
    }
    // Milliseconds from navigation to the first frame on the canvas.
    if (api.firstFrameAt === null) api.firstFrameAt = now;
    if (now - shown.time >= 500) {
      if (shown.time) shown.rate = (frame - shown.frame) * 1000 / (now - shown.time);
      shown.time = now;
      shown.frame = frame;
      showRate();
    }
  }

  // --- Counts ----------------------------------------------------------------------------------
  // The shown frame's counts in a counted run (null otherwise), shown beside the could-run
  // figure a few times a second.
  var shownCounts = null;
  api.counts = function() { return shownCounts ? Object.assign({}, shownCounts) : null; };
  function showCounts() {
    var c = page && page.counted ? shownCounts : null;
    $('counts').textContent = c ? c.video_written.toLocaleString('en') + ' bytes to video memory' : '';
  }
  setInterval(showCounts, 250);
  $('counts-on').checked = counting;
  $('counts-on').onchange = function() {
    counting = $('counts-on').checked;
    if (page && !page.ended) setStatus(counting ? 'Counting starts with the next run.' : 'The next run is not counted.');
    else start();
  };

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if ($('screen').requestFullscreen) $('screen').requestFullscreen();
  }

  // A download of blob, named file.
  function offer(blob, file) {
    var a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = file;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function() { URL.revokeObjectURL(a.href); }, 1000);
  }

  // The frame shown as the window's F12 saves it: an indexed PNG (the DAC its palette),
  // named NAME-0001.png, NAME-0002.png... in the order taken.
  var screenshots = 0;
  function deflate(bytes) {
    var packed = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Response(packed).arrayBuffer();
  }
  function screenshot() {
    if (!shownFrame.run) return;
    var dump = shownFrame.dump.slice();
    var file = name + '-' + String(++screenshots).padStart(4, '0') + '.png';
    png.encode(dump.subarray(0, 64000), dump.subarray(64000), deflate).then(function(bytes) {
      offer(new Blob([bytes], {type: 'image/png'}), file);
    });
  }

  $('pause').onclick = togglePause;
  $('step').onclick = step;
  $('back').onclick = function() { if (page && page.frame > 1) seek(page.frame - 1); };
  $('slower').onclick = function() { setFps(slower(currentFps)); };
  $('faster').onclick = function() { setFps(faster(currentFps)); };
  $('fullscreen').onclick = toggleFullscreen;
  $('screenshot').onclick = screenshot;
  $('rerun').onclick = function() { start(); };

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
        if (page && !page.ended) setStatus(what + ' is used from the next run.');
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

  // The status of a run that broke (a wasm trap, an exception, a module that did not load).
  var BROKE = -1;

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
    var files = info.data;
    if (runs === 0) currentFps = parseFps(params.get('fps'));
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
      history: how.continues && page ? page.history : ++histories,
      keys: [], waiting: [], fps: currentFps, paused: false, steps: 0, frame: 0, ended: false, cancelled: false,
      module: null, base: how.base === undefined ? null : how.base, branched: false, known: how.known || 0,
      target: how.target || 0, through: !!how.through, passed: false, stopAt: how.stopAt || (how.target > 1 ? how.target - 1 : how.target || 0), before: null,
      errors: errors, done: finished, finalLog: null, onPaused: [],
      onStart: [], seekStart: performance.now(), counted: counting, countsRow: null,
    };
    // What the module sees of it (web/page-contract.js).
    mine.hooks = window.mode13PageContract.pageHooks({
      // Going to a frame unseen (from a snapshot) runs unpaced.
      fps: function() { return mine.seeking ? 0 : mine.fps; },
      // held: the module last saw the run paused, so it holds the frame shown (until it
      // looks again after its next yield).
      paused: function() {
        mine.held = mine.paused;
        return mine.paused;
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
        snapshotSoon(mine, frame);
      },
      // The program's own time (waits, yields and drawing left out) for the frames it ran
      // since the last call: the honest measure of what it could run unpaced. A run going
      // to a frame unseen counts from when it is on the canvas.
      work: function(frames, ms) {
        if (mine !== page) return;
        api.work.frames += frames;
        api.work.ms += ms;
        if (api.onWork) api.onWork(frames, ms);
        window.dispatchEvent(new CustomEvent('mode13-work', {detail: {frames: frames, ms: ms}}));
      },
      soon: function(f) { soonQueue.push(f); channel.port2.postMessage(0); },
      progress: function(frame) {
        showSeekProgress(mine, frame);
        snapshotSoon(mine, frame);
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
        if (mine !== page) {
          if (status !== 0 && page) {
            // A log that cannot be played: the run in progress goes on.
            pending = null;
            hideSeekProgress();
            setStatus(line, true);
            resolve({status: status, dump: dump});
            return;
          }
          adopt(mine);
        }
        tell('ended');
        var what = status === 0 ? name + ' ended after ' + mine.frame + ' frames.'
                                : line || name + ' ended with status ' + status + '.';
        setStatus(what, status !== 0);
        if (status !== 0 && line) $('messages').hidden = true;  // the status says them
        // Status 2 is a mistake in the URL: running it again would repeat it.
        $('again').hidden = status === 2;
        showFrameControls();
        showControls();
        resolve({status: status, dump: dump});
      },
    });
    // Ends this run as broken, with the error's text.
    mine.broke = function(text) {
      if (mine.ended) return;
      mine.ended = true;
      mine.cancelled = true;  // never woken again
      if (mine !== page) adopt(mine);
      setStatus(name + ' broke: ' + text, true);
      $('again').hidden = false;
      showFrameControls();
      showControls();
      mine.onStart.splice(0).forEach(function(f) { f(text); });
      mine.onPaused.splice(0).forEach(function(f) { f(mine.frame); });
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
    if (!replacing || !how.target) setStatus('starting ' + name + '\u2026');
    var args = ['--data', '/data', '--record-keys', LOG_FILE];
    if (mine.counted) args.push('--counts');
    var replayPath = how.file || REPLAY_FILE;
    if (how.replay) {
      args.push('--replay', replayPath);
      if (mine.stopAt) args.push('--at', String(mine.stopAt));
    } else {
      args = args.concat(hostArguments().slice(2));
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
      if (!how.target) setStatus('running ' + name);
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
      if (mine === page) setStatus(errors.length ? name + ' broke: ' + text : text, true);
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

  // --- Trials: what the program could run unpaced -----------------------------------------------
  // A paced frame runs alone after a wait, from cold caches, and costs more than the same
  // frame in a loop. So the could-run figure comes from a second instance of the module, out
  // of sight: the same options, data, clock and keys, nothing drawn, unpaced, run in bursts
  // of TRIAL_BURST ms every TRIAL_EVERY ms and paused in between (a few per cent of the
  // thread). Each burst's sum of the host's work reports is one 'mode13-trial' event
  // {frames, ms}; a trial that ends starts again while the run goes on.
  var TRIAL_BURST = 50, TRIAL_EVERY = 2000, TRIAL_FIRST = 300;
  var trial = null;
  // The trial measures the run on the screen from where it is: at its first yield it becomes
  // the latest snapshot of that run at or before the frame shown, following the run's log
  // from there (keys at their own frames). A key, a seek or a trial run TRIAL_AHEAD frames
  // on starts it again from the run's state then.
  var TRIAL_AHEAD = 2000;
  function stopTrial() {
    if (!trial) return;
    trial.cancelled = true;
    trial = null;
  }
  function trialFrom(t) {
    var owner = t.owner;
    if (t.placed || t.cancelled || !t.module || !t.module.restore || snapshots.history !== owner.history ||
        owner !== page) return;
    t.placed = true;
    var before = snapshots.list.filter(function(s) { return s.frame <= owner.frame; });
    if (!before.length) return;
    try {
      if (t.module.restore(before[before.length - 1], currentLog(), 0) === 0) t.from = before[before.length - 1].frame;
    } catch (e) { /* not yielded: it measures from its start */ }
  }
  // The frame the trial now running started from (0: the start, or none running).
  api.trialFrom = function() { return trial ? trial.from : 0; };
  function startTrial(owner) {
    var t = trial = {owner: owner, keys: [], paused: true, cancelled: false, ended: false, frames: 0, ms: 0,
      ran: 0, module: null, placed: false, from: 0};
    var nothing = function() {};
    t.hooks = window.mode13PageContract.pageHooks({
      fps: function() { return 0; },
      paused: function() { return t.paused; },
      cancelled: function() { return t.cancelled; },
      takeStep: function() { return false; },
      takeKey: function() { return t.keys.length ? t.keys.shift() : -1; },
      draw: function() { queueMicrotask(function() { trialFrom(t); }); },
      counts: nothing,
      soon: function(f) { soonQueue.push(f); channel.port2.postMessage(0); },
      work: function(frames, ms) {
        t.frames += frames;
        t.ms += ms;
        t.ran += frames;
      },
      progress: nothing,
      reached: nothing,
      finished: function() { t.ended = true; },
    });
    var how = owner.trial;
    Promise.all([loadModule(false), how.data, compileModule(false)]).then(function(got) {
      if (t.cancelled) return;
      return startInstance(got, how.replay, function() { t.ended = true; }, function(module) { t.module = module; },
          {arguments: how.args, page: t.hooks, print: function() {}, printErr: function() {}});
    }).catch(function() { t.ended = true; });
  }
  function trialBurst() {
    if (trial && (trial.owner !== page || trial.ended || page.ended || trial.ran > TRIAL_AHEAD)) stopTrial();
    if (!page || page.ended || !page.trial || !page.trial.data) return;  // not loaded yet
    // An unpaced run is its own measure (its work reports): a trial would only take the
    // thread from it. A paused one has nothing going on to be measured.
    if (page.fps === 0 || page.paused) return;
    if (!trial) startTrial(page);
    var t = trial;
    t.frames = 0;
    t.ms = 0;
    t.paused = false;
    setTimeout(function() { t.paused = true; }, TRIAL_BURST);
    // The stretch that runs until the trial sees the pause is reported at its next yield.
    setTimeout(function() {
      if (t.frames > 0 && t.ms > 0 && t === trial) {
        window.dispatchEvent(new CustomEvent('mode13-trial', {detail: {frames: t.frames, ms: t.ms}}));
      }
    }, TRIAL_BURST + 100);
  }
  setTimeout(function() {
    trialBurst();
    setInterval(trialBurst, TRIAL_EVERY);
  }, TRIAL_FIRST);

  // Makes run the one on the canvas; the one it replaces is never woken again.
  function adopt(run) {
    if (page && page !== run) page.cancelled = true;
    if (pending === run) {
      pending = null;
      hideSeekProgress();
      if (!run.ended) setStatus('running ' + name);
    }
    page = run;
    shown = {time: 0, frame: 0, rate: 0};  // a new run's rate counts from its own frames
    api.finished = run.done;
    settleFirst(run.done);
    api.runs = runs;
    api.history = run.history;
    api.work = {frames: 0, ms: 0};
    $('again').hidden = true;
    run.onStart.splice(0).forEach(function(f) { f(null); });
    showControls();
  }

  // --- Replays: the log, links, keys files, going to a frame -----------------------------------
  // The log the module has written so far ('' before it opened one).
  function readLog(run) {
    if (run.finalLog !== null) return run.finalLog;
    var bytes = run.module && run.module.readFile(LOG_FILE);
    return bytes ? new TextDecoder().decode(bytes) : '';
  }

  // The log of the run on the canvas. A run that went to a frame of another plays that
  // one's log, which stays its log (with the keys still to come) until a key of its own
  // starts a new branch or it ends.
  // Keys pressed while paused at frame N are the run's at frame N + 1 from that moment
  // (the program takes them there): they are in the log, a link and a seek at once.
  function currentLog() {
    if (!page) return '';
    if (page.base !== null && !page.branched && !page.ended) return page.base;
    var text = readLog(page);
    var waiting = page.waiting.filter(function(e) { return e.frame > page.frame; });
    if (!text || page.ended || !waiting.length) return text;
    var log = keylink.parseLog(text);
    log.events = log.events.concat(waiting);
    return keylink.formatLog(log);
  }

  // The link that reproduces the run so far and opens paused at the frame on the canvas.
  function link() {
    var text = currentLog();
    if (!text) return Promise.reject(new Error('no run to link to yet'));
    return keylink.toFragment(text, page.frame).then(function(fragment) {
      var query = 'program=' + encodeURIComponent(name);
      if (currentFps !== parseFps(null)) query += '&fps=' + currentFps;
      return location.origin + location.pathname + '?' + query + '#' + fragment;
    });
  }

  // Goes to frame n: a fresh run of the log so far, unseen and unpaced up to n, then n
  // shown paused. Resolves to n once it is on the canvas (the frame the run ended on when
  // it ends first), or null when cancelled or replaced by another seek.
  function seek(n) {
    if (!page) return Promise.resolve(null);
    n = Math.max(1, Math.floor(Number(n)) || 1);
    var text = currentLog();
    if (!text) return Promise.resolve(null);
    var why = beyondLog(text, n);
    if (why && !/past the end/.test(why)) {
      // Further past the last key than a replay waits: the module would refuse it.
      setStatus('frame ' + n + ' ' + why, true);
      return Promise.resolve(null);
    }
    var back = fromSnapshot(n, text);
    if (back) return back;
    if (!page.ended) page.paused = true;
    var run = start({replay: text, target: n, base: text, known: Math.max(page.known, n), continues: true});
    showControls();
    tell('seeking');
    return new Promise(function(resolve) {
      run.onStart.push(function(refused) {
        if (refused || run.cancelled) resolve(null);
        else if (run.ended) resolve(run.frame);
        else run.onPaused.push(resolve);
      });
      run.onCancel = function() { resolve(null); };
    }).then(function(frame) {
      tell('seeked');
      return frame;
    });
  }

  // Why a log cannot be gone to frame n in (as --at N refuses it), in the page's terms
  // (the page has no --max-gap), or null.
  function beyondLog(text, n) {
    try {
      var why = keylink.atRefusal(text, n);
      return why && why.replace(/ \(--max-gap raises the bound\)$/, '');
    } catch (e) {
      return null;  // a log the module refuses in its own words
    }
  }

  // --- Snapshots: going back at once -------------------------------------------------------------
  // The run on the canvas is snapshotted (web/snapshot.js: its whole state, memory shared
  // with the snapshot before in 4 KB pieces) every EVERY frames it passes, seen or unseen;
  // a seek to a frame at or past one (and not past the frames known) puts the nearest back
  // into the run and follows the log from there, unseen and unpaced. The list belongs to one
  // history: a new run starts it afresh, a key after going back drops what lies past it.
  // Past BUDGET bytes every other snapshot goes (and EVERY doubles).
  var snapshots = {history: 0, list: [], every: 0, bytes: 0, module: null};
  var EVERY = 250, BUDGET = 48 * 1024 * 1024, WEIGH_EVERY = 16;

  function snapshotSoon(run, frame) {
    if (run.cancelled || run.ended || !run.module || !run.module.snapshot || run !== (pending || page)) return;
    if (snapshots.history !== run.history || snapshots.module !== run.module) {
      if (snapshots.history !== run.history) snapshots.list = [];
      snapshots.history = run.history;
      snapshots.module = run.module;
      snapshots.every = snapshots.every || EVERY;
    }
    var last = snapshots.list.length ? snapshots.list[snapshots.list.length - 1].frame : -Infinity;
    if (frame < last + snapshots.every) return;
    queueMicrotask(function() {
      if (run.cancelled || run.ended || run.module !== snapshots.module) return;
      var before = snapshots.list.filter(function(s) { return s.frame < frame; });
      var previous = before.length ? before[before.length - 1] : null;
      var snap;
      try {
        snap = run.module.snapshot(previous);
      } catch (e) {
        return;  // not yielded after all (the run's last frame)
      }
      snapshots.list = before.concat([snap], snapshots.list.filter(function(s) { return s.frame > snap.frame; }));
      if (snapshots.list.length % WEIGH_EVERY === 0) weighSnapshots(run);
    });
  }
  function weighSnapshots(run) {
    snapshots.bytes = run.module.snapshotBytes(snapshots.list);
    while (snapshots.bytes > BUDGET && snapshots.list.length > 1) {
      snapshots.list = snapshots.list.filter(function(s, i) { return i % 2 === 0; });
      snapshots.every *= 2;
      snapshots.bytes = run.module.snapshotBytes(snapshots.list);
    }
  }
  api.snapshotBytes = function() {
    return snapshots.module && snapshots.list.length ? snapshots.module.snapshotBytes(snapshots.list) : 0;
  };

  // Goes to frame n from the nearest snapshot before it, in the run on the canvas (frames
  // never reached yet are run on from the last one, unseen); a Promise as seek()'s, or null
  // when no snapshot serves (the run has ended, none is before n, or the log refuses n).
  function fromSnapshot(n, text) {
    var run = page;
    if (pending || run.ended || !run.module || !run.module.restore || run.module !== snapshots.module ||
        snapshots.history !== run.history) return null;
    var target = n > 1 ? n - 1 : n;  // frame n - 1 on the way, for the tint
    var usable = snapshots.list.filter(function(s) { return s.frame < target; });
    if (!usable.length && snapshots.list.length && snapshots.list[0].frame < n) {
      target = n;  // frame n - 1 is the first snapshot's own: the tint goes without it
      usable = [snapshots.list[0]];
    }
    if (!usable.length || keylink.atRefusal(text, target)) return null;  // the module words a refusal
    var snap = usable[usable.length - 1];
    var status;
    try {
      status = run.module.restore(snap, text, target);
    } catch (e) {
      return null;  // not yielded (it ends, or has not yet begun)
    }
    if (status !== 0) return null;
    stopTrial();
    // The run is the snapshot's now, going on with the log unseen to its frame. A seek
    // cancelled goes back to the frame shown before it (seekFrom).
    if (!run.seeking) run.seekFrom = run.frame < run.target ? 0 : run.frame;
    if (run.cancelSeek) run.cancelSeek();  // a seek replaced by this one resolves to null
    run.base = text;
    run.branched = false;
    run.waiting = [];
    run.keys.length = 0;
    run.before = null;
    run.target = n;
    run.stopAt = target;
    run.seeking = true;
    run.seekStart = performance.now();
    run.paused = false;
    run.steps = 0;
    showControls();
    tell('seeking');
    return new Promise(function(resolve) {
      function landed(frame) {
        run.seeking = false;
        run.cancelSeek = null;
        resolve(frame);
      }
      run.onPaused.push(landed);
      run.cancelSeek = function() {
        run.onPaused = run.onPaused.filter(function(f) { return f !== landed; });
        run.cancelSeek = null;
        resolve(null);
      };
    }).then(function(frame) {
      hideSeekProgress();
      tell('seeked');
      return frame;
    });
  }

  // The run on the canvas going to a frame unseen (a link's first run, or from a snapshot)
  // stops at the last snapshot it passed, shown paused.
  function cancellable(run) {
    return run === page && !run.ended && (run.seeking || run.frame < run.target) &&
        snapshots.history === run.history && snapshots.list.length > 0;
  }
  function cancelSeek() {
    if (!pending && page && cancellable(page)) {
      // Back to the frame shown before the seek, or (a link's first run) on to the last
      // snapshot passed.
      var from = page.seeking ? page.seekFrom : 0;
      var text = currentLog(), cancelled = page.cancelSeek;
      var back = fromSnapshot(from || snapshots.list[snapshots.list.length - 1].frame + 2, text);
      if (!back && from) {
        // Before the first snapshot: a fresh run of the log to it, as without snapshots.
        if (cancelled) cancelled();
        page.seeking = false;
        back = seek(from);
      }
      if (back) {
        hideSeekProgress();
        return;
      }
    }
    if (!pending) return;
    pending.cancelled = true;
    if (pending.onCancel) pending.onCancel();
    pending = null;
    hideSeekProgress();
    setStatus(page && page.ended ? $('status').textContent : 'running ' + name);
    showControls();
  }

  // A seek that is taking a while shows how far it has come, and can be cancelled.
  function showSeekProgress(run, frame) {
    if (performance.now() - run.seekStart < 500) return;
    $('seek-progress').textContent = 'going to frame ' + run.target + ': ' +
        Math.floor(frame * 100 / run.target) + '%';
    $('seek-cancel').hidden = !(run === pending || cancellable(run));
  }
  function hideSeekProgress() {
    $('seek-progress').textContent = '';
    $('seek-cancel').hidden = true;
  }

  var CONTROLS_EVERY = 250;  // ms between two updates of the frame count while running
  var controlsShownAt = -Infinity;
  // The slider spans the frames of the run so far.
  function showFrameControls() {
    controlsShownAt = performance.now();
    var slider = $('seek-slider');
    slider.max = String(Math.max(1, page.known));
    slider.value = String(page.frame);
    $('frame-count').textContent = 'frame ' + page.frame + ' of ' + page.known;
  }

  // Plays a key log as "Open keys" does; resolves to the one-line refusal, or null once it
  // plays. file names it in the module's messages (as --replay FILE would natively).
  function openKeys(text, file) {
    var safe = String(file || 'opened.keys').replace(/^.*[\\/]/, '').replace(/[^A-Za-z0-9._-]/g, '_');
    if (!safe || /^(\.+|data|tmp|dev|home|proc)$/.test(safe)) safe = 'opened.keys';
    // A log past the size any run makes is refused before the module is given it.
    try {
      keylink.checkKeys(text, 'the keys file ' + safe);
    } catch (e) {
      return refuse(e.message);
    }
    var base = null;
    try {
      base = keylink.normalize(text);
    } catch (e) { /* the module refuses it in its own words */ }
    var run = start({replay: text, file: safe, base: base});
    return new Promise(function(resolve) {
      run.onStart.push(resolve);
      run.onCancel = function() { resolve(null); };
    });
  }

  // The log so far; saved while paused, it keeps the frame shown (its at line), which a
  // replay opens at, natively as here.
  function downloadKeys() {
    var text = currentLog();
    if (!text) return;
    if (page.paused && !page.ended && page.frame > 0) {
      var log = keylink.parseLog(text);
      log.at = page.frame;
      text = keylink.formatLog(log);
    }
    offer(new Blob([text], {type: 'text/plain'}), name + '.keys');
  }

  // A refusal of a log the module is never given: the run in progress goes on.
  function refuse(line) {
    setStatus(line, true);
    return Promise.resolve(line);
  }

  // A keys file too big to be a log is refused before it is read. Its bytes are the module's
  // to judge, a byte-order mark included (file.text() would drop one the native reader refuses).
  function openFile(file) {
    var tooBig = keylink.checkFile(file.name, file.size);
    if (tooBig) return refuse(tooBig);
    return file.arrayBuffer().then(function(bytes) {
      return openKeys(new TextDecoder('utf-8', {ignoreBOM: true}).decode(bytes), file.name);
    });
  }

  $('copy-link').onclick = function() {
    link().then(function(url) {
      $('link').value = url;
      $('link').hidden = false;
      return navigator.clipboard.writeText(url).then(function() { setStatus('Link copied.'); },
          function() { $('link').select(); setStatus('Copy the link from the field.'); });
    }, function(e) { setStatus(e.message, true); });
  };
  $('download-keys').onclick = downloadKeys;
  $('open-keys').onclick = function() { $('open-keys-file').click(); };
  $('open-keys-file').onchange = function() {
    var input = $('open-keys-file');
    if (input.files.length) openFile(input.files[0]);
    input.value = '';
  };
  $('screen').addEventListener('dragover', function(e) { e.preventDefault(); });
  $('screen').addEventListener('drop', function(e) {
    e.preventDefault();
    if (e.dataTransfer.files.length) openFile(e.dataTransfer.files[0]);
  });
  $('seek-slider').onchange = function() { seek($('seek-slider').value); };
  $('goto-form').onsubmit = function(e) {
    e.preventDefault();
    if ($('goto').value !== '') seek($('goto').value);
  };
  $('seek-cancel').onclick = cancelSeek;

  // The hooks for tests (beside finished and runs).
  api.pace = function() { return currentFps; };
  api.log = currentLog;
  api.link = link;
  api.press = function(codes) { press(codes); };
  api.seek = seek;
  api.openKeys = openKeys;
  api.frame = function() { return {number: shownFrame.number, dump: shownFrame.dump.slice()}; };
  api.frameBefore = function() {
    return frameBefore && {number: frameBefore.number, dump: frameBefore.dump.slice()};
  };
  // Resolves to the frame shown paused (at once when already paused).
  api.pause = function() {
    if (!page || page.ended) return Promise.resolve(page ? page.frame : 0);
    var run = page;
    if (!run.paused) togglePause();
    // Held already (or resumed and paused again before the module looked): the frame shown.
    if (run.held) return Promise.resolve(run.frame);
    return new Promise(function(resolve) { run.onPaused.push(resolve); });
  };
  api.play = function() {
    if (page && page.paused) togglePause();
  };
  // The player as a media element counted in frames: paused(), ended(), currentFrame()
  // (the frame shown; seek(n) sets it), step() (a paused run on by one frame: resolves to
  // it), setPace(fps) and key(e) (as a key pressed on this page).
  api.paused = function() { return !!(page && page.paused && !page.ended); };
  api.ended = function() { return !!(page && page.ended); };
  api.currentFrame = function() { return page ? page.frame : 0; };
  api.known = function() { return page ? page.known : 0; };
  api.step = function() {
    if (!api.paused()) return Promise.resolve(page ? page.frame : 0);
    var run = page;
    step();
    return new Promise(function(resolve) { run.onPaused.push(resolve); });
  };
  api.setPace = function(fps) { setFps(fps); };
  api.key = key;

  // The first run: the log of a link when the URL's fragment holds one, else the URL's options.
  function startFromUrl() {
    var refused = fpsRefused();
    if (refused) {
      setStatus(refused, true);
      api.finished = Promise.resolve({status: 2, dump: null});
      settleFirst(api.finished);
      return;
    }
    keylink.fromFragment(location.hash, name).then(function(got) {
      if (!got) start();
      // A link to a finished run (at its end, or with no frame) opens at its end.
      else if (!got.at) start({replay: got.text, what: 'the link', base: got.text});
      else {
        var log = null;
        try {
          log = keylink.parseLog(got.text);
        } catch (e) { /* the module refuses it in its own words */ }
        var why = log && beyondLog(got.text, got.at);
        if (why && !(log.end !== null && got.at > log.end)) throw new Error('the link\'s frame (at=' + got.at + ') ' + why);
        if (log && log.end !== null && got.at >= log.end)
          start({replay: got.text, what: 'the link', target: log.end, stopAt: log.end, through: true, base: got.text});
        else start({replay: got.text, what: 'the link', target: got.at, base: got.text});
      }
    }).catch(function(e) {
      setStatus(e.message, true);
      api.finished = Promise.resolve({status: 2, dump: null});
      settleFirst(api.finished);
    });
  }

  // A trap or an exception inside the program surfaces here: the module is entered again
  // from timers and messages after every yield, so nothing on the page's side catches it.
  // (An error of the page's own scripts is not the program's and leaves the run alone.)
  window.addEventListener('error', function(e) {
    var script = /\/([A-Za-z0-9_-]+)\.js$/.exec(e.filename || '');
    var mine = e.error instanceof WebAssembly.RuntimeError || !!(script && (script[1] === name || script[1] === name + '-counted'));
    var run = pending || page;
    if (run && mine) run.broke(String(e.error && e.error.message || e.message));
  });
  window.addEventListener('unhandledrejection', function(e) {
    var run = pending || page;
    if (run && e.reason instanceof WebAssembly.RuntimeError) run.broke(String(e.reason.message));
  });

  // Nothing is fetched for a name before it is known to be one of the site's programs: a
  // module's files are NAME.js and NAME.wasm beside this page, and a name of these
  // characters can name no file anywhere else.
  api.programs.then(function(registry) {
    info = (/^[a-z0-9][a-z0-9_-]{0,63}$/.test(name) &&
            registry.programs.filter(function(p) { return p.name === name; })[0]) || null;
    if (!info) {
      setStatus(name ? 'There is no program called "' + name + '".' : 'No program chosen.', true);
      settleFirst({status: 2, dump: null});
      return;
    }
    var wrong = unknownParameter();
    if (wrong) {
      setStatus(wrong, true);
      settleFirst({status: 2, dump: null});
      return;
    }
    document.title = name + ' \u2014 mode13';
    $('name').textContent = name;
    offerOwnFiles(info.data);
    showRate();
    startFromUrl();
  }, function(e) {
    setStatus(String(e && e.message || e), true);
    settleFirst({status: BROKE, dump: null});
  });
})();
