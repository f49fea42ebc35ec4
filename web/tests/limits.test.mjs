// The page's bounds in headless Chromium: a link that inflates past its cap, a keys file
// past its size and a log past its count of keys are each refused in one line, at a cost
// no more than the cap, and the run in progress goes on.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {createRequire} from 'node:module';
import {test} from 'node:test';

import {open, siteForTests} from './browser.mjs';
import {packed, runNative, site, tmp} from './support.mjs';

const keylink = createRequire(import.meta.url)('../keylink.js');
const DEADLINE = 60000;  // ms for any one condition the tests wait for
let browser, base;
siteForTests(site, (s) => ({browser, base} = s));

// The largest peak resident size of the browser's renderers (VmHWM), in bytes.
async function rendererPeak() {
  const cdp = await browser.context.browser().newBrowserCDPSession();
  const {processInfo} = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  const peaks = processInfo.filter((p) => p.type === 'renderer')
      .map((p) => Number(/VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${p.id}/status`, 'utf8'))[1]) * 1024);
  assert.ok(peaks.length > 0, 'no renderer found');
  return Math.max(...peaks);
}

// Resolves once the frame shown is past the one shown now.
async function goesOn(page) {
  const now = await page.evaluate(() => window.mode13.frame().number);
  await page.waitForFunction((now) => window.mode13.frame().number > now, now, {timeout: DEADLINE});
}

test('a link that inflates past its cap is refused in one line, at no more than the cost of the cap', async () => {
  // About a gigabyte of keys once inflated; a megabyte in the link.
  const bomb = await packed('clock=1&log=', '1,', 1 << 29);

  const page = await open(browser.context, `${base}play.html?program=flatpoly`);
  try {
    await page.waitForFunction(() => window.mode13.frame().number > 0, null, {timeout: DEADLINE});
    const before = await rendererPeak();
    await page.goto(`${base}play.html?program=flatpoly&fps=70#z=${bomb}`);
    await page.waitForFunction(() => document.getElementById('status').className === 'error', null, {timeout: DEADLINE});
    assert.equal(await page.textContent('#status'),
        `the link's keys inflate to more than ${keylink.MAX_LINK_BYTES} bytes, the most a link may hold`);
    // The link's text, its bytes, the cap's worth of inflated text and one piece beyond.
    const grown = await rendererPeak() - before;
    assert.ok(grown < 8 * keylink.MAX_LINK_BYTES, `the tab's peak grew by ${grown} bytes`);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('a keys file past its size, or a log past its keys, is refused in one line; the run goes on', async () => {
  const page = await open(browser.context, `${base}play.html?program=flatpoly`);
  try {
    await page.waitForFunction(() => window.mode13.frame().number > 0, null, {timeout: DEADLINE});
    // Dropped on the picture: refused by its size, never read.
    await page.evaluate((size) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(size)], 'huge.keys'));
      document.getElementById('screen').dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true}));
    }, keylink.MAX_FILE_BYTES + 1);
    assert.equal(await page.textContent('#status'), keylink.checkFile('huge.keys', keylink.MAX_FILE_BYTES + 1));
    await goesOn(page);

    const many = `mode13 keys 1\nprogram flatpoly\nclock 1\n${'key 1 32\n'.repeat(keylink.MAX_KEYS + 1)}`;
    const refusal = await page.evaluate((text) => window.mode13.openKeys(text, 'many.keys'), many);
    assert.equal(refusal, `the keys file many.keys holds more than ${keylink.MAX_KEYS} keys, the most a log may hold`);
    assert.equal(await page.textContent('#status'), refusal);
    assert.equal(await page.evaluate(() => window.mode13.runs), 1);
    await goesOn(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('a keys file is read as the native reader reads it: a byte-order mark is refused in its line', async () => {
  const text = '\ufeffmode13 keys 1\nprogram flatpoly\nclock 1\nkey 5 32\nend 5\n';
  const file = path.join(tmp, 'marked.keys');
  fs.writeFileSync(file, text);
  const native = runNative('flatpoly', ['--headless', '--replay', file]);
  assert.equal(native.status, 2);
  const page = await open(browser.context, `${base}play.html?program=flatpoly`);
  try {
    await page.waitForFunction(() => window.mode13.frame().number > 0, null, {timeout: DEADLINE});
    await page.setInputFiles('#open-keys-file', {name: 'marked.keys', mimeType: 'text/plain', buffer: Buffer.from(text)});
    const line = native.stderr.trim().replace(`${tmp}/`, '');
    await page.waitForFunction((line) => document.getElementById('status').textContent === line, line, {timeout: DEADLINE});
    await goesOn(page);
  } finally {
    await page.close();
  }
});
