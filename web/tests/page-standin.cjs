// A stand-in for the page under node: the hooks play.js gives a module, so that the
// program runs on the page backend and gives the thread back as in a browser (paced:
// it yields at every frame that is ahead of its deadline).
//   node page-standin.cjs MODULE.js FPS [host options...]
// Prints one line: {"status": S, "draws": N, "frames": [numbers drawn]} as JSON.
'use strict';
const [modulePath, fps, ...args] = process.argv.slice(2);
const createProgram = require(modulePath);
const drawn = [];
const page = {
  fps: Number(fps), paused: false, steps: 0,
  takeKey: () => -1,
  draw: (rgba, pixels, dac, frame) => drawn.push(frame),
  soon: (f) => setImmediate(f),
  finished: (status) => {
    process.stdout.write(JSON.stringify({status, draws: drawn.length, frames: drawn}) + '\n');
  },
};
createProgram({arguments: args, page, print: (l) => process.stderr.write(l + '\n'),
  printErr: (l) => process.stderr.write(l + '\n')});
