// The page's indexed PNG writer (web/png.js), under node: a frame's PNG holds what the native
// --screenshot's holds, chunk for chunk once inflated: the size and kind, the widened
// palette and every row of indices.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import zlib from 'node:zlib';
import {test} from 'node:test';

import {CLOCK, nativeData, readPng as read, runNative, tmp} from './support.mjs';

const png = createRequire(import.meta.url)('../png.js');

test('a frame\'s PNG is the native screenshot\'s: 320 x 200 indexed, its palette widened, its indices', async () => {
  // twirl's frame after its four phases: a palette of many entries and every index in use.
  const dump = path.join(tmp, 'png-twirl.dump'), shot = path.join(tmp, 'png-twirl.png');
  const r = runNative('twirl', ['--headless', '--keys', '20,40,60,80', '--clock', String(CLOCK), '--data', nativeData,
    '--dump', dump, '--screenshot', shot]);
  assert.equal(r.status, 0, r.stderr);
  const frame = fs.readFileSync(dump);
  const ours = read(Buffer.from(await png.encode(frame.subarray(0, 64000), frame.subarray(64000), zlib.deflateSync)));
  const native = read(fs.readFileSync(shot));
  assert.deepEqual(ours.IHDR, native.IHDR);
  assert.deepEqual(ours.PLTE, native.PLTE);
  // Rows compared by their indices (each writer picks its own filters).
  assert.equal(ours.rows.length, 200 * 321);
  for (let y = 0; y < 200; y++) {
    assert.equal(ours.rows[y * 321], 0, `row ${y}'s filter`);
    assert.ok(ours.rows.subarray(y * 321 + 1, y * 321 + 321).equals(frame.subarray(y * 320, y * 320 + 320)), `row ${y}`);
  }
});
