// The player's trials: what the program could run unpaced.
'use strict';

(window.mode13Player = window.mode13Player || {}).trials = function(p) {
  // A paced frame runs alone after a wait, from cold caches, and costs more than the same
  // frame in a loop. So the could-run figure comes from a second instance of the module, out
  // of sight: the same options, data, clock and keys, nothing drawn, unpaced, run in bursts
  // of TRIAL_BURST ms every TRIAL_EVERY ms and paused in between (a few per cent of the
  // thread). Each burst's sum of the host's work reports is one 'trial' event of the player's
  // {frames, ms, course}; a trial that ends starts again while the run goes on. course
  // counts the times the run went another way (a key, a seek): bursts of one course
  // measure the same stretch of the run.
  var TRIAL_BURST = 50, TRIAL_EVERY = 2000, TRIAL_FIRST = 300;
  var trial = null;
  var course = 0;
  // The trial measures the run on the screen from where it is: at its first yield it becomes
  // the latest snapshot of that run at or before the frame shown, following the run's log
  // from there (keys at their own frames). A key, a seek or a trial run TRIAL_AHEAD frames
  // on starts it again from the run's state then.
  var TRIAL_AHEAD = 2000;
  // The run goes another way (a key, a seek): the trial starts again from it.
  function restartTrial() {
    course++;
    stopTrial();
  }
  function stopTrial() {
    if (!trial) return;
    trial.cancelled = true;
    trial = null;
  }
  function place(t) {
    var owner = t.owner;
    if (t.placed || t.cancelled || !t.module || !t.module.restore || owner !== p.page()) return;
    var snap = p.snapshotAt(owner, false);  // the trial is an instance of the plain module
    if (snap === undefined) return;  // another history's snapshots, or the counted module's
    t.placed = true;
    if (!snap) return;
    try {
      if (t.module.restore(snap, p.currentLog(), 0, owner.known) === 0) t.from = snap.frame;
    } catch (e) { /* not yielded: it measures from its start */ }
  }
  // The frame the trial now running started from (0: the start, or none running).
  function trialFrom() { return trial ? trial.from : 0; }
  function startTrial(owner) {
    var t = trial = {owner: owner, course: course, keys: [], paused: true, cancelled: false, ended: false, frames: 0, ms: 0,
      ran: 0, module: null, placed: false, from: 0};
    var nothing = function() {};
    t.hooks = window.mode13PageContract.pageHooks({
      fps: function() { return 0; },
      paused: function() { return t.paused; },
      cancelled: function() { return t.cancelled; },
      takeStep: function() { return false; },
      takeKey: function() { return t.keys.length ? t.keys.shift() : -1; },
      draw: function() { queueMicrotask(function() { place(t); }); },
      counts: nothing,
      soon: p.soon,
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
    Promise.all([p.loadModule(false), how.data, p.compileModule(false)]).then(function(got) {
      if (t.cancelled) return;
      return p.startInstance(got, how.replay, function() { t.ended = true; }, function(module) { t.module = module; },
          {arguments: how.args, page: t.hooks, print: function() {}, printErr: function() {}});
    }).catch(function() { t.ended = true; });
  }
  function trialBurst() {
    var page = p.page();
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
        p.tell('trial', {frames: t.frames, ms: t.ms, course: t.course});
      }
    }, TRIAL_BURST + 100);
  }
  setTimeout(function() {
    trialBurst();
    setInterval(trialBurst, TRIAL_EVERY);
  }, TRIAL_FIRST);

  return {restartTrial: restartTrial, trialFrom: trialFrom};
};
