// The player's controls: the status line, the pace, pause and step, the keys and taps (as
// the window maps them, web/keys.js), the figures under the picture, fullscreen and the
// screenshot. The pace shown and kept is this part's alone.
'use strict';

(window.mode13Player = window.mode13Player || {}).controls = function(p) {
  var $ = p.$, api = p.api, params = p.params, name = p.name, canvas = p.canvas;
  // The speed steps are the hosts' own (pace-steps.js, made from the host's constants). The
  // pace starts at the program's watching pace from programs.json unless fps= says otherwise.
  var steps = window.mode13PaceSteps;
  var DEFAULT_FPS = steps.window;

  function setStatus(text, error) {
    $('status').textContent = text;
    $('status').className = error ? 'error' : '';
    statusIsState = false;
  }
  // What the run on the canvas is doing, unless the status has something else to say.
  var statusIsState = false;
  function showState() {
    if (!p.page() || p.page().ended || p.pending() || !(statusIsState || /^(starting|running) /.test($('status').textContent))) return;
    setStatus(p.page().paused && p.page().frame ? 'paused at frame ' + p.page().frame : 'running ' + name);
    statusIsState = true;
  }

  // The pace to show and keep (the page's alone: the module is given none); fpsRefused()
  // says why the URL's fps= cannot be one.
  function parseFps(text) {
    var f = Number(text);
    return text !== null && text !== '' && steps.valid(f) ? f : (p.info && p.info.pace) || DEFAULT_FPS;
  }
  function fpsRefused() {
    var text = params.get('fps');
    if (text === null || (text !== '' && steps.valid(Number(text)))) return null;
    return 'fps=' + text + ': the pace is 0 (unlimited) or ' + steps.min + ' to ' + steps.max + ' frames/s';
  }
  // --- Keys: as the window maps them (web/keys.js) --------------------------------------------
  var codesFor = window.mode13Keys.codesFor, controlKeeps = window.mode13Keys.controlKeeps;

  // A key for the program. After a seek it starts a new branch of the run from the frame
  // shown: the log from then on is the module's own, and the frames known end here.
  function press(codes) {
    // While a run goes to its frame unseen (a seek, a link opening) a key would belong to
    // no frame on the screen.
    var page = p.page();
    if (!page || page.ended || p.pending() || page.seeking || page.frame < page.target) return;
    if (page.base !== null && !page.branched) p.branch(page);
    Array.prototype.push.apply(page.keys, codes);
    // Paused, the module holds the frame shown (it is yielded there, and holds it from
    // its next look at the page), and the frame after it takes the keys; a program waiting
    // in a getch takes them there, as the frame shown's (and is woken for them at once).
    var inGetch = p.waitingForKey(page);
    if (page.paused) page.waiting.push({frame: inGetch ? page.frame : page.frame + 1, codes: codes.slice(), getch: inGetch});
    if (inGetch) p.wake(page);
    p.restartTrial();  // the run goes another way: the trial starts again from it
  }

  // A key as the page takes it (e: {key, code, ctrlKey, altKey, metaKey}): one of the
  // page's own, or the program's; false when it is neither.
  function key(e) {
    var paused = p.page() && p.page().paused;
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
    if (p.page()) p.page().fps = f;
    showRate();
  }
  function togglePause() {
    if (!p.page() || p.page().ended) return;
    p.page().paused = !p.page().paused;
    if (!p.page().paused) p.wake(p.page());
    showControls();
    p.tell(p.page().paused ? 'pause' : 'play');
  }
  // The buttons as the run in progress stands.
  function showControls() {
    var paused = !!(p.page() && p.page().paused && !p.page().ended);
    $('pause').textContent = paused ? 'Resume' : 'Pause';
    $('step').disabled = !paused;
    $('back').disabled = !p.page() || !(p.page().frame > 1) || !!p.pending();
    showRate();
    showState();
  }
  function step() {
    if (!p.page() || !p.page().paused || p.page().ended) return;
    p.page().steps++;
    p.wake(p.page());
  }

  // The pace the first run starts at: the URL's fps=, else the program's watching pace.
  function startPace() { currentFps = parseFps(params.get('fps')); }

  // The frames/s the run on the canvas has shown over the last half second or so.
  var shown = {time: 0, frame: 0, rate: 0};
  function countRate(frame, now) {
    if (now - shown.time < 500) return;
    if (shown.time) shown.rate = (frame - shown.frame) * 1000 / (now - shown.time);
    shown.time = now;
    shown.frame = frame;
    showRate();
  }
  function resetRate() { shown = {time: 0, frame: 0, rate: 0}; }
  function showRate() {
    var pace = currentFps === 0 ? 'unlimited' : (Math.round(currentFps * 100) / 100) + ' frames/s';
    var text = 'pace ' + pace;
    if (p.page() && p.page().paused) text += ' \u00b7 paused at frame ' + p.page().frame;
    else if (shown.rate) text += ' \u00b7 ' + shown.rate.toFixed(1) + ' frames/s';
    $('rate').textContent = text;
  }

  // --- Counts ----------------------------------------------------------------------------------
  // The shown frame's counts in a counted run, beside the could-run figure a few times a second.
  function showCounts() {
    var c = p.page() && p.page().counted ? p.countsShown() : null;
    $('counts').textContent = c ? c.video_written.toLocaleString('en') + ' bytes to video memory' : '';
  }
  setInterval(showCounts, 250);
  $('counts-on').checked = p.counting();
  $('counts-on').onchange = function() {
    var counting = $('counts-on').checked;
    p.setCounting(counting);
    if (p.page() && !p.page().ended) setStatus(counting ? 'Counting starts with the next run.' : 'The next run is not counted.');
    else p.start();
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
    var shownFrame = p.shownFrame();
    if (!shownFrame.run) return;
    var dump = shownFrame.dump.slice();
    var file = name + '-' + String(++screenshots).padStart(4, '0') + '.png';
    png.encode(dump.subarray(0, 64000), dump.subarray(64000), deflate).then(function(bytes) {
      offer(new Blob([bytes], {type: 'image/png'}), file);
    });
  }

  $('pause').onclick = togglePause;
  $('step').onclick = step;
  $('back').onclick = function() { if (p.page() && p.page().frame > 1) p.seek(p.page().frame - 1); };
  $('slower').onclick = function() { setFps(slower(currentFps)); };
  $('faster').onclick = function() { setFps(faster(currentFps)); };
  $('fullscreen').onclick = toggleFullscreen;
  $('screenshot').onclick = screenshot;
  $('rerun').onclick = function() { p.start(); };

  var CONTROLS_EVERY = 250;  // ms between two updates of the frame count while running
  var controlsShownAt = -Infinity;
  // The slider spans the frames of the run so far.
  function showFrameControls() {
    var page = p.page();
    controlsShownAt = performance.now();
    var slider = $('seek-slider');
    slider.max = String(Math.max(1, page.known));
    slider.value = String(page.frame);
    $('frame-count').textContent = 'frame ' + page.frame + ' of ' + page.known;
  }
  // Whether the frame count is due again while the run goes on (at now).
  function frameControlsDue(now) { return now - controlsShownAt >= CONTROLS_EVERY; }

  return {setStatus: setStatus, showState: showState, parseFps: parseFps, fpsRefused: fpsRefused,
    startPace: startPace, fps: function() { return currentFps; }, setFps: setFps, press: press, key: key,
    togglePause: togglePause, step: step, showControls: showControls, showRate: showRate,
    countRate: countRate, resetRate: resetRate, showFrameControls: showFrameControls,
    frameControlsDue: frameControlsDue, offer: offer};
};
