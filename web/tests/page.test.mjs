// The built site in headless Chromium: every program's dump through window.mode13.finished
// equals the native dump for the same keys and clock, the canvas shows that frame through
// the DAC, a key on the page ends a program, and a missing data file shows its message.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {serve} from '../serve.mjs';
import {launch} from './browser.mjs';
import {CASES, CLOCK, dumpDifference, nativeDump, runNative, site, tmp} from './support.mjs';

const DEADLINE = 60000;  // ms for any one condition the tests wait for
let browser, server, base;
const hidden = new Set();

before(async () => {
  server = await serve(site, {port: 0, hide: hidden});
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// Opens the player with these URL options; the page, and what the page logged as errors.
async function open(query) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(BASE64);
  await page.goto(`${base}play.html?${query}`);
  return {page, errors};
}

// Bytes cross from the page as base64 (a plain array of numbers is slow to pass).
const BASE64 = `window.toBase64 = (bytes) => {
  let s = '';
  for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return btoa(s);
};`;

// The run's {status, dump} (the dump as a Buffer), waiting at most the deadline.
async function finished(page) {
  await page.waitForFunction(() => window.mode13 && window.mode13.finished, null, {timeout: DEADLINE});
  const r = await page.evaluate(async () => {
    const f = await window.mode13.finished;
    return {status: f.status, dump: f.dump ? window.toBase64(f.dump) : null};
  });
  return {status: r.status, dump: r.dump && Buffer.from(r.dump, 'base64')};
}

// The canvas pixels as r, g, b, a bytes.
async function canvasPixels(page) {
  return Buffer.from(await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return window.toBase64(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  }), 'base64');
}

// What the canvas must show for a dump: each pixel's DAC entry widened to 8 bits.
function expectedPixels(dump) {
  const out = Buffer.alloc(320 * 200 * 4);
  const wide = (v) => (v << 2) | (v >> 4);
  for (let i = 0; i < 64000; i++) {
    const e = 64000 + dump[i] * 3;
    out[i * 4] = wide(dump[e]);
    out[i * 4 + 1] = wide(dump[e + 1]);
    out[i * 4 + 2] = wide(dump[e + 2]);
    out[i * 4 + 3] = 255;
  }
  return out;
}

for (const {name, keys, run} of CASES) {
  // Short runs at the default pace, long ones unlimited: the pace never changes a frame.
  const fps = run === 'short' ? '' : '&fps=0';
  test(`${name} in the page, ${run} run: the native dump, shown through the DAC`, async () => {
    const {page, errors} = await open(`program=${name}&keys=${keys}&clock=${CLOCK}${fps}`);
    try {
      const r = await finished(page);
      assert.equal(r.status, 0, await page.textContent('#status'));
      assert.equal(dumpDifference(r.dump, nativeDump(name, keys)), null);
      const shown = await canvasPixels(page);
      assert.ok(shown.equals(expectedPixels(r.dump)), 'the canvas differs from the final frame');
      assert.match(await page.textContent('#status'), new RegExp(`^${name} ended`));
      // The count, brought up to date only now and then while the run goes, shows where it ended.
      const last = await page.evaluate(() => window.mode13.frame().number);
      assert.equal(await page.textContent('#frame-count'), `frame ${last} of ${last}`);
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
}

// keys= takes named keys as --keys does: palettecycle turns its rings with Down and Up and
// ends on Escape, with nothing waiting after it, on the native frame.
test('palettecycle in the page: a schedule of named keys, the native dump', async () => {
  const keys = '30:Down,60:Up,95:down,130:Escape,end';
  const {page, errors} = await open(`program=palettecycle&keys=${keys}&clock=${CLOCK}&fps=0`);
  try {
    const r = await finished(page);
    assert.equal(r.status, 0, await page.textContent('#status'));
    assert.equal(dumpDifference(r.dump, nativeDump('palettecycle', keys)), null);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});

// Asked to count (counts=1, the page's toggle), the player runs the counted module: the
// frame it ends on has the native counted run's last row, shown beside the could-run figure.
// Unasked, it counts nothing.
test('dirtyrect in the page, counted: the native counts of its last frame', async () => {
  const csv = path.join(tmp, 'dirtyrect-page.csv');
  const native = runNative('dirtyrect', ['--headless', '--keys', '40', '--clock', String(CLOCK), '--data',
    path.join(site, 'data'), '--record-counts', csv]);
  assert.equal(native.status, 0, native.stderr);
  const header = fs.readFileSync(csv, 'utf8').trim().split('\n')[0].split(',');
  const last = fs.readFileSync(csv, 'utf8').trim().split('\n').pop().split(',').map(Number);
  const want = Object.fromEntries(header.map((h, i) => [h, last[i]]));
  for (const counted of [true, false]) {
    const {page, errors} = await open(`program=dirtyrect&keys=40&clock=${CLOCK}&fps=0${counted ? '&counts=1' : ''}`);
    try {
      const r = await finished(page);
      assert.equal(r.status, 0, await page.textContent('#status'));
      const got = await page.evaluate(() => window.mode13.counts());
      if (counted) {
        assert.deepEqual(got, want);
        await page.waitForFunction((bytes) => document.getElementById('counts').textContent ===
            `${bytes} bytes to video memory`, want.video_written.toLocaleString('en'), {timeout: DEADLINE});
        assert.equal(await page.isChecked('#counts-on'), true);
      } else {
        assert.equal(got, null);
        assert.equal(await page.textContent('#counts'), '');
      }
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  }
});

// Without scripted keys the program runs until the visitor presses a key or taps.
const PRESSES = [
  ['a key', 'flatpoly', (page) => page.keyboard.press('x')],
  ['Enter', 'gouraud', (page) => page.keyboard.press('Enter')],
  ['a tap on the picture', 'shadeline1', (page) => page.click('#canvas')],
];
for (const [what, name, press] of PRESSES) {
  test(`${name} in the page: ${what} ends it`, async () => {
    const {page} = await open(`program=${name}`);
    try {
      await page.waitForFunction(() => /frames\/s$/.test(document.getElementById('rate').textContent) &&
                                   !/^pace [^·]*$/.test(document.getElementById('rate').textContent),
      null, {timeout: DEADLINE});
      assert.equal(await page.evaluate(() => Promise.race([window.mode13.finished.then(() => 'ended'),
        new Promise((r) => setTimeout(() => r('running'), 50))])), 'running');
      await press(page);
      const r = await finished(page);
      assert.equal(r.status, 0);
      assert.ok(!(await page.isHidden('#rerun')), 'no offer to run it again');
    } finally {
      await page.close();
    }
  });
}

test('twirl in the page: a data file missing from the site is named with its HTTP status', async () => {
  hidden.add('data/tmap.raw');
  const {page} = await open(`program=twirl&keys=5&clock=${CLOCK}`);
  try {
    const r = await finished(page);
    assert.equal(r.status, runNative('twirl', ['--headless', '--keys', '5', '--data', '/nonexistent/data']).status);
    assert.equal(await page.textContent('#status'), 'the site has no file data/tmap.raw (HTTP 404)');
  } finally {
    hidden.delete('data/tmap.raw');
    await page.close();
  }
});

// A parameter the page does not take is refused in one line naming it and those it takes.
for (const query of ['frame=100', 'Frames=3', 'scale=2']) {
  test(`play.html?program=flatpoly&${query} is refused in one line`, async () => {
    const {page} = await open(`program=flatpoly&${query}`);
    try {
      const r = await finished(page);
      assert.equal(r.status, 2);
      assert.equal(await page.textContent('#status'), `play.html has no parameter "${query.split('=')[0]}" ` +
          '(it takes program, keys, frames, clock, fps, bench, counts, embed)');
    } finally {
      await page.close();
    }
  });
}

// What the status says is what the run is doing; the rate is the new run's own.
test('the status: paused at a link\'s frame, running on, ended after N frames; the rate never negative', async () => {
  const {page} = await open(`program=twirl&clock=${CLOCK}#at=300&clock=${CLOCK}&log=`);
  let done;
  try {
    await page.waitForFunction(() => document.getElementById('status').textContent === 'paused at frame 300', null,
        {timeout: DEADLINE});
    await page.evaluate(() => window.mode13.play());
    await page.waitForFunction(() => document.getElementById('status').textContent === 'running twirl' &&
                                   /\d frames\/s$/.test(document.getElementById('rate').textContent), null, {timeout: DEADLINE});
    await page.evaluate(() => window.mode13.seek(10));
    await page.evaluate(() => window.mode13.play());
    // Two rates shown after the seek, each over half a second of the new run.
    for (let i = 0; i < 2; i++) {
      await page.waitForFunction((last) => document.getElementById('rate').textContent !== last,
          await page.textContent('#rate'), {timeout: DEADLINE});
      const rate = /(-?[\d.]+) frames\/s$/.exec(await page.textContent('#rate'));
      assert.ok(!rate || Number(rate[1]) >= 0, await page.textContent('#rate'));
    }
    // A link to a finished run opens ended.
    const log = `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\nkey 5 32\nkey 6 32\nkey 7 32\nkey 8 32\nend 8\n`;
    assert.equal(await page.evaluate((log) => window.mode13.openKeys(log), log), null);
    await finished(page);
    const link = await page.evaluate(() => window.mode13.link());
    assert.match(link, /#at=8&/);
    done = (await open(link.replace(/^.*\?/, ''))).page;
    await finished(done);
    assert.equal(await done.textContent('#status'), 'twirl ended after 8 frames.');
  } finally {
    await page.close();
    await done?.close();
  }
});

// A module file that cannot be loaded is named in the status.
for (const file of ['flatpoly.js', 'flatpoly.wasm']) {
  test(`a missing ${file} is named`, async () => {
    hidden.add(file);
    const {page} = await open('program=flatpoly&keys=5');
    try {
      const r = await finished(page);
      assert.notEqual(r.status, 0);
      assert.equal(await page.textContent('#status'), `cannot load ${file} (is the site built?)`);
    } finally {
      hidden.delete(file);
      await page.close();
    }
  });
}

test('a bad option in the URL gives the native message, naming the URL\'s parameter', async () => {
  const {page} = await open('program=flatpoly&keys=5,3');
  try {
    const r = await finished(page);
    const native = runNative('flatpoly', ['--headless', '--keys', '5,3']);
    assert.equal(r.status, native.status);
    assert.equal(await page.textContent('#status'), native.stderr.trim().replace('--keys', 'keys=5,3'));
    assert.ok(await page.isHidden('#rerun'), 'a mistake in the URL is offered to run again');
  } finally {
    await page.close();
  }
});

test('twirl in the page: the visitor\'s own tmap.raw, as the native build reads it', async () => {
  // The site's texture with every texel moved on by one and the palette turned around.
  const mine = Buffer.from(fs.readFileSync(path.join(site, 'data/tmap.raw')));
  for (let i = 0; i < mine.length; i++) mine[i] = i < 768 ? 63 - (mine[i] & 63) : (mine[i] + 1) & 255;
  const dir = fs.mkdtempSync(path.join(tmp, 'own-'));
  fs.writeFileSync(path.join(dir, 'tmap.raw'), mine);
  const keys = '2,4,6,8';
  const native = path.join(dir, 'native.dump');
  const r0 = runNative('twirl', ['--headless', '--keys', keys, '--clock', String(CLOCK), '--data', dir, '--dump', native]);
  assert.equal(r0.status, 0, r0.stderr);

  const {page} = await open(`program=twirl&keys=${keys}&clock=${CLOCK}`);
  try {
    const first = await finished(page);
    assert.equal(first.status, 0);
    await page.setInputFiles('#file-tmap-raw', {name: 'tmap.raw', mimeType: 'application/octet-stream', buffer: mine});
    await page.waitForFunction(() => window.mode13.runs === 2, null, {timeout: DEADLINE});
    const second = await finished(page);
    assert.equal(second.status, 0);
    assert.equal(dumpDifference(second.dump, fs.readFileSync(native)), null);
    assert.notEqual(dumpDifference(first.dump, second.dump), null);
  } finally {
    await page.close();
  }
});
