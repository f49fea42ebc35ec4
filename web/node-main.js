// Run directly by node (`node twirl.js --headless --frames 100`), the module runs the
// program with the command line's options; loaded by a page or require(), it only
// defines its factory.
if (typeof module == 'object' && typeof require == 'function' && require.main === module) {
  createProgram({arguments: process.argv.slice(2)});
}
