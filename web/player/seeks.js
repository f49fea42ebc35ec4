// The player's replays and seeks: the run's log, links and keys files, going to a frame,
// and the snapshots that make going back quick. The snapshots are this part's alone.
'use strict';

(window.mode13Player = window.mode13Player || {}).seeks = function(p) {
  var $ = p.$, name = p.name;
  // Keys pressed while paused at frame N are the run's at frame N + 1 from that moment
  // (the program takes them there), or its getch's at N when it waits in one: they are in
  // the log, a link and a seek at once.
  function currentLog() {
    if (!p.page()) return '';
    if (p.page().base !== null && !p.page().branched && !p.page().ended) return followedLog(p.page());
    var text = p.readLog(p.page());
    var shown = p.page().frame;
    var waiting = p.page().waiting.filter(function(e) { return e.frame > shown || (e.getch && e.frame === shown); });
    if (!text || p.page().ended || !waiting.length) return text;
    var log = keylink.parseLog(text);
    log.events = log.events.concat(waiting);
    return keylink.formatLog(log);
  }

  // The log of a run following another's (its base): the base's keys, but where the run
  // has gone past the frames the base covers, the keys it took there (its schedule's, keys=
  // or frames=: no base holds them), as its own log has them.
  function followedLog(run) {
    var reach = run.frame;
    if (!(reach > run.covers)) return run.base;
    var own;
    try {
      own = keylink.parseLog(p.readLog(run)).events.filter(function(e) { return e.frame > run.covers && e.frame <= reach; });
    } catch (e) {
      return run.base;  // no log of its own yet
    }
    if (!own.length) return run.base;
    var log = keylink.parseLog(run.base);
    log.events = log.events.filter(function(e) { return e.frame <= run.covers; }).concat(own,
        log.events.filter(function(e) { return e.frame > reach; }));
    return keylink.formatLog(log);
  }

  // The link that reproduces the run so far and opens paused at the frame on the canvas.
  function link() {
    var text = currentLog();
    if (!text) return Promise.reject(new Error('no run to link to yet'));
    return keylink.toFragment(text, p.page().frame).then(function(fragment) {
      var query = 'program=' + encodeURIComponent(name);
      if (p.fps() !== p.parseFps(null)) query += '&fps=' + p.fps();
      return location.origin + location.pathname + '?' + query + '#' + fragment;
    });
  }

  // Goes to frame n: a fresh run of the log so far, unseen and unpaced up to n, then n
  // shown paused. Resolves to n once it is on the canvas (the frame the run ended on when
  // it ends first), or null when cancelled or replaced by another seek.
  function seek(n) {
    if (!p.page()) return Promise.resolve(null);
    n = Math.max(1, Math.floor(Number(n)) || 1);
    var text = currentLog();
    if (!text) return Promise.resolve(null);
    var why = beyondLog(text, n);
    if (why && !/past the end/.test(why)) {
      // Further past the last key than a replay waits: the module would refuse it.
      p.setStatus('frame ' + n + ' ' + why, true);
      return Promise.resolve(null);
    }
    var back = fromSnapshot(n, text);
    if (back) return back;
    if (!p.page().ended) p.page().paused = true;
    var run = p.start({replay: text, target: n, base: text, known: Math.max(p.page().known, n), covers: p.page().known,
      continues: true});
    p.showControls();
    p.tell('seeking');
    return new Promise(function(resolve) {
      run.onStart.push(function(refused) {
        if (refused || run.cancelled) resolve(null);
        else if (run.ended) resolve(run.frame);
        else run.onPaused.push(resolve);
      });
      run.onCancel = function() { resolve(null); };
    }).then(function(frame) {
      p.tell('seeked');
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

  // The run on the canvas is snapshotted (web/snapshot.js: its whole state, memory shared
  // with the snapshot before in 4 KB pieces) every EVERY frames it passes, seen or unseen;
  // a seek to a frame at or past one (and not past the frames known) puts the nearest back
  // into the run and follows the log from there, unseen and unpaced. The list belongs to one
  // history: a new run starts it afresh, a key after going back drops what lies past it.
  // Past BUDGET bytes every other snapshot goes (and EVERY doubles).
  // counted: the list is of the counted module's runs (an instance of the other one cannot
  // take them).
  var snapshots = {history: 0, list: [], every: 0, bytes: 0, module: null, counted: false};
  var EVERY = 250, BUDGET = 48 * 1024 * 1024, WEIGH_EVERY = 16;

  function snapshotSoon(run, frame) {
    if (run.cancelled || run.ended || !run.module || !run.module.snapshot || run !== (p.pending() || p.page())) return;
    if (snapshots.history !== run.history || snapshots.module !== run.module) {
      if (snapshots.history !== run.history || snapshots.counted !== run.counted) snapshots.list = [];
      snapshots.history = run.history;
      snapshots.module = run.module;
      snapshots.counted = run.counted;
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
  function snapshotBytes() {
    return snapshots.module && snapshots.list.length ? snapshots.module.snapshotBytes(snapshots.list) : 0;
  }

  // A key after going back starts a new branch of run from the frame shown: the log from
  // then on is the module's own, the frames known end here, and so do the snapshots.
  function branch(run) {
    run.branched = true;
    run.known = run.frame;
    snapshots.list = snapshots.list.filter(function(s) { return s.frame <= run.frame; });
  }
  // The latest snapshot kept before frame limit, or null.
  function latestBefore(limit) {
    for (var i = snapshots.list.length - 1; i >= 0; i--) if (snapshots.list[i].frame < limit) return snapshots.list[i];
    return null;
  }

  // The latest snapshot of run at or before the frame it shows (null: none) for an instance
  // of the plain module (counted: of the counted one), or undefined when the snapshots kept
  // are another history's or the other module's.
  function snapshotAt(run, counted) {
    if (snapshots.history !== run.history || snapshots.counted !== !!counted) return undefined;
    return latestBefore(run.frame + 1);
  }

  // Goes to frame n from the nearest snapshot before it, in the run on the canvas (frames
  // never reached yet are run on from the last one, unseen); a Promise as seek()'s, or null
  // when no snapshot serves (the run has ended, none is before n, or the log refuses n).
  function fromSnapshot(n, text) {
    var run = p.page();
    if (p.pending() || run.ended || !run.module || !run.module.restore || run.module !== snapshots.module ||
        snapshots.history !== run.history) return null;
    var target = n > 1 ? n - 1 : n;  // frame n - 1 on the way, for the tint
    var snap = latestBefore(target);
    if (!snap && snapshots.list.length && snapshots.list[0].frame < n) {
      target = n;  // frame n - 1 is the first snapshot's own: the tint goes without it
      snap = snapshots.list[0];
    }
    if (!snap || keylink.atRefusal(text, target)) return null;  // the module words a refusal
    var status;
    try {
      status = run.module.restore(snap, text, target, run.known);
    } catch (e) {
      return null;  // not yielded (it ends, or has not yet begun)
    }
    if (status !== 0) return null;
    run.covers = run.known;  // the frames the log it follows holds the run's keys for
    p.wake(run);
    p.restartTrial();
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
    run.ticked = false;
    run.steps = 0;
    p.showControls();
    p.tell('seeking');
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
      p.tell('seeked');
      return frame;
    });
  }

  // A fresh run of the same history going to a frame unseen (a seek once the run has
  // ended, when no instance is left to put a snapshot back into): at its first yield it
  // becomes the nearest snapshot before the frame, and goes on from there.
  function catchUp(run) {
    if (run.caughtUp || !run.continues) return;
    run.caughtUp = true;
    queueMicrotask(function() {
      if (run.cancelled || run.ended || !run.module || !run.module.restore || run !== p.pending() ||
          snapshots.history !== run.history || snapshots.counted !== run.counted) return;
      var snap = latestBefore(run.stopAt);
      if (!snap || !(snap.frame > run.module.yieldedAt) || keylink.atRefusal(run.base, run.stopAt)) return;
      try {
        run.module.restore(snap, run.base, run.stopAt, run.covers);
      } catch (e) { /* not yielded after all: it goes on from the start */ }
    });
  }

  // The run on the canvas going to a frame unseen (a link's first run, or from a snapshot)
  // stops at the last snapshot it passed, shown paused.
  function cancellable(run) {
    return run === p.page() && !run.ended && (run.seeking || run.frame < run.target) &&
        snapshots.history === run.history && snapshots.list.length > 0;
  }
  function cancelSeek() {
    if (!p.pending() && p.page() && cancellable(p.page())) {
      // Back to the frame shown before the seek, or (a link's first run) on to the last
      // snapshot passed.
      var from = p.page().seeking ? p.page().seekFrom : 0;
      var text = currentLog(), cancelled = p.page().cancelSeek;
      var back = fromSnapshot(from || snapshots.list[snapshots.list.length - 1].frame + 2, text);
      if (!back && from) {
        // Before the first snapshot: a fresh run of the log to it, as without snapshots.
        if (cancelled) cancelled();
        p.page().seeking = false;
        back = seek(from);
      }
      if (back) {
        hideSeekProgress();
        return;
      }
    }
    if (!p.cancelPending()) return;
    hideSeekProgress();
    p.setStatus(p.page() && p.page().ended ? $('status').textContent : 'running ' + name);
    p.showControls();
  }

  // A seek that is taking a while shows how far it has come, and can be cancelled.
  function showSeekProgress(run, frame) {
    if (performance.now() - run.seekStart < 500) return;
    $('seek-progress').textContent = 'going to frame ' + run.target + ': ' +
        Math.floor(frame * 100 / run.target) + '%';
    $('seek-cancel').hidden = !(run === p.pending() || cancellable(run));
  }
  function hideSeekProgress() {
    $('seek-progress').textContent = '';
    $('seek-cancel').hidden = true;
  }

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
    var run = p.start({replay: text, file: safe, base: base});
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
    if (p.page().paused && !p.page().ended && p.page().frame > 0) {
      var log = keylink.parseLog(text);
      log.at = p.page().frame;
      text = keylink.formatLog(log);
    }
    p.offer(new Blob([text], {type: 'text/plain'}), name + '.keys');
  }

  // A refusal of a log the module is never given: the run in progress goes on.
  function refuse(line) {
    p.setStatus(line, true);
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
      return navigator.clipboard.writeText(url).then(function() { p.setStatus('Link copied.'); },
          function() { $('link').select(); p.setStatus('Copy the link from the field.'); });
    }, function(e) { p.setStatus(e.message, true); });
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

  return {seek: seek, currentLog: currentLog, link: link, openKeys: openKeys, cancelSeek: cancelSeek,
    beyondLog: beyondLog, snapshotSoon: snapshotSoon, snapshotBytes: snapshotBytes, branch: branch,
    snapshotAt: snapshotAt, catchUp: catchUp, showSeekProgress: showSeekProgress, hideSeekProgress: hideSeekProgress};
};
