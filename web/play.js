// The player page: runs one program's module (NAME.js + NAME.wasm) on the canvas.
// play.html?program=NAME&keys=F1,F2,...&frames=N&clock=S&fps=N takes the host's options
// with their native meanings; fps=0 is unlimited. window.mode13.finished resolves to
// {status, dump} when the run ends (dump: 64000 video bytes, then the DAC).
'use strict';

(function() {
  // The speed steps: halving stops at 1, doubling past 10000 is unlimited (0). The pace
  // starts at the program's watching pace from programs.json unless fps= says otherwise.
  var DEFAULT_FPS = 70, MIN_FPS = 1, MAX_FPS = 10000;

  var $ = function(id) { return document.getElementById(id); };
  var canvas = $('canvas');
  var ctx = canvas.getContext('2d');
  var params = new URLSearchParams(location.search);
  var name = params.get('program') || '';
  var own = {};  // data files the visitor chose: name -> Uint8Array
  var page = null;  // the hooks of the run in progress
  var runs = 0;

  var api = window.mode13 = {program: name, finished: null, runs: 0};
  var embedded = params.get('embed') === '1';  // a run inside compare.html
  // The programs' descriptions, data files and watching paces: one entry per program.
  api.programs = fetch('programs.json').then(function(r) {
    if (!r.ok) throw new Error('cannot load programs.json (is the site built?)');
    return r.json();
  });
  var info = null;  // this program's entry

  function setStatus(text, error) {
    $('status').textContent = text;
    $('status').className = error ? 'error' : '';
  }

  // The pace to show and keep; a value the host refuses is reported by the program.
  function parseFps(text) {
    var f = Number(text);
    return text !== null && text !== '' && isFinite(f) && f >= 0 ? f : (info && info.pace) || DEFAULT_FPS;
  }

  // The host options of the URL, as the native executable takes them.
  function hostArguments() {
    var args = ['--data', '/data'];
    ['keys', 'frames', 'clock', 'fps'].forEach(function(k) {
      var v = params.get(k);
      if (v !== null) args.push('--' + k, v);
    });
    return args;
  }

  // --- Keys -----------------------------------------------------------------------------------
  // As the window maps them: printable characters as themselves, Ctrl+letter 1..26, the
  // editing keys plain or extended (0, scan code). F9/F10, F11 while paused, F12, Pause
  // and Alt+Enter are the host's.
  var EXTENDED = {
    Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79, ArrowDown: 80,
    PageDown: 81, Insert: 82, Delete: 83,
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F11: 133,
  };
  var PLAIN = {Enter: 13, Escape: 27, Backspace: 8};

  function codesFor(e) {
    if (PLAIN[e.key] !== undefined) return [PLAIN[e.key]];
    if (EXTENDED[e.key] !== undefined) return [0, EXTENDED[e.key]];
    if (e.ctrlKey && !e.altKey && /^Key[A-Z]$/.test(e.code)) return [e.code.charCodeAt(3) - 64];
    if (!e.ctrlKey && !e.altKey && !e.metaKey && e.key.length === 1) {
      var c = e.key.charCodeAt(0);
      if (c >= 32 && c <= 126) return [c];
    }
    return null;
  }

  function press(codes) {
    if (page && !page.ended) Array.prototype.push.apply(page.keys, codes);
  }
  api.press = press;

  // A control with the focus takes its keys as on any page (Tab, Enter, Space); the
  // program hears keys only while the canvas or the page itself has the focus.
  function onControl(target) {
    return !!(target && target.closest && target !== canvas &&
              target.closest('button, input, select, textarea, a, summary, [contenteditable], [tabindex]'));
  }

  document.addEventListener('keydown', function(e) {
    if (onControl(e.target) || e.key === 'Tab') return;
    var paused = page && page.paused;
    if (e.key === 'Enter' && e.altKey) toggleFullscreen();
    else if (e.key === 'F9') setFps(slower(currentFps));
    else if (e.key === 'F10') setFps(faster(currentFps));
    else if (e.key === 'F11' && paused) step();
    else if (e.key === 'F12') screenshot();
    else if (e.key === 'Pause') togglePause();
    else {
      var codes = codesFor(e);
      if (!codes) return;
      press(codes);
    }
    e.preventDefault();
  });
  canvas.addEventListener('pointerdown', function(e) {
    e.preventDefault();
    canvas.focus();
    press([32]);
  });

  // --- Pace, pause, step ----------------------------------------------------------------------
  var currentFps = DEFAULT_FPS;
  function slower(f) { return f <= 0 ? MAX_FPS : Math.max(MIN_FPS, f / 2); }
  function faster(f) { return f <= 0 ? 0 : (f * 2 > MAX_FPS ? 0 : f * 2); }
  function setFps(f) {
    currentFps = f;
    if (page) page.fps = f;
    showRate();
  }
  function togglePause() {
    if (!page || page.ended) return;
    page.paused = !page.paused;
    $('pause').textContent = page.paused ? 'Resume' : 'Pause';
    $('step').disabled = !page.paused;
    showRate();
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
  // The frame on the canvas, as --dump lays it out (64000 indices, then the 6-bit DAC),
  // copied: the program goes on writing video memory as soon as it has the thread again.
  var latest = {number: 0, dump: null};
  function frameDrawn(number, pixels, dac) {
    var dump = new Uint8Array(64768);
    dump.set(pixels);
    dump.set(dac, 64000);
    latest = {number: number, dump: dump};
    window.dispatchEvent(new CustomEvent('mode13-frame', {detail: {number: number}}));
  }
  api.frame = function() { return {number: latest.number, dump: latest.dump}; };

  // What the program costs: from the moment it has the thread again (its first key query
  // after a yield) to the next picture it hands over, the frames it ran in that time.
  var work = {resumed: null, frame: 0};
  function workDone(frame) {
    var now = performance.now();
    if (work.resumed !== null && !page.paused && frame > work.frame) {
      window.dispatchEvent(new CustomEvent('mode13-work', {detail: {frames: frame - work.frame, ms: now - work.resumed}}));
    }
    work.resumed = null;
    work.frame = frame;
  }

  function draw(rgba, frame, pixels, dac) {
    workDone(frame);
    ctx.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, 320 * 200 * 4), 320, 200), 0, 0);
    page.frame = frame;
    frameDrawn(frame, pixels, dac);
    if (page.paused) showRate();  // the frame that pausing stopped at is the one now shown
    var now = performance.now();
    if (now - shown.time >= 500) {
      if (shown.time) shown.rate = (frame - shown.frame) * 1000 / (now - shown.time);
      shown.time = now;
      shown.frame = frame;
      showRate();
    }
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if ($('screen').requestFullscreen) $('screen').requestFullscreen();
  }

  function screenshot() {
    canvas.toBlob(function(blob) {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name + '-' + (page ? page.frame : 0) + '.png';
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function() { URL.revokeObjectURL(a.href); }, 1000);
    }, 'image/png');
  }

  $('pause').onclick = togglePause;
  $('step').onclick = step;
  $('slower').onclick = function() { setFps(slower(currentFps)); };
  $('faster').onclick = function() { setFps(faster(currentFps)); };
  $('fullscreen').onclick = toggleFullscreen;
  $('screenshot').onclick = screenshot;
  $('rerun').onclick = function() { start(); };

  // --- Data files -----------------------------------------------------------------------------
  // The site's copy of each file the program reads; a file that cannot be fetched is left
  // out, and the program reports it as the native build does.
  function fetchData(files) {
    return Promise.all(files.map(function(f) {
      if (own[f]) return Promise.resolve([f, own[f]]);
      return fetch('data/' + f).then(function(r) {
        return r.ok ? r.arrayBuffer().then(function(b) { return [f, new Uint8Array(b)]; }) : [f, null];
      }, function() { return [f, null]; });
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

  // The host's messages name its options (--frames); the visitor wrote them in the URL
  // (frames=-5), so a line names them as they stand there.
  function inUrlTerms(line) {
    return line.replace(/--([a-z][a-z-]*)/g, function(whole, option) {
      var v = params.get(option);
      return v === null ? whole : option + '=' + v;
    });
  }
  function showMessage(line) {
    var li = document.createElement('li');
    li.textContent = line;
    $('messages').appendChild(li);
    $('messages').hidden = false;
  }

  // --- Runs -----------------------------------------------------------------------------------
  var factory = null;
  function loadModule() {
    if (factory) return Promise.resolve(factory);
    return new Promise(function(resolve, reject) {
      var s = document.createElement('script');
      s.src = name + '.js';
      s.onload = function() { factory = window.createProgram; resolve(factory); };
      s.onerror = function() { reject(new Error('cannot load ' + name + '.js (is the site built?)')); };
      document.head.appendChild(s);
    });
  }

  var channel = new MessageChannel();
  var soonQueue = [];
  channel.port1.onmessage = function() { var f = soonQueue.shift(); if (f) f(); };

  // The status of a run that broke (a wasm trap, an exception, a module that did not load).
  var BROKE = -1;
  var breakRun = null;  // ends the run in progress as broken, with the error's text

  function start() {
    if (page && !page.ended) return;  // one run at a time
    var files = info.data;
    if (runs === 0) currentFps = parseFps(params.get('fps'));
    runs++;
    $('again').hidden = true;
    $('messages').textContent = '';
    $('messages').hidden = true;
    setStatus('starting ' + name + '\u2026');
    var resolve;
    api.finished = new Promise(function(r) { resolve = r; });
    api.runs = runs;
    api.keysTaken = 0;
    work.resumed = null;
    work.frame = 0;
    var errors = [];
    page = {
      keys: [], fps: currentFps, paused: false, steps: 0, frame: 0, ended: false,
      takeKey: function() {
        if (work.resumed === null) work.resumed = performance.now();
        if (!page.keys.length) return -1;
        api.keysTaken++;
        return page.keys.shift();
      },
      draw: draw,
      soon: function(f) { soonQueue.push(f); channel.port2.postMessage(0); },
      finished: function(status, dump) {
        if (mine.ended) return;
        mine.ended = true;
        var what = status === 0 ? name + ' ended after ' + mine.frame + ' frames.'
                                : errors.join(' ') || name + ' ended with status ' + status + '.';
        setStatus(what, status !== 0);
        // Status 2 is a mistake in the URL: running it again would repeat it.
        $('again').hidden = status === 2;
        $('pause').textContent = 'Pause';
        $('step').disabled = true;
        resolve({status: status, dump: dump});
      },
    };
    var mine = page;
    breakRun = function(text) {
      if (mine.ended) return;
      mine.ended = true;
      setStatus(name + ' broke: ' + text, true);
      $('again').hidden = false;
      $('pause').textContent = 'Pause';
      $('step').disabled = true;
      resolve({status: BROKE, dump: latest.dump});
    };
    Promise.all([loadModule(), fetchData(files)]).then(function(got) {
      setStatus('running ' + name);
      canvas.focus();
      return got[0]({
        arguments: hostArguments(),
        page: mine,
        print: function(line) { console.log(line); },
        printErr: function(line) {
          line = inUrlTerms(line);
          errors.push(line);
          if (!mine.ended) showMessage(line);
          console.warn(line);
        },
        onAbort: function(what) { breakRun(String(what)); },
        preRun: [function(module) {
          module.FS.mkdir('/data');
          got[1].forEach(function(entry) {
            if (entry[1]) module.FS.writeFile('/data/' + entry[0], entry[1]);
          });
        }],
      });
    }).catch(function(e) {
      if (mine.ended) return;
      if (!errors.length) {
        // Nothing was printed: the module itself did not load or start.
        mine.ended = true;
        setStatus(String(e && e.message || e), true);
        resolve({status: BROKE, dump: null});
      } else {
        breakRun(String(e && e.message || e));
      }
    });
  }

  // A trap or an exception inside the program surfaces here (the module is entered again
  // from timers and messages after every yield, so nothing on the page's side catches it).
  window.addEventListener('error', function(e) {
    if (breakRun) breakRun(String(e.error && e.error.message || e.message));
  });
  window.addEventListener('unhandledrejection', function(e) {
    if (breakRun) breakRun(String(e.reason && e.reason.message || e.reason));
  });

  var resolveFirst;
  api.finished = new Promise(function(r) { resolveFirst = r; });
  api.programs.then(function(registry) {
    info = registry.programs.filter(function(p) { return p.name === name; })[0] || null;
    if (!info) {
      setStatus(name ? 'There is no program called "' + name + '".' : 'No program chosen.', true);
      resolveFirst({status: 2, dump: null});
      return;
    }
    document.title = name + ' \u2014 mode13';
    $('name').textContent = name;
    offerOwnFiles(info.data);
    start();
    resolveFirst(api.finished);
    showRate();
  }, function(e) {
    setStatus(String(e && e.message || e), true);
    resolveFirst({status: BROKE, dump: null});
  });
})();
