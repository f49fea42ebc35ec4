// Runs first inside every program's module, in the page and under node alike.
(function() {
  var isNode = typeof process == 'object' && typeof process.versions == 'object' &&
      typeof process.versions.node == 'string';
  if (!isNode) return;
  // V8 first compiles wasm with its baseline compiler and moves a function to optimised
  // code only when it is called again; a program's main(), which holds its whole frame
  // loop, is called once, so under node it would never leave the baseline code. (In a
  // page it is entered again after every yield and is optimised within moments.)
  require('v8').setFlagsFromString('--no-liftoff');
  // Node 20's fetch cannot load the .wasm by path: hand the loader the bytes instead.
  if (!Module['wasmBinary']) {
    var path = require('path');
    Module['wasmBinary'] = require('fs').readFileSync(
        path.join(__dirname, path.basename(__filename, '.js') + '.wasm'));
  }
  // The program's files are the machine's own, at their own paths and from node's working
  // directory (files.js), so relative paths mean what they mean for the native executable.
})();
