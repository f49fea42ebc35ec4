// Shortens the local names of a module's JavaScript in place (emcc leaves them whole
// without the closure compiler, which is not among our packages): parsed with acorn and
// renamed with the terser that emscripten ships, both as emcc's own tools use them.
// Names at the top level (createProgram, the node entry) and every property are kept.
//   node minify.cjs TERSER_DIR FILE.js
'use strict';
const acorn = require('acorn');
const fs = require('fs');
const [terserDir, file] = process.argv.slice(2);
const terser = require(terserDir);
const ast = terser.AST_Node.from_mozilla_ast(acorn.parse(fs.readFileSync(file, 'utf8'), {ecmaVersion: 2020}));
ast.figure_out_scope();
ast.compute_char_frequency();
ast.mangle_names({});
fs.writeFileSync(file, ast.print_to_string({beautify: false}) + '\n');
