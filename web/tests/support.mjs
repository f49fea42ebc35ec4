// What the web tests share: where the builds are, the native runs to compare with, and
// the cases (keys and clock) each program is run with.
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = path.resolve(process.env.MODE13_SITE || path.join(root, 'build-web/site'));
export const nativeBin = path.resolve(process.env.MODE13_NATIVE_BIN || path.join(root, 'build/bin'));
export const nativeData = path.resolve(process.env.MODE13_NATIVE_DATA || path.join(root, 'build/data'));
export const CLOCK = 1000000000;

// The programs, one row each in the registry.
export const registry = JSON.parse(fs.readFileSync(path.join(root, 'programs/registry.json'), 'utf8'));

// Each program at a short run and a longer one, with the keys of its row's "test_keys" (the
// keys end it: twirl takes one per effect).
export const CASES = registry.programs.flatMap(({name, test_keys: keys}) =>
  [{name, keys: keys.short, run: 'short'}, {name, keys: keys.long, run: 'long'}]);

export const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-web-'));

// The native executable's dump for these keys and clock (64768 bytes).
export function nativeDump(name, keys) {
  const out = path.join(tmp, `${name}-${keys.replace(/,/g, '_')}.native`);
  if (!fs.existsSync(out)) {
    execFileSync(path.join(nativeBin, name),
        ['--headless', '--keys', keys, '--clock', String(CLOCK), '--data', nativeData, '--dump', out]);
  }
  return fs.readFileSync(out);
}

// Runs a native program; {status, stderr, stdout}.
export function runNative(name, args) {
  const r = spawnSync(path.join(nativeBin, name), args, {encoding: 'utf8'});
  return {status: r.status, stdout: r.stdout, stderr: r.stderr};
}

// Frame n of a native headless run with these options (the data, and the first record of
// the run recorded every n frames), as a dump lays it out.
let frames = 0;
export function nativeFrameOf(name, args, n) {
  const raw = path.join(tmp, `frame-${name}-${++frames}.raw`);
  const r = runNative(name, ['--headless', ...args, '--data', nativeData, '--record-raw', raw, '--every', String(n)]);
  assert.equal(r.status, 0, r.stderr);
  return fs.readFileSync(raw).subarray(0, 64768);
}

// Frame n of a key log's run in the native build: the log ending after frame n (so that
// nothing ends the run before it).
export function nativeFrame(name, log, n) {
  const file = path.join(tmp, `frame-${name}-${++frames}.keys`);
  fs.writeFileSync(file, `${log}end ${n}\n`);
  return nativeFrameOf(name, ['--replay', file], n);
}

// Runs a program's module under node with the host options; {status, stderr, stdout}.
export function runNode(name, args, options = {}) {
  const r = spawnSync(process.execPath, [path.join(site, `${name}.js`), ...args],
      {encoding: 'utf8', cwd: options.cwd || tmp});
  return {status: r.status, stdout: r.stdout, stderr: r.stderr};
}

// The first differing byte of two dumps, described, or null when equal.
export function dumpDifference(a, b) {
  if (!a || !b) return `missing dump (${a ? a.length : a} / ${b ? b.length : b})`;
  if (a.length !== b.length) return `length ${a.length} against ${b.length}`;
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) {
      return i < 64000 ? `pixel (${i % 320}, ${Math.floor(i / 320)}): ${a[i]} against ${b[i]}`
                       : `DAC byte ${i - 64000}: ${a[i]} against ${b[i]}`;
    }
  }
  return null;
}

// The raw deflate of head and then count repeats of piece, in base64url as a link's z= holds
// it; made a megabyte at a time, so that a bomb of a gigabyte costs its compressed size.
export async function packed(head, piece, count) {
  const deflate = zlib.createDeflateRaw({level: 9});
  const chunks = [];
  deflate.on('data', (c) => chunks.push(c));
  deflate.write(head);
  const block = Buffer.from(piece.repeat(Math.floor((1 << 20) / piece.length)));
  for (let written = 0; written < count * piece.length; written += block.length) deflate.write(block);
  await new Promise((resolve) => deflate.end(resolve));
  return Buffer.concat(chunks).toString('base64url');
}

// {IHDR, PLTE, rows (IDAT inflated)} of a PNG, each chunk checked against its CRC.
export function readPng(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
  const chunks = {IDAT: []};
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('ascii', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    assert.equal(bytes.readUInt32BE(at + 8 + length), zlib.crc32(bytes.subarray(at + 4, at + 8 + length)), type);
    if (type === 'IDAT') chunks.IDAT.push(data);
    else chunks[type] = Buffer.from(data);
    at += 12 + length;
  }
  assert.ok(chunks.IEND, 'no IEND');
  return {IHDR: chunks.IHDR, PLTE: chunks.PLTE, rows: zlib.inflateSync(Buffer.concat(chunks.IDAT))};
}
