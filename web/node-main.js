// Run directly by node (`node twirl.js --headless --frames 100`), the module runs the
// program with the command line's options; loaded by a page or require(), it only
// defines its factory. A run that counts its work (--counts, --record-counts, --bus) is
// the counted module's, beside this one (twirl-counted.js), when there is one.
if (typeof module == 'object' && typeof require == 'function' && require.main === module) {
  var args = process.argv.slice(2);
  var counted = __filename.replace(/\.js$/, '-counted.js');
  if (!/-counted\.js$/.test(__filename) && args.some(function(a) { return /^--(counts|record-counts|bus)(=|$)/.test(a); }) &&
      require('fs').existsSync(counted)) {
    require(counted)({arguments: args});
  } else {
    createProgram({arguments: args});
  }
}
