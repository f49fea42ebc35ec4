// How the player loads a program: each file once, the module's code compiled from the
// page's own early download.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {siteForTests} from './browser.mjs';
import {CLOCK, site} from './support.mjs';

const DEADLINE = 60000;  // ms for any one condition the tests wait for
let browser, base;
siteForTests(site, (s) => ({browser, base} = s));

test('the player fetches each of a program\'s files once, and runs it', async () => {
  const page = await browser.context.newPage();
  const fetched = [];
  page.on('request', (r) => fetched.push(new URL(r.url()).pathname));
  try {
    await page.goto(`${base}play.html?program=twirl&keys=2,4,6,8&clock=${CLOCK}`);
    await page.waitForFunction(() => window.mode13 && window.mode13.finished, null, {timeout: DEADLINE});
    assert.equal(await page.evaluate(async () => (await window.mode13.finished).status), 0);
    for (const f of ['/twirl.js', '/twirl.wasm', '/data/tmap.raw'])
      assert.equal(fetched.filter((p) => p === f).length, 1, `${f} in ${fetched.join(' ')}`);
    assert.ok(await page.evaluate(() => window.mode13.firstFrameAt > 0), 'no first frame time');
  } finally {
    await page.close();
  }
});
