// compare.html?programs=A,B[,C,D]: two to four programs side by side, each in its own player
// page (play.html with embed=1), at one pace, with one clock and the same keys.
// window.mode13.runs holds each player's window.mode13, in the URL's order, once they are up.
// counts=1 (the "count each frame's work" box) has every player count its frames: each
// one's bytes to video memory shown under its name.
'use strict';

(function() {
  var $ = function(id) { return document.getElementById(id); };
  var params = new URLSearchParams(location.search);
  var names = (params.get('programs') || '').split(',').filter(function(n) { return n !== ''; });
  var frames = [];
  var api = window.mode13 = {programs: names, runs: []};
  var paused = false;

  function fail(text) {
    $('status').textContent = text;
    $('status').className = 'error';
  }

  // The keys of this page go to every player; a key pressed inside one player goes to the
  // others too. play.js maps them, as for its own page.
  function forward(e, except) {
    frames.forEach(function(f) {
      if (f === except || !f.contentWindow) return;
      var KeyboardEvent = f.contentWindow.KeyboardEvent;
      f.contentDocument.dispatchEvent(new KeyboardEvent('keydown', {
        key: e.key, code: e.code, ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey,
        bubbles: true, cancelable: true}));
    });
  }
  function onControl(target) {
    return !!(target && target.closest && target.closest('button, input, select, textarea, a'));
  }
  document.addEventListener('keydown', function(e) {
    if (onControl(e.target) || e.key === 'Tab') return;
    forward(e, null);
    if (e.key === 'Pause') paused = !paused, showPaused();
    e.preventDefault();
  });
  function key(k) { forward({key: k, code: k}, null); }

  function showPaused() {
    $('pause').textContent = paused ? 'Resume' : 'Pause';
    $('step').disabled = !paused;
  }
  $('pause').onclick = function() { key('Pause'); paused = !paused; showPaused(); };
  $('step').onclick = function() { key('F11'); };
  $('slower').onclick = function() { key('F9'); };
  $('faster').onclick = function() { key('F10'); };
  $('go').onclick = function() {
    var n = Number($('goto').value);
    if (!(n >= 0) || !api.runs.every(function(r) { return typeof r.seek === 'function'; })) return;
    Promise.all(api.runs.map(function(r) { return r.seek(n); })).then(function() {
      paused = true;
      showPaused();
    });
  };
  $('goto').addEventListener('keydown', function(e) { if (e.key === 'Enter') $('go').onclick(); });

  function start(registry) {
    var known = registry.programs.map(function(p) { return p.name; });
    var wrong = names.filter(function(n) { return known.indexOf(n) < 0; });
    if (names.length < 2 || names.length > 4) return fail('compare.html?programs=A,B takes two to four programs (got ' + names.length + ').');
    if (wrong.length) return fail('There is no program called "' + wrong[0] + '".');
    var group = registry.groups.filter(function(g) { return g.programs.join() === names.join(); })[0];
    if (group) $('why').textContent = group.why;
    document.title = names.join(' \u00b7 ') + ' \u2014 mode13';
    // One pace (the first program's watching pace unless fps= says) and one clock for all.
    var pace = params.get('fps') || String(registry.programs[known.indexOf(names[0])].pace);
    var clock = params.get('clock') || String(Math.floor(Date.now() / 1000));
    var query = new URLSearchParams({embed: '1', fps: pace, clock: clock});
    ['keys', 'frames', 'counts'].forEach(function(k) { if (params.get(k) !== null) query.set(k, params.get(k)); });
    $('pace').textContent = 'clock ' + clock;
    var ready = names.map(function(n) {
      var figure = document.createElement('figure');
      var caption = document.createElement('figcaption');
      var link = document.createElement('a');
      link.href = 'play.html?program=' + n;
      link.textContent = n;
      caption.appendChild(link);
      var counts = document.createElement('span');
      counts.className = 'small counts';
      caption.appendChild(document.createTextNode(' '));
      caption.appendChild(counts);
      var frame = document.createElement('iframe');
      frame.title = n;
      query.set('program', n);
      frame.src = 'play.html?' + query.toString();
      figure.appendChild(caption);
      figure.appendChild(frame);
      $('runs').appendChild(figure);
      frames.push(frame);
      return new Promise(function(resolve) {
        frame.addEventListener('load', function() {
          var inner = frame.contentWindow;
          inner.document.addEventListener('keydown', function(e) { if (e.isTrusted) forward(e, frame); }, true);
          inner.document.getElementById('canvas').addEventListener('pointerdown', function(e) {
            if (e.isTrusted) frames.forEach(function(f) { if (f !== frame) f.contentWindow.mode13.press([32]); });
          });
          // The player's counts of the frame it shows, beside the others'.
          setInterval(function() {
            var c = inner.mode13.counts && inner.mode13.counts();
            counts.textContent = c ? c.video_written.toLocaleString('en') + ' bytes to video memory, ' +
                c.library_calls.toLocaleString('en') + ' library calls' : '';
          }, 250);
          resolve(inner.mode13);
        });
      });
    });
    Promise.all(ready).then(function(runs) { api.runs = runs; });
  }

  $('counts-on').checked = params.get('counts') === '1';
  $('counts-on').onchange = function() {
    if ($('counts-on').checked) params.set('counts', '1');
    else params.delete('counts');
    location.search = params.toString();
  };

  fetch('programs.json').then(function(r) { return r.json(); }).then(start, function(e) { fail(String(e)); });
})();
