// The site's static server, run as scripts/web runs it: hostile paths get an answer and
// never take it down, and the command line takes the address to listen on.
import assert from 'node:assert/strict';
import {execFileSync, spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, test} from 'node:test';

const script = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../serve.mjs');
const DEADLINE = 20000;  // ms for the server's first line
const running = [];
let dir, big;

// Starts the server with args; resolves to the address line it prints.
function start(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [script, ...args], {stdio: ['ignore', 'pipe', 'pipe']});
    running.push(child);
    let out = '', err = '';
    const timer = setTimeout(() => reject(new Error('no line from the server')), DEADLINE);
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(out.split('\n')[0]);
      }
    });
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', (status) => {
      clearTimeout(timer);
      reject(new Error(`the server ended (${status}): ${err}`));
    });
  });
}

before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-serve-'));
  fs.mkdirSync(path.join(dir, 'site'));
  fs.writeFileSync(path.join(dir, 'site', 'index.html'), 'home');
  fs.writeFileSync(path.join(dir, 'secret'), 'outside the site');
  // What a site folder may come to hold: links out of it and into it, special files.
  const site = path.join(dir, 'site');
  fs.symlinkSync('/', path.join(site, 'rootlink'));
  fs.symlinkSync('/dev/zero', path.join(site, 'zero.wasm'));
  fs.symlinkSync(path.join(dir, 'secret'), path.join(site, 'secret.html'));
  fs.symlinkSync('index.html', path.join(site, 'home.html'));
  execFileSync('mkfifo', [path.join(site, 'fifo.html')]);
  fs.mkdirSync(path.join(site, 'data'));
  big = Buffer.alloc(8 << 20);
  for (let i = 0; i < big.length; i += 4096) big[i] = i >> 12;
  fs.writeFileSync(path.join(site, 'data', 'big.raw'), big);
});
after(() => {
  for (const child of running) child.kill();
  fs.rmSync(dir, {recursive: true, force: true});
});

const REQUESTS = [
  ['/%00', 400],
  ['/index.html%00.png', 400],
  ['/%E0%A4%A', 400],          // not UTF-8 once decoded
  ['/%2e%2e/secret', 404],     // outside the site
  ['/missing.js', 404],
  ['/rootlink/etc/passwd', 404],  // through a link to /
  ['/rootlink/proc/self/environ', 404],
  ['/secret.html', 404],       // a link to a file outside
  ['/zero.wasm', 404],         // a link to a device
  ['/fifo.html', 404],         // a FIFO, which no one writes
  ['/fifo.html', 404],
  ['/fifo.html', 404],
  ['/fifo.html', 404],
  ['/fifo.html', 404],
  ['/data', 404],              // a folder
  ['/home.html', 200],         // a link within the site
  ['/', 200],
];
test('the server answers every path, and still serves after the bad ones', async () => {
  const line = await start([path.join(dir, 'site'), '--port', '0']);
  const base = line.match(/(http:\S+)\//)[1];
  for (const [where, status] of REQUESTS) {
    const r = await fetch(base + where, {signal: AbortSignal.timeout(DEADLINE)});
    assert.equal(r.status, status, where);
    if (status === 200) assert.equal(await r.text(), 'home', where);
    else await r.arrayBuffer();
  }
  const r = await fetch(`${base}/index.html`);
  assert.equal(await r.text(), 'home');
  // A file larger than the server's buffer arrives whole.
  const got = Buffer.from(await (await fetch(`${base}/data/big.raw`)).arrayBuffer());
  assert.ok(got.equals(big), `${got.length} bytes`);
});

test('--host chooses the address to listen on; the default is the local one', async () => {
  assert.match(await start([path.join(dir, 'site'), '--port', '0']), /on http:\/\/127\.0\.0\.1:[0-9]+\//);
  const chosen = await start([path.join(dir, 'site'), '--port', '0', '--host', '127.0.0.2']);
  assert.match(chosen, /on http:\/\/127\.0\.0\.2:[0-9]+\//);
  const r = await fetch(chosen.match(/(http:\S+)/)[1]);
  assert.equal(await r.text(), 'home');
});

test('the server refuses a command line it cannot follow', () => {
  for (const args of [['site', '--host'], ['site', '--port', 'x'], ['site', '--port', '70000'], [], ['a', 'b']]) {
    const r = spawnSync(process.execPath, [script, ...args], {encoding: 'utf8', timeout: DEADLINE});
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr, /^usage: /);
  }
  // A folder it cannot serve: one line, no stack.
  const file = path.join(dir, 'site', 'index.html');
  for (const [where, said] of [[path.join(dir, 'missing'), /^serve: there is no folder .*missing\n$/], [file, /^serve: .*index\.html is not a folder\n$/]]) {
    const r = spawnSync(process.execPath, [script, where, '--port', '0'], {encoding: 'utf8', timeout: DEADLINE});
    assert.equal(r.status, 1, where);
    assert.match(r.stderr, said);
  }
});
