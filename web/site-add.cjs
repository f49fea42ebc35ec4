#!/usr/bin/env node
// Adds a program of one's own to a built or installed site, beside the ten:
//   mode13-site-add SITE BUILD/NAME.js --summary TEXT [--watch TEXT] [--how TEXT]
//                   [--keys TEXT] [--pace N] [--reads FILE]... [--preview-frames N]
// NAME.js and NAME.wasm (the browser kit's build of the program, mode13_add_program), and
// NAME-counted.js and .wasm where they are beside them (its counted build), are copied into SITE, its row goes into SITE/programs.json (the index, the player and the
// compare page take their programs from there), its preview (its frame N, 70 unless
// --preview-frames says, of a headless run of the module under node, with no key) into
// SITE/previews, and the offline worker is told of the new files. Adding it again replaces
// it; a program or file of the site's own is never replaced. Everything is checked and
// made first, then put in place: a refusal (one line, status 1; 2 for the command line)
// leaves the site as it was.
'use strict';
const crypto = require('crypto');
const {spawnSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

// A name the player accepts: its files are NAME.js and NAME.wasm beside the page, and a
// name of these characters can name no file elsewhere (web/player/player.js checks the same).
const NAME = /^[a-z0-9][a-z0-9_-]{0,63}$/;
const CLOCK = '1000000000';  // the previews' clock, as the build makes the ten's
const USAGE = 'usage: mode13-site-add SITE BUILD/NAME.js --summary TEXT [--watch TEXT] [--how TEXT] ' +
    '[--keys TEXT] [--pace N] [--reads FILE]... [--preview-frames N]';

class Refusal extends Error {}

// {site, module, summary, watch, how, keys, pace, reads, previewFrames} from the command line.
function parseArguments(args) {
  const o = {site: null, module: null, summary: null, watch: null, how: '', keys: '', pace: 70, reads: [], previewFrames: 70};
  const text = {'--summary': 'summary', '--watch': 'watch', '--how': 'how', '--keys': 'keys'};
  for (let i = 0; i < args.length; i++) {
    const a = args[i];
    if (a in text || a === '--pace' || a === '--reads' || a === '--preview-frames') {
      if (i + 1 >= args.length) throw new Refusal(`${a} needs a value`);
      const v = args[++i];
      if (a === '--pace') {
        if (!/^[0-9]+$/.test(v) || Number(v) < 1 || Number(v) > 10000) throw new Refusal(`--pace takes frames per second from 1 to 10000 (got "${v}")`);
        o.pace = Number(v);
      } else if (a === '--preview-frames') {
        if (!/^[0-9]+$/.test(v) || Number(v) < 1 || Number(v) > 100000) throw new Refusal(`--preview-frames takes a frame from 1 to 100000 (got "${v}")`);
        o.previewFrames = Number(v);
      } else if (a === '--reads') {
        o.reads.push(v);
      } else {
        o[text[a]] = v;
      }
    } else if (a.startsWith('-')) {
      throw new Refusal(`unknown option ${a}`);
    } else if (o.site === null) {
      o.site = a;
    } else if (o.module === null) {
      o.module = a;
    } else {
      throw new Refusal(`one site and one module (got "${a}" as well)`);
    }
  }
  if (o.site === null || o.module === null) throw new Refusal('a site and a module, please');
  if (o.summary === null || o.summary.trim() === '') throw new Refusal('--summary is needed: the index shows it');
  if (o.watch === null) o.watch = o.summary;
  return o;
}

// The offline worker's file list and cache name, made again for the site's files now.
function workerFor(text, files) {
  const list = ["'./'", ...files.map((f) => `'${f}'`)].join(',\n  ');
  const version = crypto.createHash('sha256').update(files.join('\n') + Date.now()).digest('hex').slice(0, 16);
  const files_ = /var FILES = \[[\s\S]*?\n\];/;
  const cache = /var CACHE = 'mode13-[0-9a-f]+';/;
  if (!files_.test(text) || !cache.test(text)) throw new Refusal('the site\'s sw.js is not the offline worker of a mode13 site');
  return text.replace(files_, `var FILES = [\n  ${list},\n];`).replace(cache, `var CACHE = 'mode13-${version}';`);
}

// Every file of the site below dir, relative to it, sorted.
function siteFiles(dir, rel = '') {
  return fs.readdirSync(path.join(dir, rel), {withFileTypes: true}).flatMap((e) => {
    const r = rel ? `${rel}/${e.name}` : e.name;
    return e.isDirectory() ? siteFiles(dir, r) : [r];
  }).sort();
}

// Adds the program as the options say; returns its name. Throws a Refusal with the line.
async function add(o) {
  const site = path.resolve(o.site);
  const registryFile = path.join(site, 'programs.json');
  if (!fs.existsSync(path.join(site, 'play.html')) || !fs.existsSync(registryFile)) {
    throw new Refusal(`${o.site} is not a mode13 site (no play.html and programs.json in it)`);
  }
  const name = path.basename(o.module).replace(/\.js$/, '');
  if (!o.module.endsWith('.js') || !NAME.test(name)) {
    throw new Refusal(`${o.module}: a program's module is NAME.js, NAME of lower-case letters, digits, _ and - (64 at most)`);
  }
  const wasm = o.module.replace(/\.js$/, '.wasm');
  for (const f of [o.module, wasm]) {
    if (!fs.statSync(f, {throwIfNoEntry: false})?.isFile()) throw new Refusal(`${f}: no such file (build the program with emcmake first)`);
  }
  const js = fs.readFileSync(o.module, 'utf8');
  if (!/\bcreateProgram\b/.test(js)) throw new Refusal(`${o.module} is not a module of the browser kit (it defines no createProgram)`);

  let registry;
  try {
    registry = JSON.parse(fs.readFileSync(registryFile, 'utf8'));
  } catch (e) {
    throw new Refusal(`${registryFile}: ${e.message}`);
  }
  const old = registry.programs.find((p) => p.name === name);
  if (old && !old.added) throw new Refusal(`${name} is one of the site's own programs: give yours another name`);
  if (!old && fs.existsSync(path.join(site, `${name}.js`))) throw new Refusal(`${name}.js is one of the site's own files: give your program another name`);
  for (const f of o.reads) {
    if (!NAME.test(f.replace(/\.[a-z0-9]+$/, '')) || !fs.statSync(path.join(site, 'data', f), {throwIfNoEntry: false})?.isFile()) {
      throw new Refusal(`--reads ${f}: the site has no data file of that name`);
    }
  }

  // The preview, from the module itself: a replay of no key that ends at the frame, which
  // ends the run whatever keys the program heeds.
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-site-add-'));
  try {
    const dump = path.join(work, 'preview.dump');
    const log = path.join(work, 'preview.keys');
    fs.writeFileSync(log, `mode13 keys 1\nprogram ${name}\nclock ${CLOCK}\nend ${o.previewFrames}\n`);
    const run = spawnSync(process.execPath, [path.resolve(o.module), '--headless', '--replay', log,
      '--data', path.join(site, 'data'), '--dump', dump],
    {cwd: work, encoding: 'utf8', timeout: 60000});
    if (run.status !== 0 || !fs.existsSync(dump)) {
      const said = (run.stderr || '').trim().split('\n').pop() || (run.error ? run.error.message : `status ${run.status}`);
      throw new Refusal(`${name}'s preview run failed: ${said}`);
    }
    // The site's own writer of indexed PNGs, the page's Screenshot's.
    const frame = fs.readFileSync(dump);
    const png = await require(path.join(site, 'png.js')).encode(frame.subarray(0, 64000), frame.subarray(64000), zlib.deflateSync);

    const row = {name, summary: o.summary, watch: o.watch, how: o.how, keys: o.keys, phases: [], data: o.reads,
      pace: o.pace, added: true};
    const programs = old ? registry.programs.map((p) => (p.name === name ? row : p)) : [...registry.programs, row];
    const text = JSON.stringify({...registry, programs}, null, 1) + '\n';

    // Made beside their places, then renamed over them: the modules and the preview first,
    // the row that names them after, the worker last.
    const put = [[path.join(site, `${name}.wasm`), fs.readFileSync(wasm)], [path.join(site, `${name}.js`), js]];
    // Its counted build goes with it; one left from an earlier build of it without one goes.
    const counted = [`${name}-counted.js`, `${name}-counted.wasm`];
    const countedHere = counted.map((f) => path.join(path.dirname(o.module), f));
    const stale = [];
    if (countedHere.every((f) => fs.statSync(f, {throwIfNoEntry: false})?.isFile())) {
      counted.forEach((f, i) => put.push([path.join(site, f), fs.readFileSync(countedHere[i])]));
    } else if (old) {
      stale.push(...counted.map((f) => path.join(site, f)));
    }
    put.push([path.join(site, 'previews', `${name}.png`), png], [registryFile, text]);
    fs.mkdirSync(path.join(site, 'previews'), {recursive: true});
    for (const [file, bytes] of put) fs.writeFileSync(`${file}.adding`, bytes);
    for (const [file] of put) fs.renameSync(`${file}.adding`, file);
    for (const file of stale) fs.rmSync(file, {force: true});
    const worker = path.join(site, 'sw.js');
    if (fs.existsSync(worker)) {
      const files = siteFiles(site).filter((f) => f !== 'sw.js');
      fs.writeFileSync(`${worker}.adding`, workerFor(fs.readFileSync(worker, 'utf8'), files));
      fs.renameSync(`${worker}.adding`, worker);
    }
    return name;
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
}

module.exports = {add, parseArguments, Refusal, NAME};

if (require.main === module) {
  let o;
  try {
    o = parseArguments(process.argv.slice(2));
  } catch (e) {
    console.error(`mode13-site-add: ${e.message}\n${USAGE}`);
    process.exit(2);
  }
  add(o).then((name) => console.log(`added ${name} to ${path.resolve(o.site)}: play.html?program=${name}`), (e) => {
    if (!(e instanceof Refusal) && !e.code) throw e;
    console.error(`mode13-site-add: ${e.message}`);
    process.exit(1);
  });
}
