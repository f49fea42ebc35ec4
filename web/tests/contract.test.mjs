// The page and the module meet at one list of hooks (web/page-contract.js). The module's
// side (host/web/page.cpp) calls exactly those; a page's object has exactly those
// (pageHooks refuses any other); the speed steps the page gets are the hosts'.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {site} from './support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(import.meta.url);
const contract = require('../page-contract.js');

// The names the module's JavaScript reads of Module.page (directly, or through a local
// named page).
function moduleSide() {
  // The code alone: no comments, no #include "page.h".
  const text = fs.readFileSync(path.join(root, 'host/web/page.cpp'), 'utf8')
      .replace(/\/\/.*$/gm, '').replace(/^#.*$/gm, '');
  const names = new Set();
  for (const m of text.matchAll(/(?:Module\['page'\]|\bpage)\.([A-Za-z_]\w*)/g)) names.add(m[1]);
  return names;
}

test('the module calls every hook of the contract, and no other', () => {
  const used = moduleSide();
  const listed = new Set(contract.names);
  assert.deepEqual([...used].filter((n) => !listed.has(n)), [], 'called by host/web/page.cpp, not in the contract');
  assert.deepEqual(contract.names.filter((n) => !used.has(n)), [], 'in the contract, never called by the module');
});

test('the module puts on Module exactly what the contract offers', () => {
  const files = ['web/files.js', 'web/snapshot.js', ...fs.readdirSync(path.join(root, 'host/web'))
      .filter((f) => f.endsWith('.cpp')).map((f) => `host/web/${f}`)];
  const set = new Set();
  for (const f of files) {
    const text = fs.readFileSync(path.join(root, f), 'utf8').replace(/\/\/.*$/gm, '');
    for (const m of text.matchAll(/Module\['(\w+)'\]\s*=[^=]/g)) set.add(m[1]);
  }
  const offered = new Set([...Object.keys(contract.module), ...contract.internal]);
  assert.deepEqual([...set].filter((n) => !offered.has(n)), [], 'put on Module, not in the contract');
  assert.deepEqual([...offered].filter((n) => !set.has(n)), [], 'in the contract, never put on Module');
});

test('a page object has exactly the contract\u2019s hooks', () => {
  const full = Object.fromEntries(contract.names.map((n) => [n, () => 0]));
  const page = contract.pageHooks(full);
  assert.deepEqual(Object.keys(page).sort(), [...contract.names].sort());
  const {takeStep, ...lacking} = full;
  assert.throws(() => contract.pageHooks(lacking), /^Error: page hooks: missing takeStep$/);
  assert.throws(() => contract.pageHooks({...full, steps: () => 0}), /not in the contract: steps$/);
  assert.throws(() => contract.pageHooks({...full, fps: 70}), /missing fps; not in the contract: fps$|missing fps$/);
});

test('the page\u2019s speed steps are the hosts\u2019', () => {
  const steps = require(path.join(site, 'pace-steps.js'));
  const rows = fs.readFileSync(path.join(root, 'tests/support/pace-steps.txt'), 'utf8').split('\n')
      .filter((l) => l && !l.startsWith('#')).map((l) => l.split(/\s+/).map(Number));
  assert.ok(rows.length > 0);
  for (const [from, slower, faster] of rows) {
    assert.equal(steps.slower(from), slower, `slower from ${from}`);
    assert.equal(steps.faster(from), faster, `faster from ${from}`);
  }
  for (const [fps, valid] of [[0, true], [1, true], [10000, true], [0.5, false], [10001, false], [-1, false], [NaN, false]]) {
    assert.equal(steps.valid(fps), valid, `valid(${fps})`);
  }
});
