// A run on a stand-in page (as page-standin.cjs) that goes back: at the yield of frame
// SNAP it takes a snapshot (and another at SNAP2, from the first), at the yield of frame
// BACK it puts the first back, following LOG from there and going to frame STOP unseen
// (0: none), then lets the run go on to its end.
//   node snapshot-standin.cjs MODULE.js LOG SNAP SNAP2 BACK STOP [host options...]
// Prints {"status", "drawn": [frames drawn], "snapAt", "backAt", "follow": status,
// "bytes": [one snapshot's bytes, both's], "reached": [frames]}.
'use strict';
const path = require('path');
const {pageHooks} = require(path.join(__dirname, '..', 'page-contract.js'));
const [modulePath, log, snap, snap2, back, stop, ...args] = process.argv.slice(2);
const fs = require('fs');
const createProgram = require(modulePath);
const result = {drawn: [], reached: [], bytes: []};
let held = false, first = null, second = null;
const run = {arguments: ['--replay', log, ...args], print: (l) => process.stderr.write(l + '\n'),
  printErr: (l) => process.stderr.write(l + '\n')};
// Between a yield's unwinding and its wake: the only time a snapshot is taken or put back
// (not after the run's last draw, which no yield follows).
function atYield() {
  if (result.status !== undefined) return;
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
    result.follow = run.restore(first, fs.readFileSync(log, 'utf8'), Number(stop));
  }
}
run.page = pageHooks({
  // A frame is drawn just before its yield: once the module has unwound, it is yielded.
  draw: (rgba, pixels, dac, frame) => {
    result.drawn.push(frame);
    queueMicrotask(atYield);
  },
  takeKey: () => -1,
  fps: () => 500,
  paused: () => held,
  takeStep: () => false,
  cancelled: () => false,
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
    result.status = status;
    process.stdout.write(JSON.stringify(result) + '\n');
  },
});
createProgram(run);
