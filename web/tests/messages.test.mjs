// The page's messages in headless Chromium: each is the module's line in the visitor's terms,
// the URL's parameter for the host's option and the link for the module's inside path, and
// says each value once. (The data folder's wording: page.test.mjs and study.test.mjs.)
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {finished, open, siteForTests} from './browser.mjs';
import {runNode, site} from './support.mjs';

let browser, base;
siteForTests(site, (s) => ({browser, base} = s));

// The status line the page ends with at url.
async function statusAt(url) {
  const page = await open(browser.context, base + url);
  try {
    const r = await finished(page);
    assert.notEqual(r.status, 0, url);
    return await page.textContent('#status');
  } finally {
    await page.close();
  }
}

const OPTIONS = [
  ['clock', '99999999999999999999'],
  ['frames', '-5'],
];
test('a bad value in the URL is named as the URL has it, once', async () => {
  for (const [option, value] of OPTIONS) {
    const said = runNode('flatpoly', ['--headless', `--${option}`, value]).stderr.trim();
    assert.ok(said.includes(`--${option}`), said);
    const line = await statusAt(`play.html?program=flatpoly&${option}=${encodeURIComponent(value)}`);
    assert.equal(line, said.replace(`--${option} ${value}`, `${option}=${value}`).replace(`--${option}`, `${option}=${value}`)
        .replace(` (got "${value}")`, ''));
    assert.equal(line.split(value).length, 2, `${value} once in: ${line}`);
  }
});

test('a link\'s log that the module refuses is named as the link, not by the module\'s inside path', async () => {
  const line = await statusAt('play.html?program=twirl#clock=1&log=999999999');
  assert.match(line, /^twirl: the link:4: frame 999999999 is more than /);
  assert.ok(!line.includes('/tmp/'), line);
});
