// The player page as a place to study a program: what it shows and how (from programs.json),
// its cost as a steady could-run figure, and a look inside the frame on the canvas (the
// palette, the pixel under the pointer with a loupe, the pixels changed since the frame
// before). All of it reads the frames the player hands over (window.mode13.frame() and the
// player's frame event) and never touches the program.
//
// Hooks on window.mode13: inspect(x, y) -> {index, dac: [r, g, b], rgb: [r, g, b]};
// palette() -> the 768 6-bit bytes the panel shows; tint() turns the tint on and gives its
// mask (64000 bytes, 1 where tinted); couldRun() -> the figure shown (frames/s, or 0 while
// there is none yet); trialBursts: how many trial bursts the figure is made of (up to 5).
'use strict';

(function() {
  var W = 320, H = 200, PIXELS = W * H;
  var api = window.mode13;
  var $ = function(id) { return document.getElementById(id); };
  var params = new URLSearchParams(location.search);
  if (params.get('embed') === '1') document.body.classList.add('embedded');

  // A 6-bit DAC value as the screen shows it (bit replication, as everywhere in mode13).
  function wide(v) { return (v << 2) | (v >> 4); }

  // A whole number with its thousands grouped by commas, as toLocaleString('en') writes it,
  // whose first call costs tens of milliseconds of the page's thread (it loads the locale).
  function grouped(n) { return String(n).replace(/\B(?=(\d{3})+$)/g, ','); }

  // --- What the program shows -----------------------------------------------------------------
  var info = null;
  api.programs.then(function(registry) {
    info = registry.programs.filter(function(p) { return p.name === api.program; })[0];
    if (!info) return;
    $('summary').textContent = info.summary;
    $('watch').textContent = info.watch;
    $('how').textContent = info.how;
    $('keys').textContent = 'Keys: ' + info.keys;
    if (info.phases && info.phases.length) $('phase').hidden = false;
    showPhase(0);
  }, function() {});

  // A program with phases ends one a key: the phase is the count of the key codes that the
  // run's log has waiting before the frame shown.
  function keysBefore(frame) {
    var text = api.log();
    if (!text) return 0;
    var n = 0;
    try {
      keylink.parseLog(text).events.forEach(function(e) { if (e.frame < frame) n += e.codes.length; });
    } catch (e) { /* a log the module refused: no phase to tell */ }
    return n;
  }
  function showPhase(frame) {
    if (!info || !info.phases || !info.phases.length) return;
    var i = Math.min(info.phases.length - 1, keysBefore(frame));
    var text = 'Phase ' + (i + 1) + ' of ' + info.phases.length + ': ' + info.phases[i];
    // Written only when it changes: each write lays the page out again before the next paint.
    if ($('phase').textContent !== text) $('phase').textContent = text;
  }

  // --- The cost, steady -----------------------------------------------------------------------
  // Until the first trial burst reports, and only while the run is unpaced (a paced frame
  // runs cold after its wait and would read far too low), the live run's own figure: the host reports the
  // program's own time between kbhit calls (waits left out) as samples of {frames, ms}. The
  // page's clock ticks in 0.1 ms, longer than a frame of the fastest programs, so the figure
  // is the frames over the time of all the samples of the last second, reaching further back
  // (up to ten seconds) until they hold 25 ms of work, so that the ticks average out.
  var samples = [];  // {at, frames, ms}
  var steady = 0;
  var SPAN = 1000, LONGEST = 10000, ENOUGH = 25;
  var samplesOf = 0;  // the run they were taken from (a seek goes on with the same one)
  api.addEventListener('work', function(e) {
    var d = e.detail;
    if (!(d.frames > 0 && d.ms >= 0)) return;
    if (samplesOf !== api.history) samples = [];
    samplesOf = api.history;
    var now = performance.now();
    samples.push({at: now, frames: d.frames, ms: d.ms});
    while (samples.length && samples[0].at < now - LONGEST) samples.shift();
  });
  // The figure from the trials (see player/trials.js): the median of the last few bursts' rates,
  // each a sum over 50 ms of frames run in a loop. When the run goes another way (a key, a
  // seek) the figure stays until the first burst of the new stretch replaces it.
  var bursts = [];  // frames/s of the trial bursts of this run, of one course
  var burstsOf = 0, burstsCourse = 0;
  var KEPT = 5;
  api.addEventListener('trial', function(e) {
    if (burstsOf !== api.history || burstsCourse !== e.detail.course) bursts = [];
    burstsOf = api.history;
    burstsCourse = e.detail.course;
    bursts.push(e.detail.frames * 1000 / e.detail.ms);
    if (bursts.length > KEPT) bursts.shift();
    api.trialBursts = bursts.length;
    showCost();
  });
  function median(values) {
    var v = values.slice().sort(function(a, b) { return a - b; });
    var m = v.length >> 1;
    return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
  }
  function figure() {
    if (bursts.length && burstsOf === api.history) return median(bursts);
    if (api.pace() !== 0) return 0;
    var now = performance.now(), frames = 0, ms = 0;
    for (var i = samples.length - 1; i >= 0; i--) {
      if (samples[i].at < now - SPAN && ms >= ENOUGH) break;
      frames += samples[i].frames;
      ms += samples[i].ms;
    }
    return ms > 0 ? frames * 1000 / ms : 0;
  }
  function showCost() {
    steady = figure();
    $('cost').textContent = steady ? 'could run ' + grouped(Math.round(steady)) + ' frames/s' : '';
  }
  setInterval(showCost, 500);
  api.couldRun = function() { return steady; };

  // --- A look inside the frame ----------------------------------------------------------------
  var canvas = $('canvas');
  var pointer = null;  // {x, y} in pixels while the pointer is over the picture

  api.inspect = function(x, y) {
    var f = api.frame();
    if (!f.dump || !(x >= 0 && x < W && y >= 0 && y < H)) return null;
    var index = f.dump[(y | 0) * W + (x | 0)];
    var e = PIXELS + index * 3;
    var dac = [f.dump[e], f.dump[e + 1], f.dump[e + 2]];
    return {index: index, dac: dac, rgb: dac.map(wide)};
  };

  function showPixel() {
    var at = pointer && api.inspect(pointer.x, pointer.y);
    if (!at) return;
    $('pixel').textContent = 'x ' + pointer.x + ', y ' + pointer.y + '\nindex ' + at.index +
        '\n6-bit ' + at.dac.join(', ') + '\n8-bit ' + at.rgb.join(', ');
    drawLoupe();
  }

  // 11 x 11 pixels around the pointer, 8 times as large, the middle one outlined.
  var loupe = $('loupe').getContext('2d');
  var R = 5, Z = 8;
  function drawLoupe() {
    var f = api.frame();
    loupe.fillStyle = '#000';
    loupe.fillRect(0, 0, 88, 88);
    for (var dy = -R; dy <= R; dy++) {
      for (var dx = -R; dx <= R; dx++) {
        var x = pointer.x + dx, y = pointer.y + dy;
        if (x < 0 || x >= W || y < 0 || y >= H) continue;
        var e = PIXELS + f.dump[y * W + x] * 3;
        loupe.fillStyle = 'rgb(' + wide(f.dump[e]) + ',' + wide(f.dump[e + 1]) + ',' + wide(f.dump[e + 2]) + ')';
        loupe.fillRect((dx + R) * Z, (dy + R) * Z, Z, Z);
      }
    }
    loupe.strokeStyle = '#fff';
    loupe.strokeRect(R * Z + 0.5, R * Z + 0.5, Z - 1, Z - 1);
  }

  // Where the pointer is on the 320 x 200 picture: the canvas box is the picture at any
  // size (4:3, its pixels taller than wide; fullscreen sizes the box, not the content).
  function pixelAt(e) {
    var r = canvas.getBoundingClientRect();
    var x = Math.floor((e.clientX - r.left) * W / r.width), y = Math.floor((e.clientY - r.top) * H / r.height);
    return x >= 0 && x < W && y >= 0 && y < H ? {x: x, y: y} : null;
  }
  canvas.addEventListener('pointermove', function(e) {
    pointer = pixelAt(e);
    if (pointer && api.frame().dump) showPixel();
  });
  canvas.addEventListener('pointerleave', function() { pointer = null; });

  // The palette: 32 x 8 swatches of 8 x 8, index = row * 32 + column.
  var pal = $('palette').getContext('2d');
  var shownDac = null;  // the 768 bytes the panel shows
  function drawPalette(dump) {
    var dac = dump.subarray(PIXELS, PIXELS + 768);
    if (shownDac && shownDac.every(function(v, i) { return v === dac[i]; })) return;
    shownDac = new Uint8Array(dac);
    var img = pal.createImageData(256, 64);
    // Each swatch is one colour, written as a whole pixel 8 x 8 times: the first frame
    // waits for this, and a loop over every byte of the 256 x 64 picture took milliseconds.
    var pixels = new Uint32Array(img.data.buffer);
    var colour = new Uint8Array(4), word = new Uint32Array(colour.buffer);
    colour[3] = 255;
    for (var i = 0; i < 256; i++) {
      colour[0] = wide(shownDac[i * 3]);
      colour[1] = wide(shownDac[i * 3 + 1]);
      colour[2] = wide(shownDac[i * 3 + 2]);
      var at = (i >> 5) * 8 * 256 + (i & 31) * 8;
      for (var y = 0; y < 8; y++, at += 256) pixels.fill(word[0], at, at + 8);
    }
    pal.putImageData(img, 0, 0);
  }
  api.palette = function() { return shownDac ? new Uint8Array(shownDac) : null; };
  $('palette').addEventListener('pointermove', function(e) {
    if (!shownDac) return;
    var r = e.target.getBoundingClientRect();
    var x = Math.floor((e.clientX - r.left) * 32 / r.width), y = Math.floor((e.clientY - r.top) * 8 / r.height);
    if (x < 0 || x > 31 || y < 0 || y > 7) return;
    var i = y * 32 + x;
    $('swatch').textContent = 'colour ' + i + ': 6-bit ' + Array.prototype.slice.call(shownDac, i * 3, i * 3 + 3).join(', ');
  });

  // The tint: a layer over the picture marking each pixel whose index differs from frame
  // N - 1 of the same run (the player keeps it, after a step, a seek or a link alike), in a
  // black and white checker that shows against any palette.
  var tintLayer = $('tint');
  var tintCtx = tintLayer.getContext('2d');
  var mask = new Uint8Array(PIXELS);
  function drawTint() {
    mask.fill(0);
    var img = tintCtx.createImageData(W, H);
    var changed = 0;
    var now = api.frame(), before = api.frameBefore();
    if (before) {
      var a = now.dump, b = before.dump;
      for (var i = 0; i < PIXELS; i++) {
        if (a[i] !== b[i]) {
          mask[i] = 1;
          changed++;
          var v = ((i % W) + ((i / W) | 0)) & 1 ? 255 : 0;
          img.data[i * 4] = img.data[i * 4 + 1] = img.data[i * 4 + 2] = v;
          img.data[i * 4 + 3] = 255;
        }
      }
    }
    tintCtx.putImageData(img, 0, 0);
    $('tint-info').textContent = before
        ? grouped(changed) + ' pixels changed from frame ' + before.number + ' to frame ' + now.number
        : now.number > 1 ? 'frame ' + now.number + ': frame ' + (now.number - 1) + ' of this run is not at hand'
        : 'frame 1: no frame before it';
  }
  function tintOn() { return $('tint-on').checked; }
  $('tint-on').addEventListener('change', function() {
    tintLayer.hidden = !tintOn();
    if (tintOn()) drawTint();
    else $('tint-info').textContent = '';
  });
  api.tint = function() {
    if (!tintOn()) {
      $('tint-on').checked = true;
      tintLayer.hidden = false;
      drawTint();
    }
    return new Uint8Array(mask);
  };

  api.addEventListener('frame', function(e) {
    var f = api.frame();
    if (!f.dump) return;
    drawPalette(f.dump);
    if (tintOn()) drawTint();
    if (pointer) showPixel();
    showPhase(e.detail.number);
  });
})();
