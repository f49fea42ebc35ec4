// Keys on the player page, in headless Chromium: a clicked control keeps only the keys that
// work it, so every other key reaches the program or the page's own keys; the slider's
// arrows seek without ever handing the focus to the program; a key pressed while paused
// at frame N is the run's at N + 1 at once (in the log, a link, and a seek past it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';

import {open, shownFrame, siteForTests} from './browser.mjs';
import {CLOCK, dumpDifference, nativeData, nativeFrame, readPng, runNative, site, tmp} from './support.mjs';

const DEADLINE = 60000;  // ms for any one condition the tests wait for
let browser, base;
siteForTests(site, (s) => ({browser, base} = s));

const hook = (page, what, ...args) => page.evaluate(([what, args]) => window.mode13[what](...args), [what, args]);
const paused = (page) => page.evaluate(() => document.getElementById('pause').textContent === 'Resume');

const VIEWPORTS = [{width: 1280, height: 720}, {width: 390, height: 844}];

// After a click on each control, x, F10 and Pause each act (x ends flatpoly, logged). The
// file chooser of Open keys is answered with nothing, Fullscreen is left again, and a click
// on the slider seeks: it is let land first.
const CONTROLS = ['#pause', '#step', '#back', '#slower', '#faster', '#copy-link', '#download-keys', '#goto-go',
  '#tint-on', '#fullscreen', '#screenshot', '#open-keys', '#goto', '#seek-slider', '#counts-on'];
for (const viewport of VIEWPORTS) {
  test(`${viewport.width} x ${viewport.height}: after a click on any control, x, F10 and Pause act`, async () => {
    for (const control of CONTROLS) {
      const page = await open(browser.context, `${base}play.html?program=flatpoly&clock=${CLOCK}`, viewport);
      page.on('filechooser', () => {});
      page.on('download', () => {});
      try {
        await page.waitForFunction(() => window.mode13.frame().number > 5, null, {timeout: DEADLINE});
        const at = (control === '#step' || control === '#back') ? await hook(page, 'pause') : 0;
        const slider = control === '#seek-slider';
        if (slider) {
          // Once it spans some frames, a click on its middle seeks to one of them.
          await page.waitForFunction(() => Number(document.getElementById('seek-slider').max) > 5, null, {timeout: DEADLINE});
          await page.evaluate(() => window.mode13.addEventListener('seeked', () => { window.landed = true; }, {once: true}));
        }
        await page.click(control);
        if (at) {
          await page.waitForFunction((n) => window.mode13.frame().number === n,
              control === '#step' ? at + 1 : at - 1, {timeout: DEADLINE});
        }
        if (slider) await page.waitForFunction(() => window.landed, null, {timeout: DEADLINE});
        if (await page.evaluate(() => document.fullscreenElement)) await page.evaluate(() => document.exitFullscreen());
        const was = await paused(page);
        const pace = await hook(page, 'pace');
        await page.keyboard.press('F10');
        assert.equal(await hook(page, 'pace'), pace * 2, `F10 after ${control}`);
        await page.keyboard.press('Pause');
        await page.waitForFunction((was) => (document.getElementById('pause').textContent === 'Resume') !== was,
            was, {timeout: DEADLINE});
        await hook(page, 'pause');  // held at a frame: a key now is the next frame's
        // A field keeps what is typed in it; x is the program's from the picture.
        if (control === '#goto') {
          const log = await hook(page, 'log');
          await page.keyboard.press('x');
          assert.equal(await hook(page, 'log'), log, 'x typed in the frame field');
          await page.focus('#canvas');
        }
        await page.keyboard.press('x');
        assert.match(await hook(page, 'log'), /\nkey \d+ 120\n$/, `x after ${control}`);
        await hook(page, 'play');
        const end = await page.evaluate(() => window.mode13.finished.then((f) => f.status));
        assert.equal(end, 0, `x ends flatpoly after ${control}`);
        assert.deepEqual(page.errors, [], control);
      } finally {
        await page.close();
      }
    }
  });
}

for (const viewport of VIEWPORTS) {
  test(`${viewport.width} x ${viewport.height}: the slider's arrows go back a frame each, the focus stays on it, and fullpage goes on`, async () => {
    const page = await open(browser.context, `${base}play.html?program=fullpage&clock=${CLOCK}`, viewport);
    try {
      await page.waitForFunction(() => window.mode13.frame().number > 20, null, {timeout: DEADLINE});
      const at = await hook(page, 'pause');
      await page.focus('#seek-slider');
      for (let i = 1; i <= 3; i++) {
        await page.keyboard.press('ArrowLeft');
        await page.waitForFunction((n) => window.mode13.frame().number === n &&
                                       /paused at frame/.test(document.getElementById('rate').textContent),
        at - i, {timeout: DEADLINE});
        assert.equal(await page.evaluate(() => document.activeElement.id), 'seek-slider');
      }
      assert.equal(await hook(page, 'ended'), false);
      assert.doesNotMatch(await page.textContent('#status'), /ended/);
      assert.doesNotMatch(await hook(page, 'log'), /\nkey /);
    } finally {
      await page.close();
    }
  });
}

test('a key pressed while paused at N is at N + 1 at once: in the log, a link, and a seek past it', async () => {
  const page = await open(browser.context, `${base}play.html?program=twirl&clock=${CLOCK}`);
  let fresh;
  try {
    assert.equal(await hook(page, 'seek', 100), 100);
    await page.focus('#canvas');
    await page.keyboard.press('Space');
    const log = `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\nkey 101 32\n`;
    assert.equal(await hook(page, 'log'), log);
    const link = await hook(page, 'link');
    assert.match(link, /#at=100&clock=1000000000&log=101$/);
    assert.equal(await hook(page, 'seek', 200), 200);
    assert.equal(await hook(page, 'log'), log);
    const at200 = await shownFrame(page);
    assert.equal(dumpDifference(at200.dump, nativeFrame('twirl', log, 200)), null);
    assert.notEqual(dumpDifference(at200.dump, nativeFrame('twirl', `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\n`, 200)),
        null, 'the key changes frame 200');
    fresh = await open(browser.context, link);
    await fresh.waitForFunction(() => window.mode13.frame().number === 100, null, {timeout: DEADLINE});
    assert.equal(await hook(fresh, 'seek', 200), 200);
    assert.equal(dumpDifference((await shownFrame(fresh)).dump, at200.dump), null, 'the link');
  } finally {
    await page.close();
    await fresh?.close();
  }
});

// What the page saves: Screenshot the window's indexed PNG of the frame shown (its DAC the
// palette, under the window's names), Download keys while paused a log that keeps that frame.
test('Screenshot saves the frame as the indexed PNG the window saves; Download keys keeps the frame paused at', async () => {
  const page = await open(browser.context, `${base}play.html?program=twirl&clock=${CLOCK}`);
  try {
    assert.equal(await hook(page, 'seek', 300), 300);
    const at300 = await shownFrame(page);
    const saved = [];
    for (let i = 0; i < 2; i++) {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#screenshot')]);
      const file = path.join(tmp, `shot-${i}-${download.suggestedFilename()}`);
      await download.saveAs(file);
      saved.push([download.suggestedFilename(), file]);
    }
    assert.deepEqual(saved.map((s) => s[0]), ['twirl-0001.png', 'twirl-0002.png']);
    const shot = readPng(fs.readFileSync(saved[0][1]));
    assert.equal(shot.IHDR.readUInt32BE(0), 320);
    assert.equal(shot.IHDR.readUInt32BE(4), 200);
    assert.deepEqual([shot.IHDR[8], shot.IHDR[9]], [8, 3], '8-bit indexed');
    const wide = (v) => (v << 2) | (v >> 4);
    assert.ok(shot.PLTE.equals(Buffer.from([...at300.dump.subarray(64000)].map(wide))), 'the palette');
    for (let y = 0; y < 200; y++) {
      assert.ok(shot.rows.subarray(y * 321 + 1, y * 321 + 321).equals(at300.dump.subarray(y * 320, y * 320 + 320)), `row ${y}`);
    }

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-keys')]);
    const keys = path.join(tmp, 'paused.keys');
    await download.saveAs(keys);
    assert.match(fs.readFileSync(keys, 'utf8'), /\nat 300\n$/);
    const dump = `${keys}.dump`;
    const r = runNative('twirl', ['--headless', '--replay', keys, '--data', nativeData, '--dump', dump]);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(dumpDifference(fs.readFileSync(dump), at300.dump), null, 'the log replayed natively');
  } finally {
    await page.close();
  }
});
