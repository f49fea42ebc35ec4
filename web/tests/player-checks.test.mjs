// The player as a visitor meets it, in headless Chromium at a desktop's and a phone's
// viewport: a key pressed after the Pause key in a frame's wait; going back and far forward
// after frame 60,000 of a twirl run in its last phase, and once a run has ended; tick(k); a
// run of the URL's schedule sought past the frames it reached. Every frame is the native
// build's. The times a visitor waits are reported (as diagnostics), never asserted.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {open, shownFrame, siteForTests, timeTo} from './browser.mjs';
import {CLOCK, dumpDifference, nativeFrame, nativeFrameOf, site} from './support.mjs';

const DEADLINE = 60000;  // ms for any one condition the tests wait for
let browser, base;
siteForTests(site, (s) => ({browser, base} = s));

const hook = (page, what, ...args) => page.evaluate(([what, args]) => window.mode13[what](...args), [what, args]);
const VIEWPORTS = [{width: 1280, height: 720}, {width: 390, height: 844}];
const EMPTY = `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\n`;

// Frame number n shown paused, both on the canvas and in the rate line.
async function pausedAt(page, n) {
  await page.waitForFunction((n) => window.mode13.frame().number === n &&
                                 /paused at frame (\d+)$/.exec(document.getElementById('rate').textContent)?.[1] === String(n),
  n, {timeout: DEADLINE});
}

// Frame n shown paused, and it is frame n of twirl's run of log natively.
async function nativeAt(page, log, n, what) {
  await pausedAt(page, n);
  assert.equal(dumpDifference((await shownFrame(page)).dump, nativeFrame('twirl', log, n)), null, what);
}

// Held by the Pause key at N (not by a seek), at a slow pace so that the key comes in the
// middle of frame N's wait: N is the frame shown and held, and Space is the run's at N + 1,
// in the log, in the field Copy link fills, and a seek on passes through it to the native
// frame.
for (const viewport of VIEWPORTS) {
  test(`${viewport.width} x ${viewport.height}: paused by the Pause key in a frame's wait, Space is key N + 1 in the log, the copied link and a seek on`, async () => {
    const page = await open(browser.context, `${base}play.html?program=twirl&clock=${CLOCK}&fps=2`, viewport);
    let fresh;
    try {
      await page.waitForFunction(() => window.mode13.frame().number > 2, null, {timeout: DEADLINE});
      await page.focus('#canvas');
      await page.keyboard.press('Pause');
      const n = Number(/paused at frame (\d+)$/.exec(await page.textContent('#rate'))?.[1]);
      assert.ok(n > 2, `the rate line after Pause: ${await page.textContent('#rate')}`);
      await page.keyboard.press('Space');
      const log = `${EMPTY}key ${n + 1} 32\n`;
      assert.equal(await hook(page, 'log'), log);
      await page.click('#copy-link');
      const copied = await page.inputValue('#link');
      assert.match(copied, new RegExp(`#at=${n}&clock=${CLOCK}&log=${n + 1}$`));
      assert.equal(await hook(page, 'pause'), n, 'the frame held');
      assert.equal(await hook(page, 'seek', n + 100), n + 100);
      assert.equal(await hook(page, 'log'), log);
      const on = await shownFrame(page);
      assert.equal(dumpDifference(on.dump, nativeFrame('twirl', log, n + 100)), null);
      fresh = await open(browser.context, copied, viewport);
      await pausedAt(fresh, n);
      assert.equal(await hook(fresh, 'seek', n + 100), n + 100);
      assert.equal(dumpDifference((await shownFrame(fresh)).dump, on.dump), null, 'the copied link');
    } finally {
      await page.close();
      await fresh?.close();
    }
  });
}

test('after frame 60,000 of twirl in its last phase, Back and seek(1,000) show their native frames', async (t) => {
  // Keys at 1,000, 20,000 and 40,000: the fourth phase from there on.
  const log = `${EMPTY}key 1000 32\nkey 20000 32\nkey 40000 32\n`;
  const page = await open(browser.context, `${base}play.html?program=twirl&clock=${CLOCK}#at=60000&clock=${CLOCK}&log=1000,19000,20000`);
  try {
    const t0 = Date.now();
    await pausedAt(page, 60000);
    t.diagnostic(`the link's first seek to 60,000: ${Date.now() - t0} ms`);
    assert.equal(await hook(page, 'log'), log);
    assert.equal(dumpDifference((await shownFrame(page)).dump, nativeFrame('twirl', log, 60000)), null, 'frame 60000');
    const back = await timeTo(page, 59999, 'back');
    await nativeAt(page, log, 59999, 'Back');
    const to1000 = await timeTo(page, 1000, 'seek');
    await nativeAt(page, EMPTY, 1000, 'seek(1000)');
    const again = await timeTo(page, 60000, 'seek');
    await pausedAt(page, 60000);
    t.diagnostic(`Back from 60,000: ${back.toFixed(1)} ms; seek(1,000) from 59,999: ${to1000.toFixed(1)} ms; ` +
                 `seek(60,000) from 1,000: ${again.toFixed(1)} ms; snapshots ${await hook(page, 'snapshotBytes')} bytes`);
    assert.equal(await hook(page, 'log'), log, 'going back leaves the log alone');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('once twirl has ended, a seek and Back to frames it passed show their native frames', async (t) => {
  // Its fourth key, at 50,000, ends it (a native run to an earlier frame leaves it out).
  const before = `${EMPTY}key 1000 32\nkey 20000 32\nkey 40000 32\n`, log = `${before}key 50000 32\n`;
  const page = await open(browser.context, `${base}play.html?program=twirl&clock=${CLOCK}#at=50000&clock=${CLOCK}&log=1000,19000,20000,10000`);
  try {
    const t0 = Date.now();
    await pausedAt(page, 50000);
    const end = Date.now() - t0;
    assert.equal(await page.textContent('#seek-progress'), '', 'the progress of the link\'s seek, once there');
    await hook(page, 'play');
    await page.waitForFunction(() => window.mode13.ended(), null, {timeout: DEADLINE});
    const seek = await timeTo(page, 45000, 'seek');
    await nativeAt(page, before, 45000, 'seek(45000)');
    const back = await timeTo(page, 44999, 'back');
    await nativeAt(page, before, 44999, 'Back');
    t.diagnostic(`the link's seek to 50,000: ${end} ms; then seek(45,000): ${seek.toFixed(1)} ms; Back: ${back.toFixed(1)} ms`);
    assert.equal(await hook(page, 'log'), `${log}end 50000\n`, 'the ended run\'s log');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// tick(k) (the compare page's clock) lets k frames through and resolves to the last once it
// is drawn, not to a frame drawn on the way (as a refresh comes round).
test('tick(20,000) resolves to the frame 20,000 on, the native one', async () => {
  const page = await open(browser.context, `${base}play.html?program=twirl&clock=${CLOCK}`);
  try {
    await page.waitForFunction(() => window.mode13.frame().number > 5, null, {timeout: DEADLINE});
    const at = await hook(page, 'pause');
    await page.evaluate(() => { window.mode13.tick(20000).then((f) => { window.ticked = f; }); });
    await page.waitForFunction(() => window.ticked !== undefined, null, {timeout: DEADLINE});
    assert.equal(await page.evaluate(() => window.ticked), at + 20000);
    assert.equal(dumpDifference((await shownFrame(page)).dump, nativeFrame('twirl', EMPTY, at + 20000)), null);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// A run of the URL's schedule (keys=): a seek past the frames it has reached replays its log,
// which has none of the schedule's keys still to come; they come from the schedule itself.
test('a run of keys=: a seek past the frames reached still gets the schedule\u2019s keys, and the run ends on them', async () => {
  const KEYS = '320,560,632,710';
  const native = (n) => nativeFrameOf('twirl', ['--keys', KEYS, '--clock', String(CLOCK)], n);
  const page = await open(browser.context, `${base}play.html?program=twirl&keys=${KEYS}&clock=${CLOCK}`);
  try {
    await page.waitForFunction(() => window.mode13.frame().number > 5, null, {timeout: DEADLINE});
    await hook(page, 'pause');
    assert.equal(await hook(page, 'seek', 400), 400);
    assert.equal(dumpDifference((await shownFrame(page)).dump, native(400)), null, 'frame 400, past key 320');
    const head = `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\n`;
    assert.equal(await hook(page, 'log'), `${head}key 320 32\n`, 'the schedule\'s key taken is in the log');
    // Back before it, then on past the next: the log's key, then the schedule's.
    assert.equal(await hook(page, 'seek', 100), 100);
    assert.equal(await hook(page, 'seek', 600), 600);
    assert.equal(await hook(page, 'log'), `${head}key 320 32\nkey 560 32\n`);
    assert.equal(dumpDifference((await shownFrame(page)).dump, native(600)), null, 'frame 600, past key 560');
    await hook(page, 'play');
    assert.equal(await page.evaluate(() => window.mode13.finished.then((f) => f.status)), 0);
    assert.match(await hook(page, 'log'), /\nkey 320 32\nkey 560 32\nkey 632 32\nkey 710 32\nend \d+\n$/);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});
