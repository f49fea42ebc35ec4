// A run on a stand-in page (as page-standin.cjs) that goes back: at the yield of frame
// SNAP it takes a snapshot (and another at SNAP2, from the first), and at the yield of
// frame BACK it puts the first back, following LOG from there and going to frame STOP
// unseen (0: none), then lets the run go on to its end. WHERE is "same" (the snapshot goes
// back into the same instance) or "fresh" (the first instance is cancelled there, and a
// second one, started with the same options, takes the snapshot at its first yield).
//   node snapshot-standin.cjs MODULE.js LOG WHERE SNAP SNAP2 BACK STOP [host options...]
// Prints {"status", "drawn": [frames drawn by the instance that ends], "snapAt", "backAt",
// "follow": restore's status, "bytes": [one snapshot's bytes, both's], "reached": [frames]}.
'use strict';
const fs = require('fs');
const path = require('path');
const {pageHooks} = require(path.join(__dirname, '..', 'page-contract.js'));
const [modulePath, log, where, snap, snap2, back, stop, ...args] = process.argv.slice(2);
const createProgram = require(modulePath);
const result = {drawn: [], reached: [], bytes: []};
let held = false, first = null, second = null;

// Starts an instance on a page whose atYield runs between a yield's unwinding and its wake
// (the only time a snapshot is taken or put back): a frame is drawn just before its yield,
// so once the module has unwound after a draw, it is yielded (not after the run's last
// draw, which no yield follows, nor in a cancelled instance).
function start(atYield, end) {
  const run = {arguments: ['--replay', log, ...args], print: (l) => process.stderr.write(l + '\n'),
    printErr: (l) => process.stderr.write(l + '\n'), cancelled: false};
  const drawn = [];
  run.page = pageHooks({
    draw: (rgba, pixels, dac, frame) => {
      drawn.push(frame);
      queueMicrotask(() => { if (!run.cancelled && !run.ended) atYield(run); });
    },
    takeKey: () => -1,
    fps: () => 500,
    paused: () => held,
    takeStep: () => false,
    cancelled: () => run.cancelled,
    soon: (f) => setImmediate(f),
    work: () => {},
    progress: () => {},
    counts: () => {},
    reached: (frame) => {
      result.reached.push(frame);
      held = true;
      setTimeout(() => { held = false; }, 50);
    },
    finished: (status) => {
      run.ended = true;
      end(status, drawn);
    },
  });
  createProgram(run);
}

function goBack(run) {
  result.follow = run.restore(first, fs.readFileSync(log, 'utf8'), Number(stop));
}

function report(status, drawn) {
  result.status = status;
  result.drawn = drawn;
  process.stdout.write(JSON.stringify(result) + '\n');
}

start((run) => {
  const frame = run.yieldedAt;
  if (!first && frame >= Number(snap)) {
    first = run.snapshot();
    result.snapAt = first.frame;
    result.bytes.push(run.snapshotBytes([first]));
  } else if (first && !second && frame >= Number(snap2)) {
    second = run.snapshot(first);
    result.bytes.push(run.snapshotBytes([first, second]));
  } else if (second && result.backAt === undefined && frame >= Number(back)) {
    result.backAt = frame;
    if (where === 'same') return goBack(run);
    run.cancelled = true;
    let taken = false;
    start((fresh) => {
      if (!taken) taken = true, goBack(fresh);
    }, report);
  }
}, (status, drawn) => { if (where === 'same') report(status, drawn); });
