// The compare page as one player of several, in headless Chromium: a Pause pressed inside
// one player pauses all of them at one frame and the page's buttons say so; Back, Step and
// a link act on all; on a phone the players stay side by side.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {open, siteForTests} from './browser.mjs';
import {CLOCK, site} from './support.mjs';

const DEADLINE = 60000;  // ms for any one condition the tests wait for
let browser, base;
siteForTests(site, (s) => ({browser, base} = s));

const NAMES = ['shadeline1', 'shadeline2', 'shadeline3'];

// Every player paused at frame n, and the page's buttons telling it.
async function allPausedAt(page, n) {
  await page.waitForFunction((n) => {
    const frames = window.mode13.frame();
    return !window.mode13.busy() && frames.every((f) => f === n) && window.mode13.runs.every((r) => r.paused()) &&
        document.getElementById('pause').textContent === 'Resume' && !document.getElementById('step').disabled;
  }, n, {timeout: DEADLINE});
}

for (const viewport of [{width: 1280, height: 720}, {width: 390, height: 844}]) {
  test(`${viewport.width} x ${viewport.height}: Pause inside one player pauses all at one frame; Back, Step and a link act on all`, async () => {
    const page = await open(browser.context, `${base}compare.html?programs=${NAMES.join(',')}&clock=${CLOCK}`, viewport);
    let fresh;
    try {
      await page.waitForFunction(() => window.mode13.runs.length === 3 &&
          window.mode13.runs.every((r) => r.frame().number >= 5), null, {timeout: DEADLINE});
      // Side by side: the first two players on one row.
      const boxes = await Promise.all([0, 1].map((i) => page.locator('iframe').nth(i).boundingBox()));
      assert.equal(boxes[0].y, boxes[1].y, 'the players are stacked');
      assert.ok(boxes[1].x > boxes[0].x);

      await page.frameLocator('iframe >> nth=1').locator('#canvas').focus();
      await page.keyboard.press('Pause');
      await page.waitForFunction(() => document.getElementById('pause').textContent === 'Resume' &&
                                     !window.mode13.busy(), null, {timeout: DEADLINE});
      const n = Math.max(...await page.evaluate(() => window.mode13.frame()));
      await allPausedAt(page, n);

      await page.click('#back');
      await allPausedAt(page, n - 1);
      await page.click('#step');
      await allPausedAt(page, n);
      await page.frameLocator('iframe >> nth=2').locator('#canvas').focus();
      await page.keyboard.press('F11');
      await allPausedAt(page, n + 1);

      const link = await page.evaluate(() => window.mode13.link());
      assert.match(link, new RegExp(`/compare\\.html\\?programs=${NAMES.join('%2C')}&clock=${CLOCK}#at=${n + 1}&`));
      fresh = await open(browser.context, link, viewport);
      await fresh.waitForFunction(() => window.mode13.runs.length === 3, null, {timeout: DEADLINE});
      await allPausedAt(fresh, n + 1);

      await page.click('#pause');
      await page.waitForFunction((n) => document.getElementById('pause').textContent === 'Pause' &&
                                     window.mode13.frame().every((f) => f > n + 1), n, {timeout: DEADLINE});
      assert.deepEqual(page.errors, []);
    } finally {
      await page.close();
      await fresh?.close();
    }
  });
}

// Played, the page is one clock: sampled at the page's own draws, every player shows the
// same frame. The players draw in turns of the one event loop, so a draw of the page can
// fall between two of them: a sample may see one player a frame on, never more. Each
// player's could-run trial goes on meanwhile.
for (const viewport of [{width: 1280, height: 720}, {width: 390, height: 844}]) {
  test(`${viewport.width} x ${viewport.height}: playing, the players are in step at every draw and their trials go on`, async () => {
    const page = await open(browser.context, `${base}compare.html?programs=fullpage,dirtyrect&clock=${CLOCK}`, viewport);
    try {
      await page.waitForFunction(() => window.mode13.runs.length === 2 && window.mode13.ticking() &&
          window.mode13.frame().every((f) => f >= 5), null, {timeout: DEADLINE});
      // Each player's next trial, heard on the player; counted, so that the wait has a deadline.
      await page.evaluate(() => {
        window.trialsHeard = [...document.querySelectorAll('iframe')].map(() => 0);
        [...document.querySelectorAll('iframe')].forEach((f, i) =>
          f.contentWindow.mode13.addEventListener('trial', () => window.trialsHeard[i]++));
      });
      const samples = await page.evaluate(() => new Promise((resolve) => {
        const seen = [];
        (function sample() {
          seen.push(window.mode13.frame());
          if (seen.length < 240) requestAnimationFrame(sample);
          else resolve(seen);
        })();
      }));
      for (const frames of samples) assert.ok(Math.max(...frames) - Math.min(...frames) <= 1, `out of step: ${frames}`);
      assert.ok(samples.at(-1)[0] > samples[0][0] + 10, `not playing: ${samples[0]} to ${samples.at(-1)}`);
      assert.ok(await page.evaluate(() => window.mode13.runs.every((r) => !r.paused())));
      await page.waitForFunction(() => window.trialsHeard.every((n) => n > 0), null, {timeout: DEADLINE});
      assert.deepEqual(page.errors, []);
    } finally {
      await page.close();
    }
  });
}

// A player that starts late is brought to the others' frame by running on, its run unbroken,
// so the keys of the URL's schedule still to come reach it: both programs end at key 40.
test('a player that starts behind catches up with its schedule\u2019s keys still to come', async () => {
  const page = await open(browser.context, `${base}compare.html?programs=flatpoly,gouraud&keys=40&clock=${CLOCK}`, {
    first: (page) => page.route('**/gouraud.wasm', (route) => setTimeout(() => route.continue(), 1500)),
  });
  try {
    await page.waitForFunction(() => window.mode13.runs?.length === 2, null, {timeout: DEADLINE});
    await page.waitForFunction(() => window.mode13.runs.every((r) => r.ended()), null, {timeout: DEADLINE});
    const ends = await page.evaluate(() => Promise.all(window.mode13.runs.map((r) => r.finished.then((f) => f.status))));
    assert.deepEqual(ends, [0, 0]);
    assert.deepEqual(await page.evaluate(() => window.mode13.log().map((l) => /\nkey 40 32\n/.test(l))), [true, true]);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});
