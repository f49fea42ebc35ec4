// The page's replays in headless Chromium: keys pressed on the page at chosen frames, the
// link to a frame opened in a fresh page, the keys file replayed natively, a native log
// played on the page, going to a frame and back, a long seek cancelled, and a log of
// another program refused. Every frame is compared with the native build's.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {finished, siteForTests} from './browser.mjs';
import {CLOCK, dumpDifference, nativeData, nativeFrame, runNative, runNode, site, tmp} from './support.mjs';

const DEADLINE = 60000;  // ms for any one condition the tests wait for
let browser, base;
siteForTests(site, (s) => ({browser, base} = s));

const BASE64 = `window.toBase64 = (bytes) => {
  let s = '';
  for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return btoa(s);
};`;

// A page at url (relative to the site, or a whole link), with the errors it raised.
async function open(url) {
  const page = await browser.context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.addInitScript(BASE64);
  await page.goto(url.startsWith('http') ? url : base + url);
  await page.waitForFunction(() => !!(window.mode13 && window.mode13.finished), null, {timeout: DEADLINE});
  return page;
}

// The frame on the canvas: {number, dump (a Buffer)}.
async function shown(page) {
  const f = await page.evaluate(() => {
    const f = window.mode13.frame();
    return {number: f.number, dump: window.toBase64(f.dump)};
  });
  return {number: f.number, dump: Buffer.from(f.dump, 'base64')};
}

const hook = (page, what, ...args) => page.evaluate(([what, args]) => window.mode13[what](...args), [what, args]);

// Frame number shown paused on the page, within the deadline.
async function pausedAt(page, n) {
  await page.waitForFunction((n) => window.mode13.frame().number === n &&
                                 /paused at frame (\d+)$/.exec(document.getElementById('rate').textContent)?.[1] === String(n),
  n, {timeout: DEADLINE});
}

// A key (codes) that becomes waiting at frame n: go to n - 1, press it, step.
async function pressAt(page, n, codes) {
  assert.equal(await hook(page, 'seek', n - 1), n - 1);
  await hook(page, 'press', codes);
  await page.click('#step');
  await page.waitForFunction((n) => window.mode13.frame().number === n, n, {timeout: DEADLINE});
}

let files = 0;
function write(text, name = `log-${++files}.keys`) {
  const file = path.join(tmp, name);
  fs.writeFileSync(file, text);
  return file;
}

// The end dump of a key log replayed by the native build (or by the module under node).
function replayed(name, file, run = runNative) {
  const out = `${file}.${run === runNative ? 'native' : 'node'}.dump`;
  const r = run(name, ['--headless', '--replay', file, '--data', run === runNative ? nativeData : path.join(site, 'data'),
    '--dump', out]);
  assert.equal(r.status, 0, r.stderr);
  return fs.readFileSync(out);
}

test('twirl: keys pressed at chosen frames, its link in a fresh page, its keys file natively', async () => {
  const page = await open(`play.html?program=twirl&clock=${CLOCK}`);
  let fresh;
  try {
    await pressAt(page, 20, [32]);
    await pressAt(page, 45, [0, 59]);
    const at45 = await shown(page);
    assert.equal(await hook(page, 'seek', 52), 52);
    const at52 = await shown(page);
    const log = await hook(page, 'log');
    assert.equal(log, `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\nkey 20 32\nkey 45 0 59\n`);
    const link = await hook(page, 'link');
    assert.match(link, /#at=52&clock=1000000000&log=20,25\.0\.59$/);

    fresh = await open(link);
    await pausedAt(fresh, 52);
    assert.equal(dumpDifference((await shown(fresh)).dump, at52.dump), null, 'the fresh page');
    assert.equal(await hook(fresh, 'log'), log);
    assert.equal(dumpDifference(nativeFrame('twirl', log, 52), at52.dump), null, 'the native build');

    // Back before a key and on: the run goes on as it went, the key at 45 included.
    assert.equal(await hook(page, 'seek', 44), 44);
    await page.click('#step');
    await pausedAt(page, 45);
    assert.equal(dumpDifference((await shown(page)).dump, at45.dump), null, 'frame 45 again');
    assert.equal(await hook(page, 'log'), log);
    // A key pressed after going back is a new branch: the key at 45 is gone from the log.
    await pressAt(page, 31, [32]);
    await hook(page, 'play');
    await page.waitForFunction(() => window.mode13.frame().number > 46, null, {timeout: DEADLINE});
    await hook(page, 'pause');
    assert.equal(await hook(page, 'log'), `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\nkey 20 32\nkey 31 32\n`);
    await pressAt(page, 40, [13]);
    await pressAt(page, 50, [32]);  // the fourth phase's key ends the run
    await hook(page, 'play');
    const end = await finished(page);
    assert.equal(end.status, 0);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-keys')]);
    assert.equal(download.suggestedFilename(), 'twirl.keys');
    const file = path.join(tmp, 'twirl.keys');
    await download.saveAs(file);
    assert.match(fs.readFileSync(file, 'utf8'), /\nkey 20 32\nkey 31 32\nkey 40 13\nkey 50 32\nend 50\n$/);
    assert.equal(dumpDifference(replayed('twirl', file), end.dump), null);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
    await fresh?.close();
  }
});

test('a log recorded natively plays on the page to the native frames, the same bytes logged', async () => {
  const keys = path.join(tmp, 'native.keys');
  const dump = path.join(tmp, 'native.dump');
  const r = runNative('twirl', ['--headless', '--keys', '30,50,70,90', '--clock', String(CLOCK), '--data', nativeData,
    '--record-keys', keys, '--dump', dump]);
  assert.equal(r.status, 0, r.stderr);
  const text = fs.readFileSync(keys, 'utf8');
  assert.equal(dumpDifference(replayed('twirl', keys, runNode), fs.readFileSync(dump)), null, 'under node');

  const page = await open('play.html?program=twirl&fps=0');
  try {
    assert.equal(await hook(page, 'openKeys', text, 'native.keys'), null);
    const end = await finished(page);
    assert.equal(end.status, 0);
    assert.equal(dumpDifference(end.dump, fs.readFileSync(dump)), null);
    assert.equal(await hook(page, 'log'), text);
  } finally {
    await page.close();
  }
  // The same file through the Open keys button and dropped on the picture.
  const ways = [
    ['Open keys', (p) => p.setInputFiles('#open-keys-file', {name: 'native.keys', mimeType: 'text/plain',
      buffer: Buffer.from(text)})],
    ['a drop on the picture', (p) => p.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], 'native.keys'));
      document.getElementById('screen').dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true}));
    }, text)],
  ];
  for (const [how, open_] of ways) {
    const other = await open('play.html?program=twirl&fps=0');
    try {
      await open_(other);
      await other.waitForFunction(() => window.mode13.runs === 2, null, {timeout: DEADLINE});
      const end = await finished(other);
      assert.equal(dumpDifference(end.dump, fs.readFileSync(dump)), null, how);
    } finally {
      await other.close();
    }
  }
});

test('flatpoly: going to frame N is a fresh run stopped at N, and back from N + 1 is N', async () => {
  const page = await open('play.html?program=flatpoly');
  try {
    await hook(page, 'pause');
    const log = await hook(page, 'log');
    await page.evaluate(() => {
      window.drawn = [];
      window.mode13.addEventListener('frame', (e) => window.drawn.push(e.detail.number));
    });
    assert.equal(await hook(page, 'seek', 40), 40);
    await pausedAt(page, 40);
    const drawn = await page.evaluate(() => window.drawn);
    assert.ok(drawn.length > 0 && drawn.every((n) => n === 40), `the frames before 40 are not drawn: ${drawn}`);
    const at40 = await shown(page);
    assert.equal(dumpDifference(at40.dump, nativeFrame('flatpoly', log, 40)), null);
    await page.click('#step');
    await pausedAt(page, 41);
    assert.notEqual(dumpDifference((await shown(page)).dump, at40.dump), null, 'frame 41 is another picture');
    await page.click('#back');
    await pausedAt(page, 40);
    assert.equal(dumpDifference((await shown(page)).dump, at40.dump), null);
    assert.equal(await hook(page, 'log'), log, 'seeking leaves the log alone');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('a long seek shows its progress and can be cancelled: the frame shown stays', async () => {
  // The slowest program, as far as a log without keys may go (100000 frames: a few seconds).
  const page = await open('play.html?program=shadeline1');
  try {
    const at = await hook(page, 'pause');
    const before = await shown(page);
    assert.equal(before.number, at);
    const seeking = page.evaluate(() => window.mode13.seek(100000));
    await page.waitForSelector('#seek-cancel', {state: 'visible', timeout: DEADLINE});
    assert.match(await page.textContent('#seek-progress'), /^going to frame 100000: \d+%$/);
    await page.click('#seek-cancel');
    assert.equal(await seeking, null);
    assert.ok(await page.isHidden('#seek-cancel'));
    const after = await shown(page);
    assert.equal(after.number, at);
    assert.equal(dumpDifference(after.dump, before.dump), null);
    // A seek started while another runs replaces it.
    assert.deepEqual(await page.evaluate((deadline) => Promise.race([
      Promise.all([window.mode13.seek(100000), window.mode13.seek(30)]),
      new Promise((resolve, reject) => setTimeout(() => reject(new Error('a seek did not resolve')), deadline))]),
    DEADLINE), [null, 30]);
    await pausedAt(page, 30);
    await hook(page, 'play');
    await page.waitForFunction(() => window.mode13.frame().number > 30, null, {timeout: DEADLINE});
  } finally {
    await page.close();
  }
});

test('keys pressed while a link goes to its frame are not taken: the frame and the log are the link\'s', async () => {
  // A link taken after going back holds keys past its frame (here at 30005).
  const past = `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\nkey 5 32\n`;
  const page = await open(`play.html?program=twirl#at=20000&clock=${CLOCK}&log=5,30000`);
  try {
    await page.waitForFunction(() => /^going to frame 20000: /.test(document.getElementById('seek-progress').textContent),
        null, {timeout: DEADLINE});
    await hook(page, 'press', [13]);
    await page.click('#canvas');
    await pausedAt(page, 20000);
    assert.equal(await hook(page, 'log'), `${past}key 30005 32\n`);
    assert.equal(dumpDifference((await shown(page)).dump, nativeFrame('twirl', past, 20000)), null);
  } finally {
    await page.close();
  }
});

test('a log of another program is refused in the native line, and the run goes on', async () => {
  const other = `mode13 keys 1\nprogram flatpoly\nclock ${CLOCK}\nkey 5 32\nend 5\n`;
  const file = write(other, 'other.keys');
  const native = runNative('twirl', ['--headless', '--replay', file, '--data', nativeData]);
  const page = await open('play.html?program=twirl');
  try {
    const refusal = await hook(page, 'openKeys', other, 'other.keys');
    assert.equal(native.status, 2);
    assert.equal(refusal, native.stderr.replace(`${tmp}/`, '').replace(/\n$/, ''));
    assert.ok(!refusal.includes('\n'));
    assert.equal(await page.textContent('#status'), refusal);
    const now = (await shown(page)).number;
    await page.waitForFunction((now) => window.mode13.frame().number > now, now, {timeout: DEADLINE});
  } finally {
    await page.close();
  }
});

test('a link of thousands of keys opens in a fresh page at its frame, with its whole log', async () => {
  const lines = Array.from({length: 3000}, (_, i) => `key ${100000 + i} ${i % 2 ? 32 : '0 72'}`);
  const text = `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\n${lines.join('\n')}\n`;
  const page = await open('play.html?program=twirl');
  let fresh;
  try {
    assert.equal(await hook(page, 'openKeys', text, 'long.keys'), null);
    const at = await hook(page, 'pause');
    const first = await shown(page);
    assert.equal(await hook(page, 'log'), text);
    const link = await hook(page, 'link');
    fresh = await open(link);
    await pausedAt(fresh, at);
    assert.equal(await hook(fresh, 'log'), text);
    assert.equal(dumpDifference((await shown(fresh)).dump, first.dump), null);
  } finally {
    await page.close();
    await fresh?.close();
  }
});

test('going back from a snapshot: the native frames at any distance, the same run and its log', async () => {
  // The log's keys up to frame n, which frame n depends on.
  const upTo = (log, n) => log.split('\n').filter((l) => !/^key /.test(l) || Number(l.split(' ')[1]) <= n).join('\n');
  const log = `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\nkey 500 32\nkey 1500 32\nkey 2500 32\n`;
  const page = await open('play.html?program=twirl&fps=0');
  try {
    assert.equal(await hook(page, 'openKeys', log, 'three.keys'), null);
    await page.waitForFunction(() => window.mode13.runs === 2 && window.mode13.frame().number > 3200, null,
        {timeout: DEADLINE});
    const at = await hook(page, 'pause');
    assert.ok(await hook(page, 'snapshotBytes') > 0, 'no snapshot taken');
    for (const n of [at - 1, 1499, 1500, 1501, 260, 2600, 3100]) {
      assert.equal(await hook(page, 'seek', n), n);
      await pausedAt(page, n);
      assert.equal(dumpDifference((await shown(page)).dump, nativeFrame('twirl', upTo(log, n), n)), null, `frame ${n}`);
      assert.equal(await page.evaluate(() => window.mode13.runs), 2, `frame ${n}: the run itself went back`);
      assert.equal(await hook(page, 'log'), log);
    }
    // On from there, and a key of the visitor's after going back is the run's own.
    await hook(page, 'play');
    await page.waitForFunction(() => window.mode13.frame().number > 3150, null, {timeout: DEADLINE});
    assert.equal(await hook(page, 'seek', 1000), 1000);
    await hook(page, 'press', [13]);
    await page.click('#step');
    await pausedAt(page, 1001);
    assert.equal(await hook(page, 'log'), `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\nkey 500 32\nkey 1001 13\n`);
    assert.equal(await hook(page, 'seek', 1200), 1200);
    assert.equal(dumpDifference((await shown(page)).dump, nativeFrame('twirl', await hook(page, 'log'), 1200)), null,
        'a branch after going back');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('a link\'s first long seek can be cancelled: it stops at a frame it passed, shown paused, the native one', async () => {
  const page = await open(`play.html?program=twirl#at=99999&clock=${CLOCK}&log=`);
  try {
    await page.waitForSelector('#seek-cancel', {state: 'visible', timeout: DEADLINE});
    assert.match(await page.textContent('#seek-progress'), /^going to frame 99999: \d+%$/);
    await page.click('#seek-cancel');
    await page.waitForFunction(() => /^paused at frame \d+$/.test(document.getElementById('status').textContent), null,
        {timeout: DEADLINE});
    const at = Number(/\d+$/.exec(await page.textContent('#status'))[0]);
    assert.ok(at > 1 && at < 99999, `stopped at ${at}`);
    assert.equal(dumpDifference((await shown(page)).dump, nativeFrame('twirl', `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\n`, at)),
        null);
    assert.ok(await page.isHidden('#seek-cancel'));
  } finally {
    await page.close();
  }
});

test('a frame further past the last key than a replay waits is refused in one line: a link\'s and a seek\'s', async () => {
  const page = await open(`play.html?program=twirl#at=99999999&clock=${CLOCK}&log=`);
  try {
    await page.waitForFunction(() => /^the link/.test(document.getElementById('status').textContent), null,
        {timeout: DEADLINE});
    assert.equal(await page.textContent('#status'),
        'the link\'s frame (at=99999999) lies more than 100000 frames after the start, longer than a replay waits');
    assert.equal((await finished(page)).status, 2);
  } finally {
    await page.close();
  }
  const other = await open('play.html?program=twirl');
  try {
    await hook(other, 'pause');
    assert.equal(await hook(other, 'seek', 99999999), null);
    assert.equal(await other.textContent('#status'),
        'frame 99999999 lies more than 100000 frames after the start, longer than a replay waits');
    assert.ok(await other.isHidden('#seek-cancel'));
  } finally {
    await other.close();
  }
});
