// The player page: runs one program's module (NAME.js + NAME.wasm) on the canvas.
// play.html?program=NAME&keys=F1,F2,...&frames=N&clock=S&fps=N takes the host's options
// with their native meanings; fps=0 is unlimited. window.mode13.finished resolves to
// {status, dump} when the run ends (dump: 64000 video bytes, then the DAC).
'use strict';

(function() {
  // The data files each program reads (from data/, or the visitor's own).
  var PROGRAMS = {
    shadeline1: [], shadeline2: [], shadeline3: [], flatpoly: [], gouraud: [], gouraudclip: [],
    twirl: ['tmap.raw'], pyramid: ['tmap.raw'],
    fullpage: ['anim.spr', 'lunar.pcx'], dirtyrect: ['anim.spr', 'lunar.pcx'],
  };
  // The window's pace and speed steps: 70 frames/s (the mode's refresh rate) unless fps=
  // says otherwise; halving stops at 1, doubling past 10000 is unlimited (0).
  var DEFAULT_FPS = 70, MIN_FPS = 1, MAX_FPS = 10000;

  var $ = function(id) { return document.getElementById(id); };
  var canvas = $('canvas');
  var ctx = canvas.getContext('2d');
  var params = new URLSearchParams(location.search);
  var name = params.get('program') || '';
  var own = {};  // data files the visitor chose: name -> Uint8Array
  var page = null;  // the hooks of the run in progress
  var runs = 0;

  // work: {frames, ms} of the program's own time this run; onWork(frames, ms), when set,
  // hears each new stretch of it.
  var api = window.mode13 = {program: name, finished: null, runs: 0, firstFrameAt: null, work: null, onWork: null};

  function setStatus(text, error) {
    $('status').textContent = text;
    $('status').className = error ? 'error' : '';
  }

  // The pace to show and keep; a value the host refuses is reported by the program.
  function parseFps(text) {
    var f = Number(text);
    return text !== null && text !== '' && isFinite(f) && f >= 0 ? f : DEFAULT_FPS;
  }

  // The host options of the URL, as the native executable takes them.
  function hostArguments() {
    var args = ['--data', '/data'];
    ['keys', 'frames', 'clock', 'fps'].forEach(function(k) {
      var v = params.get(k);
      if (v !== null) args.push('--' + k, v);
    });
    if (params.has('bench')) args.push('--bench');  // the frames/s line, on the console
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
    if (e.key === 'Tab') return e.shiftKey ? [0, 15] : [9];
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

  document.addEventListener('keydown', function(e) {
    if (e.target && e.target.tagName === 'INPUT') return;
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
  function draw(rgba, frame) {
    ctx.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, 320 * 200 * 4), 320, 200), 0, 0);
    page.frame = frame;
    var now = performance.now();
    // Milliseconds from navigation to the first frame on the canvas.
    if (api.firstFrameAt === null) api.firstFrameAt = now;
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

  function offerOwnFiles(files) {
    files.forEach(function(f) {
      var label = document.createElement('label');
      label.textContent = 'Your own ' + f + ': ';
      var input = document.createElement('input');
      input.type = 'file';
      input.id = 'file-' + f.replace('.', '-');
      input.onchange = function() {
        if (!input.files.length) return;
        input.files[0].arrayBuffer().then(function(b) {
          own[f] = new Uint8Array(b);
          if (page && !page.ended) setStatus('Your ' + f + ' is used from the next run.');
          else start();
        });
      };
      label.appendChild(input);
      $('files').appendChild(label);
      $('files').appendChild(document.createTextNode(' '));
    });
  }

  // --- Runs -----------------------------------------------------------------------------------
  var factory = null;
  // The module's code, fetched and compiled while its JavaScript and the data files load,
  // rather than only once the JavaScript asks for it.
  var compiled = null;
  function compileModule() {
    if (!compiled) {
      var url = name + '.wasm';
      compiled = (WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetch(url)) : Promise.reject())
          .catch(function() {
            // Served without the wasm type, or no streaming here: from the bytes.
            return fetch(url).then(function(r) {
              if (!r.ok) throw new Error('cannot load ' + url + ' (is the site built?)');
              return r.arrayBuffer();
            }).then(function(b) { return WebAssembly.compile(b); });
          });
      compiled.catch(function() { compiled = null; });  // a later run tries again
    }
    return compiled;
  }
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

  function start() {
    if (page && !page.ended) return;  // one run at a time
    var files = PROGRAMS[name];
    if (runs === 0) currentFps = parseFps(params.get('fps'));
    runs++;
    $('again').hidden = true;
    setStatus('starting ' + name + '\u2026');
    var resolve;
    api.finished = new Promise(function(r) { resolve = r; });
    api.runs = runs;
    api.work = {frames: 0, ms: 0};
    var errors = [];
    page = {
      keys: [], fps: currentFps, paused: false, steps: 0, frame: 0, ended: false,
      takeKey: function() { return page.keys.length ? page.keys.shift() : -1; },
      draw: draw,
      // The program's own time (waits, yields and drawing left out) for the frames it ran
      // since the last call: the honest measure of what it could run unpaced.
      work: function(frames, ms) {
        api.work.frames += frames;
        api.work.ms += ms;
        if (api.onWork) api.onWork(frames, ms);
      },
      soon: function(f) { soonQueue.push(f); channel.port2.postMessage(0); },
      finished: function(status, dump) {
        page.ended = true;
        var what = status === 0 ? name + ' ended after ' + page.frame + ' frames.'
                                : errors.join(' ') || name + ' ended with status ' + status + '.';
        setStatus(what, status !== 0);
        $('again').hidden = false;
        $('pause').textContent = 'Pause';
        $('step').disabled = true;
        resolve({status: status, dump: dump});
      },
    };
    var mine = page;
    Promise.all([loadModule(), fetchData(files), compileModule()]).then(function(got) {
      setStatus('running ' + name);
      canvas.focus();
      return got[0]({
        instantiateWasm: function(imports, receive) {
          WebAssembly.instantiate(got[2], imports).then(function(instance) { receive(instance, got[2]); },
              function(e) { fail(e); });
          return {};
        },
        arguments: hostArguments(),
        page: mine,
        print: function(line) { console.log(line); },
        printErr: function(line) { errors.push(line); console.warn(line); },
        preRun: [function(module) {
          module.FS.mkdir('/data');
          got[1].forEach(function(entry) {
            if (entry[1]) module.FS.writeFile('/data/' + entry[0], entry[1]);
          });
        }],
      });
    }).catch(fail);
    function fail(e) {
      if (mine.ended) return;
      mine.ended = true;
      setStatus(String(e && e.message || e), true);
      resolve({status: -1, dump: null});
    }
  }

  if (!Object.prototype.hasOwnProperty.call(PROGRAMS, name)) {
    $('name').textContent = 'mode13';
    setStatus(name ? 'There is no program called "' + name + '".' : 'No program chosen.', true);
    var none = Promise.resolve({status: 2, dump: null});
    api.finished = none;
    return;
  }
  compileModule();
  document.title = name + ' \u2014 mode13';
  $('name').textContent = name;
  offerOwnFiles(PROGRAMS[name]);
  showRate();
  start();
})();
