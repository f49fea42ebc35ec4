// compare.html?programs=A,B[,C,D]: two to four programs side by side, each in its own player
// page (play.html with embed=1), at one pace, with one clock and the same keys, driven as
// one: every key and button acts on all of them through each player's API.
// window.mode13.runs holds each player's window.mode13, in the URL's order, once they are
// up; frame() gives every player's frame number, and pause(), play(), seek(n), link() and
// log() act on all of them at once.
// counts=1 (the "count each frame's work" box) has every player count its frames: each
// one's bytes to video memory shown under its name.
'use strict';

(function() {
  var $ = function(id) { return document.getElementById(id); };
  var params = new URLSearchParams(location.search);
  var names = (params.get('programs') || '').split(',').filter(function(n) { return n !== ''; });
  var api = window.mode13 = {programs: names, runs: []};
  var players = [];  // each player's window.mode13, once all are up

  function fail(text) {
    $('status').textContent = text;
    $('status').className = 'error';
  }
  // Acts on every player; busy() is true until all of them are done.
  var acting = 0;
  function all(f) {
    acting++;
    return Promise.all(players.map(f)).finally(function() { acting--; });
  }
  api.busy = function() { return acting > 0; };

  // The frame every player shows; paused players are brought to one: the furthest. One
  // behind runs on to it (its frames in between unseen, as a tick's), its run unbroken: a
  // seek would replay its log, and the keys of its schedule (keys=, frames=) still to come
  // are in no log yet.
  function together(frames) {
    var n = Math.max.apply(null, frames);
    return all(function(p) {
      if (p.ended() || p.currentFrame() >= n) return p.currentFrame();
      return p.tick(n - p.currentFrame()).then(function() { return p.pause(); });
    });
  }
  api.frame = function() { return players.map(function(p) { return p.currentFrame(); }); };

  // One clock for every player. While the page plays, each player is held between frames
  // and let through one frame at a time, all of them together: a tick is due a frame's
  // time (at the first player's pace) after the one before, and waits for the slowest
  // player to draw the frame before; one that falls behind starts the time again from
  // now rather than catching up in a burst. Unlimited, a tick lets a batch of frames
  // through and shows the last, the batch sized so that a tick takes about a display
  // refresh (as a player alone draws unlimited). The players' own trials go on meanwhile.
  var BATCH_MAX = 1 << 16;
  var clockRun = 0;                   // the clock's generation: ticks of an older one stop
  var ticking = false;
  var lastTick = Promise.resolve();   // the tick drawing now (or the last one)
  var batch = 1;                      // the frames of an unlimited tick
  function startClock() {
    var mine = ++clockRun;
    ticking = true;
    var due = performance.now();
    (function tick() {
      if (mine !== clockRun) return;
      var now = performance.now();
      if (due > now) return void setTimeout(tick, due - now);
      if (players.every(function(p) { return p.ended(); })) return void stopClock();
      var fps = players[0].pace();
      due = fps > 0 && due + 1000 / fps > now - 1000 / fps ? due + 1000 / fps : now;
      var k = fps > 0 ? 1 : batch;
      lastTick = Promise.all(players.map(function(p) { return p.tick(k); }));
      lastTick.then(function() {
        var took = performance.now() - now;
        if (fps <= 0 && took < 8 && batch < BATCH_MAX) batch *= 2;
        else if (fps <= 0 && took > 32 && batch > 1) batch = Math.max(1, Math.floor(batch / 2));
        tick();
      });
    })();
  }
  // Stops the clock; resolves once the tick drawing now is drawn.
  function stopClock() {
    clockRun++;
    ticking = false;
    return lastTick;
  }
  api.ticking = function() { return ticking; };

  api.pause = function() {
    acting++;
    return stopClock().then(function() {
      return all(function(p) { return p.pause(); });
    }).then(together).then(show).finally(function() { acting--; });
  };
  api.play = function() {
    if (!players.some(function(p) { return !p.ended(); })) return;
    startClock();
    show();
  };
  // A seek leaves every player paused at n, as a player's own seek does.
  api.seek = function(n) {
    acting++;
    return stopClock().then(function() {
      return all(function(p) { return p.seek(n); });
    }).then(show).finally(function() { acting--; });
  };
  api.step = function() {
    if (!players.every(function(p) { return p.paused(); })) return Promise.resolve(api.frame());
    return all(function(p) { return p.step(); }).then(show);
  };
  api.back = function() {
    var n = Math.max.apply(null, api.frame()) - 1;
    return n >= 1 ? api.seek(n) : Promise.resolve(api.frame());
  };
  // The link that opens this whole page at the frame shown, with the keys so far (every
  // player has the same keys at the same frames: the first one's log serves all).
  api.link = function() {
    if (!players.length) return Promise.reject(new Error('the players are not up yet'));
    return players[0].link().then(function(url) {
      var at = url.indexOf('#');
      var query = new URLSearchParams(params);
      query.set('clock', clock);
      return location.origin + location.pathname + '?' + query.toString() + (at < 0 ? '' : url.slice(at));
    });
  };
  api.log = function() { return players.map(function(p) { return p.log(); }); };

  // A key on this page or in any player: the page's own keys act on every player at once
  // (so that they stay in step), the program's go to each.
  function key(e) {
    if (!players.length) return false;
    if (e.key === 'Pause') {
      if (players.some(function(p) { return !p.paused() && !p.ended(); })) api.pause();
      else api.play();
    } else if (e.key === 'F11') api.step();
    else if (e.key === 'F9' || e.key === 'F10') {
      players[0].key(e);
      var pace = players[0].pace();
      players.forEach(function(p) { p.setPace(pace); });
      showPace();
    } else if (ticking) {
      // While the clock runs, a key waits until every player has drawn the frame of the tick
      // in progress, so that all of them take it at the same frame.
      if (!window.mode13Keys.codesFor(e)) return false;
      lastTick.then(function() { players.forEach(function(p) { p.key(e); }); });
    } else {
      var taken = false;
      players.forEach(function(p) { if (p.key(e)) taken = true; });
      return taken;
    }
    return true;
  }
  document.addEventListener('keydown', function(e) {
    if (window.mode13Keys.controlKeeps(e.target, e)) return;
    if (key({key: e.key, code: e.code, ctrlKey: e.ctrlKey, altKey: e.altKey, metaKey: e.metaKey})) e.preventDefault();
  });

  // The buttons as the players stand, whichever had the key.
  function show() {
    var paused = players.length > 0 && players.every(function(p) { return p.paused() || p.ended(); }) &&
        players.some(function(p) { return p.paused(); });
    $('pause').textContent = paused ? 'Resume' : 'Pause';
    $('step').disabled = !paused;
    $('back').disabled = !paused;
    var frames = api.frame();
    var slider = $('slider');
    slider.max = String(Math.max(1, Math.max.apply(null, players.map(function(p) { return p.known(); }))));
    slider.value = String(Math.max.apply(null, frames));
    $('frames').textContent = paused ? 'paused at frame ' + frames[0] + (frames.every(function(f) { return f === frames[0]; })
        ? '' : ' (' + frames.join(', ') + ')') : '';
    return frames;
  }
  function showPace() {
    var f = players.length ? players[0].pace() : 0;
    $('pace').textContent = 'clock ' + clock + ' \u00b7 pace ' + (f === 0 ? 'unlimited' : f + ' frames/s');
  }
  function offer(text, file) {
    var a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
    a.download = file;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function() { URL.revokeObjectURL(a.href); }, 1000);
  }

  $('pause').onclick = function() { key({key: 'Pause'}); };
  $('step').onclick = function() { api.step(); };
  $('back').onclick = function() { api.back(); };
  $('slower').onclick = function() { key({key: 'F9'}); };
  $('faster').onclick = function() { key({key: 'F10'}); };
  $('slider').onchange = function() { api.seek(Number($('slider').value)); };
  $('goto-form').onsubmit = function(e) {
    e.preventDefault();
    var n = Number($('goto').value);
    if ($('goto').value !== '' && n >= 1) api.seek(n);
  };
  $('copy-link').onclick = function() {
    api.link().then(function(url) {
      $('link').value = url;
      $('link').hidden = false;
      return navigator.clipboard.writeText(url).then(function() { $('status').textContent = 'Link copied.'; },
          function() { $('link').select(); $('status').textContent = 'Copy the link from the field.'; });
    }, function(e) { fail(e.message); });
  };
  $('download-keys').onclick = function() {
    players.forEach(function(p, i) { if (p.log()) offer(p.log(), names[i] + '.keys'); });
  };
  var clock = '';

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
    clock = params.get('clock') || String(Math.floor(Date.now() / 1000));
    var query = new URLSearchParams({embed: '1', fps: pace, clock: clock});
    ['keys', 'frames', 'counts'].forEach(function(k) { if (params.get(k) !== null) query.set(k, params.get(k)); });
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
      frame.src = 'play.html?' + query.toString() + location.hash;
      figure.appendChild(caption);
      figure.appendChild(frame);
      $('runs').appendChild(figure);
      return new Promise(function(resolve) {
        frame.addEventListener('load', function() {
          var player = frame.contentWindow.mode13;
          player.onKey = key;  // its keys and taps act on every player
          ['pause', 'play', 'seeked', 'ended'].forEach(function(what) { player.addEventListener(what, show); });
          // The player's counts of the frame it shows, beside the others'.
          setInterval(function() {
            var c = player.counts && player.counts();
            counts.textContent = c ? c.video_written.toLocaleString('en') + ' bytes to video memory, ' +
                c.library_calls.toLocaleString('en') + ' library calls' : '';
          }, 250);
          resolve(player);
        });
      });
    });
    Promise.all(ready).then(function(runs) {
      players = api.runs = runs;
      showPace();
      show();
      setInterval(show, 250);
      // Each player starts on its own; once all are under way they are brought to one frame
      // and go on by the page's clock (a link that opens at a frame opens paused there).
      (function begin() {
        if (!players.every(function(p) { return p.currentFrame() >= 1 || p.ended(); })) return void setTimeout(begin, 20);
        if (players.every(function(p) { return p.paused() || p.ended(); })) return void show();
        var begun = api.pause(), at = clockRun;
        begun.then(function() { if (clockRun === at) api.play(); });  // unless paused meanwhile
      })();
    });
  }

  $('counts-on').checked = params.get('counts') === '1';
  $('counts-on').onchange = function() {
    if ($('counts-on').checked) params.set('counts', '1');
    else params.delete('counts');
    location.search = params.toString();
  };

  fetch('programs.json').then(function(r) { return r.json(); }).then(start, function(e) { fail(String(e)); });
})();
