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
  // The program sees the machine's own files at their own paths (for --data and --dump),
  // and starts in node's working directory, so that relative paths mean what they mean
  // for the native executable.
  Module['preRun'] = [].concat(Module['preRun'] || [], function() {
    var fs = require('fs');
    fs.readdirSync('/').forEach(function(name) {
      if (name === 'dev' || name === 'proc' || name === 'sys') return;
      var where = '/' + name;
      try {
        if (!fs.statSync(where).isDirectory()) return;
      } catch (e) {
        return;
      }
      try { FS.mkdir(where); } catch (e) { /* already there, as /tmp and /home are */ }
      FS.mount(NODEFS, {root: where}, where);
    });
    FS.chdir(process.cwd());
  });
})();
