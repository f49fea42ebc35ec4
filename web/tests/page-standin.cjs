// A stand-in for the page under node: hooks made as a page makes them (web/page-contract.js),
// so that the program runs on the page backend and gives the thread back as in a browser
// (paced: it yields at every frame that is ahead of its deadline).
//   node page-standin.cjs MODULE.js FPS [host options...]
// Prints one line: {"status": S, "draws": N, "frames": [numbers drawn], "work": frames
// reported as worked, "unknown": [names the module asked of the page beyond the contract]}.
'use strict';
const path = require('path');
const {pageHooks} = require(path.join(__dirname, '..', 'page-contract.js'));
const [modulePath, fps, ...args] = process.argv.slice(2);
const createProgram = require(modulePath);
const drawn = [];
let worked = 0;
const unknown = new Set();
const hooks = pageHooks({
  draw: (rgba, pixels, dac, frame) => drawn.push(frame),
  takeKey: () => -1,
  fps: () => Number(fps),
  paused: () => false,
  takeStep: () => false,
  cancelled: () => false,
  soon: (f) => setImmediate(f),
  work: (frames) => { worked += frames; },
  progress: () => {},
  reached: () => {},
  counts: () => {},
  finished: (status) => {
    process.stdout.write(JSON.stringify({status, draws: drawn.length, frames: drawn, work: worked,
      unknown: [...unknown]}) + '\n');
  },
});
// Whatever the module reads of the page beyond its hooks is noted.
const page = new Proxy(hooks, {
  get(target, name) {
    if (typeof name === 'string' && !(name in target)) unknown.add(name);
    return target[name];
  },
});
createProgram({arguments: args, page, print: (l) => process.stderr.write(l + '\n'),
  printErr: (l) => process.stderr.write(l + '\n')});
