// The site's static server, run as scripts/web runs it: hostile paths get an answer and
// never take it down, and the command line takes the address to listen on.
import assert from 'node:assert/strict';
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, test} from 'node:test';

const script = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../serve.mjs');
const DEADLINE = 20000;  // ms for the server's first line
const running = [];
let dir;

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
  ['/', 200],
];
test('the server answers every path, and still serves after the bad ones', async () => {
  const line = await start([path.join(dir, 'site'), '--port', '0']);
  const base = line.match(/(http:\S+)\//)[1];
  for (const [where, status] of REQUESTS) {
    const r = await fetch(base + where);
    assert.equal(r.status, status, where);
  }
  const r = await fetch(`${base}/index.html`);
  assert.equal(await r.text(), 'home');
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
});
