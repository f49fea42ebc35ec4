// The programs' modules under node: the same dumps as the native executables for the
// same keys and clock, and the same messages and statuses for bad input.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {spawn, spawnSync} from 'node:child_process';
import {fileURLToPath} from 'node:url';

import {CASES, CLOCK, dumpDifference, nativeData, nativeDump, runNative, runNode, site, tmp} from './support.mjs';

const standin = path.join(path.dirname(fileURLToPath(import.meta.url)), 'page-standin.cjs');

for (const {name, keys, run} of CASES) {
  test(`${name} under node, ${run} run: the native dump`, () => {
    const out = path.join(tmp, `${name}-${run}.node`);
    const r = runNode(name, ['--headless', '--keys', keys, '--clock', String(CLOCK), '--data', path.join(site, 'data'),
      '--dump', out]);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(dumpDifference(fs.readFileSync(out), nativeDump(name, keys)), null);
  });
}

// A counted run under node (the plain module hands it to NAME-counted.js) records the very
// counts of the native one, row for row.
for (const name of ['shadeline1', 'fullpage', 'dirtyrect', 'twirl']) {
  test(`${name} under node, counted: the native counts`, () => {
    const args = (out) => ['--headless', '--frames', '40', '--clock', String(CLOCK), '--data', nativeData,
      '--record-counts', out];
    const native = runNative(name, args(path.join(tmp, `${name}.native.csv`)));
    assert.equal(native.status, 0, native.stderr);
    const r = runNode(name, args(path.join(tmp, `${name}.node.csv`)));
    assert.equal(r.status, 0, r.stderr);
    const csv = fs.readFileSync(path.join(tmp, `${name}.node.csv`), 'utf8');
    assert.match(csv, /^frame,video_written,video_read,port_writes,port_reads,bios_calls,library_calls\n1,/);
    assert.equal(csv, fs.readFileSync(path.join(tmp, `${name}.native.csv`), 'utf8'));
  });
}

// With a page's hooks the module runs on the page backend, whose yields unwind and rewind
// the program's stack: a function on that path missing from the ASYNCIFY list fails at
// the first one. Paced at 500 frames/s, every frame that is ahead of its deadline yields.
for (const {name, keys} of CASES.filter((c) => c.run === 'short')) {
  test(`${name} with a stand-in page: it yields, and ends on the native dump`, () => {
    const out = path.join(tmp, `${name}-standin.dump`);
    const r = spawnSync(process.execPath, [standin, path.join(site, `${name}.js`), '500', '--keys', keys, '--clock',
      String(CLOCK), '--data', path.join(site, 'data'), '--dump', out], {encoding: 'utf8', cwd: tmp, timeout: 60000});
    assert.equal(r.status, 0, r.stderr);
    const result = JSON.parse(r.stdout);
    assert.equal(result.status, 0, r.stderr);
    // The last draw is the final frame's; any before it came with a yield.
    assert.ok(result.draws >= 2, `no yield: ${r.stdout}`);
    assert.deepEqual(result.unknown, [], 'the module asked the page for what its contract lacks');
    assert.equal(dumpDifference(fs.readFileSync(out), nativeDump(name, keys)), null);
  });
}

// On a page the pace is the page's alone (its fps hook): --fps is refused there, in one line.
test('a module on a page refuses --fps: the page sets the pace', () => {
  const r = spawnSync(process.execPath, [standin, path.join(site, 'pyramid.js'), '70', '--fps', '70', '--keys', '3'],
      {encoding: 'utf8', cwd: tmp, timeout: 60000});
  assert.equal(JSON.parse(r.stdout).status, 2, r.stderr);
  assert.equal(r.stderr, 'pyramid: --fps is not available on the page\n');
});

// A snapshot put back: taken at frame 100 (and another at 200, sharing what did not change),
// put back at 400 with the run's log to follow, into the same instance or a fresh one, the
// run goes on from frame 100 to the native end; told to go to frame 600, it runs 101..599
// unseen and holds 600. (Each is at the first yield from that frame on: a frame that falls
// behind its deadline has none.)
const snapshotStandin = path.join(path.dirname(fileURLToPath(import.meta.url)), 'snapshot-standin.cjs');
test('twirl on a stand-in page goes back to a snapshot and ends on the native dump', () => {
  const log = path.join(tmp, 'snapshot.keys');
  fs.writeFileSync(log, `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\nkey 320 32\nkey 560 32\nkey 632 32\nkey 710 32\nend 710\n`);
  const native = runNative('twirl', ['--headless', '--replay', log, '--data', nativeData, '--dump', path.join(tmp, 'snapshot.native')]);
  assert.equal(native.status, 0, native.stderr);
  for (const [where, stop] of [['same', 0], ['same', 600], ['fresh', 0]]) {
    const what = `${where} instance, stop ${stop}`;
    const out = path.join(tmp, `snapshot-${where}-${stop}.dump`);
    const r = spawnSync(process.execPath, [snapshotStandin, path.join(site, 'twirl.js'), log, where, '100', '200', '400',
      String(stop), '--data', path.join(site, 'data'), '--dump', out], {encoding: 'utf8', cwd: tmp, timeout: 60000});
    assert.equal(r.status, 0, r.stderr);
    const result = JSON.parse(r.stdout);
    assert.equal(result.status, 0, `${what}: ${r.stderr}`);
    assert.equal(result.follow, 0, `${what}: ${r.stderr}`);
    const {snapAt, backAt} = result;
    assert.ok(snapAt >= 100 && snapAt < 200 && backAt >= 400 && backAt < 600, `${what}: ${snapAt}, ${backAt}`);
    // The frames drawn once the snapshot is back (a fresh instance draws its first frame before).
    const after = where === 'same' ? result.drawn.slice(result.drawn.indexOf(backAt) + 1) : result.drawn.slice(1);
    if (stop === 0) {
      assert.ok(after[0] > snapAt && after[0] <= snapAt + 10, `${what}, after going back to ${snapAt}: ${after.slice(0, 5)}`);
    } else {
      assert.equal(after[0], stop, `${what}, after going back: ${after.slice(0, 5)}`);
      assert.deepEqual(result.reached, [stop], what);
    }
    assert.ok(result.bytes[1] - result.bytes[0] < result.bytes[0], `${what}: the second snapshot shares: ${result.bytes}`);
    assert.equal(dumpDifference(fs.readFileSync(out), fs.readFileSync(path.join(tmp, 'snapshot.native'))), null, what);
  }
});

// Going to a frame from a snapshot keeps a replay's bounds, as --at does: a frame past the
// log's end is refused in one line, and the run goes on.
test('twirl on a stand-in page: a snapshot cannot go past its log\'s end', () => {
  const log = path.join(tmp, 'snapshot-past.keys');
  fs.writeFileSync(log, `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\nkey 320 32\nkey 560 32\nkey 632 32\nkey 710 32\nend 710\n`);
  const r = spawnSync(process.execPath, [snapshotStandin, path.join(site, 'twirl.js'), log, 'same', '100', '200', '400', '711',
    '--data', path.join(site, 'data')], {encoding: 'utf8', cwd: tmp, timeout: 60000});
  assert.equal(r.status, 0, r.stderr);
  const result = JSON.parse(r.stdout);
  assert.equal(result.follow, 2);
  assert.equal(r.stderr, 'twirl: frame 711 lies past the end of the run (frame 710)\n');
  assert.deepEqual(result.reached, []);
});

// The module's memory grows as the native heap does: a key log of a million keys is read
// whole before the run starts.
test('under node, a replay of a million keys: the native dump', () => {
  const log = path.join(tmp, 'million.keys');
  const keys = Array.from({length: 1000000}, (_, i) => `key ${i + 1} 32`).join('\n');
  fs.writeFileSync(log, `mode13 keys 1\nprogram flatpoly\nclock 1\n${keys}\nend 1000000\n`);
  const args = (out) => ['--headless', '--replay', log, '--dump', out];
  const native = runNative('flatpoly', args(path.join(tmp, 'million.native')));
  assert.equal(native.status, 0, native.stderr);
  const r = runNode('flatpoly', args(path.join(tmp, 'million.node')));
  assert.equal(r.status, 0, r.stderr);
  assert.equal(dumpDifference(fs.readFileSync(path.join(tmp, 'million.node')),
      fs.readFileSync(path.join(tmp, 'million.native'))), null);
});

// One reader of key logs: clocks past 2^31 (a browser's long has 32 bits), a log's at line
// and --at, and the refusals, the same under node as natively, byte for byte.
test('under node, key logs read as natively: 64-bit clocks, at N, the same refusals', () => {
  const head = (clock) => `mode13 keys 1\nprogram twirl\nclock ${clock}\n`;
  const cases = [
    {what: 'a clock after 2038', text: `${head(2147483648)}key 40 32\nkey 90 32\nend 120\n`},
    {what: 'the largest clock', text: `${head(9007199254740991)}key 40 32\n`},
    {what: 'an at line', text: `${head(CLOCK)}key 40 32\nat 200\n`},
    {what: '--at over the at line', text: `${head(CLOCK)}key 40 32\nat 200\n`, args: ['--at', '77']},
    {what: 'a gap past the bound', text: `${head(CLOCK)}key 5 32\nkey 100006 32\n`},
    {what: '--at past the end', text: `${head(CLOCK)}end 5\n`, args: ['--at', '6']},
    {what: 'a byte-order mark', text: `\ufeff${head(CLOCK)}`},
    {what: 'a right-to-left override in the program\'s name', text: 'mode13 keys 1\nprogram tw\u202eirl\nclock 1\n'},
  ];
  for (const [i, c] of cases.entries()) {
    const log = path.join(tmp, `reader-${i}.keys`);
    fs.writeFileSync(log, c.text);
    const args = (out, data) => ['--headless', '--replay', log, '--data', data, '--dump', out, ...(c.args || [])];
    const nativeOut = path.join(tmp, `reader-${i}.native`), nodeOut = path.join(tmp, `reader-${i}.node`);
    const native = runNative('twirl', args(nativeOut, nativeData));
    const r = runNode('twirl', args(nodeOut, path.join(site, 'data')));
    assert.equal(r.status, native.status, `${c.what}: ${r.stderr}`);
    assert.equal(r.stderr, native.stderr, c.what);
    if (native.status === 0) {
      assert.equal(dumpDifference(fs.readFileSync(nodeOut), fs.readFileSync(nativeOut)), null, c.what);
    } else {
      assert.match(native.stderr, /^twirl: [^\n]+\n$/, c.what);
      assert.doesNotMatch(native.stderr, /\u202e/, c.what);
    }
  }
});

// Named keys in a schedule arrive as natively: palettecycle turns its rings with Down and
// Up (0 and a scan code each) and ends on Escape, with nothing waiting after it.
test('under node, a schedule of named keys: the native dump', () => {
  const keys = '30:Down,60:Up,95:down,130:Escape,end';
  const args = (out) => ['--headless', '--keys', keys, '--dump', out];
  const native = runNative('palettecycle', args(path.join(tmp, 'named.native')));
  assert.equal(native.status, 0, native.stderr);
  const r = runNode('palettecycle', args(path.join(tmp, 'named.node')));
  assert.equal(r.status, 0, r.stderr);
  assert.equal(dumpDifference(fs.readFileSync(path.join(tmp, 'named.node')),
      fs.readFileSync(path.join(tmp, 'named.native'))), null);
  // The turns are taken: the same frames with Spaces end at the first one, on another picture.
  const spaces = runNative('palettecycle', ['--headless', '--keys', '130', '--dump', path.join(tmp, 'named.spaces')]);
  assert.equal(spaces.status, 0, spaces.stderr);
  assert.notEqual(dumpDifference(fs.readFileSync(path.join(tmp, 'named.spaces')),
      fs.readFileSync(path.join(tmp, 'named.native'))), null);
});

// Relative paths are node's working directory's, as for the native executable.
test('under node, --data and --dump relative to the working directory', () => {
  const r = runNode('pyramid', ['--headless', '--keys', '3', '--clock', String(CLOCK), '--data',
    path.relative(tmp, nativeData), '--dump', 'relative.dump']);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(dumpDifference(fs.readFileSync(path.join(tmp, 'relative.dump')), nativeDump('pyramid', '3')), null);
});

// Each mistake gives the native executable's line on stderr and its status.
const MISTAKES = [
  ['a missing data file', 'twirl', ['--headless', '--frames', '5', '--data', '/nonexistent/mode13']],
  ['a missing sprite file', 'fullpage', ['--headless', '--frames', '5', '--data', '/nonexistent/mode13']],
  ['an unknown option', 'flatpoly', ['--bogus']],
  ['keys that do not rise', 'flatpoly', ['--headless', '--keys', '5,3']],
  ['headless without keys', 'flatpoly', ['--headless']],
  ['a dump that cannot be written', 'flatpoly', ['--headless', '--frames', '5', '--dump', '/nonexistent/x.dump']],
];
for (const [what, name, args] of MISTAKES) {
  test(`under node, ${what}: the native message and status`, () => {
    const mine = runNode(name, args);
    const native = runNative(name, args);
    assert.notEqual(native.status, 0);
    assert.equal(mine.stderr, native.stderr);
    assert.equal(mine.status, native.status);
  });
}

// The module reads real numbers with its own decimal reader (the browser's standard library
// has no from_chars for them): paces on either side of the limits, in every way of writing
// them, are taken or refused as natively.
test('under node, paces near the limits: taken or refused as natively', () => {
  const paces = ['1e4', '1e5', '0.5e1', '10000.000001', '9999.9999999', '10000.0000000000000000001', '.99999999',
    '1.0000000000000000000001', '0.99999999999999999999999999', '00001', '-0', '0.000', '1e-400', '1e400', '5.', '.5'];
  for (const fps of paces) {
    const args = ['--headless', '--frames', '2', '--fps', fps];
    const mine = runNode('flatpoly', args);
    const native = runNative('flatpoly', args);
    assert.equal(mine.status, native.status, `--fps ${fps}: ${mine.stderr}`);
    assert.equal(mine.stderr, native.stderr, `--fps ${fps}`);
  }
});

test('under node, no page: a run needs --headless', () => {
  const r = runNode('flatpoly', ['--frames', '5']);
  assert.equal(r.status, 2);
  assert.match(r.stderr, /^flatpoly: .*--headless.*\n$/);
});

test('under node, --bench prints the frames/s line', () => {
  const r = runNode('gouraud', ['--headless', '--frames', '200', '--bench']);
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, /^gouraud: 200 frames, [0-9.]+ s, [0-9.]+ frames\/s\n$/);
});

// The run gives node's event loop a turn now and then, so a stop signal ends it as natively:
// Escape at the next call, the program's own exit, its recordings whole (its key log replays
// natively to its dump), and the status 128 + the signal.
for (const [signal, number] of [['SIGTERM', 15], ['SIGINT', 2], ['SIGHUP', 1]]) {
  test(`under node, one ${signal} stops a run with its recordings whole`, async () => {
    // The run's outputs are open (as hidden .part files) once its handlers are in.
    const dir = fs.mkdtempSync(path.join(tmp, 'stop-'));
    const keys = path.join(dir, 'run.keys'), dump = path.join(dir, 'run.bin');
    const started = () => fs.readdirSync(dir).some((f) => f.endsWith('.part'));
    const child = spawn(process.execPath, [path.join(site, 'twirl.js'), '--headless', '--frames', '100000000',
      '--data', path.join(site, 'data'), '--record-keys', keys, '--dump', dump], {stdio: ['ignore', 'ignore', 'pipe']});
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const ended = new Promise((resolve) => child.on('exit', (code, sig) => resolve({code, sig})));
    const deadline = Date.now() + 20000;
    while (!started() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    assert.ok(started(), 'the run did not start in time');
    child.kill(signal);
    const timer = setTimeout(() => child.kill('SIGKILL'), 20000);
    const {code, sig} = await ended;
    clearTimeout(timer);
    assert.deepEqual({code, sig}, {code: 128 + number, sig: null}, stderr);
    assert.equal(stderr, '');
    const log = fs.readFileSync(keys, 'utf8');
    assert.match(log, /\nkey (\d+) 27\nend \1\n$/);
    const replayed = path.join(dir, 'native.bin');
    const native = runNative('twirl', ['--headless', '--replay', keys, '--data', nativeData, '--dump', replayed]);
    assert.equal(native.status, 0, native.stderr);
    assert.equal(dumpDifference(fs.readFileSync(dump), fs.readFileSync(replayed)), null);
  });
}
