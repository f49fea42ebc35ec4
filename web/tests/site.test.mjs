// The site keeps to itself, in headless Chromium: a program's name that is not one of the
// site's makes no request at all for it (least of all one off the site), and every page
// carries a Content-Security-Policy under which the site runs and nothing else loads.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {test} from 'node:test';

import {serve} from '../serve.mjs';
import {finished, open, siteForTests} from './browser.mjs';
import {CLOCK, nativeBin, nativeData, site, tmp} from './support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const DEADLINE = 60000;  // ms for any one condition the tests wait for
let browser, base;
siteForTests(site, (s) => ({browser, base} = s));

// Every violation of the page's policy, in window.violations.
const WATCH = `window.violations = [];
document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.violatedDirective + ' ' + e.blockedURI));`;

// A page at url (relative to the site) with its requests in page.requests and the policy's
// violations watched.
async function visit(url) {
  const requests = [];
  const page = await open(browser.context, base + url, {first: async (p) => {
    p.on('request', (r) => requests.push(r.url()));
    await p.addInitScript(WATCH);
  }});
  page.requests = requests;
  return page;
}

// What the player page itself loads: the files its tags name, and the registry.
const OWN = new Set(['play.html', 'programs.json',
  ...[...fs.readFileSync(path.join(site, 'play.html'), 'utf8').matchAll(/ (?:src|href)="([^"#?]+)"/g)].map((m) => m[1])]);

const NAMES = ['//example.invalid/x', 'https://example.invalid/x', '/x', '../x', 'twirl/../../x', 'x.js?', 'TWIRL',
  'twirl ', 'twirl.js', 'nothere'];
test('a program name that is not one of the site\'s is refused before any request for it', async () => {
  for (const name of NAMES) {
    const page = await visit(`play.html?program=${encodeURIComponent(name)}`);
    try {
      await page.waitForFunction(() => document.getElementById('status').className === 'error', null, {timeout: DEADLINE});
      assert.equal(await page.textContent('#status'), `There is no program called "${name}".`);
      // The page's own files, and nothing named after the program.
      const asked = page.requests.map((u) => (u.startsWith(base) ? u.slice(base.length).replace(/\?.*$/, '') : u));
      assert.deepEqual(asked.filter((u) => !OWN.has(u)), [], name);
      assert.deepEqual(await page.evaluate(() => window.violations), [], name);
    } finally {
      await page.close();
    }
  }
});

test('every page carries the site\'s policy; the site runs under it, and nothing from elsewhere loads', async () => {
  const pages = fs.readdirSync(site, {recursive: true}).filter((f) => f.endsWith('.html'));
  assert.ok(pages.length >= 3, pages.join(' '));
  for (const f of pages) {
    const head = fs.readFileSync(path.join(site, f), 'utf8').split('<body')[0];
    assert.match(head, /<meta charset="utf-8">\n<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'self' 'wasm-unsafe-eval'[^"]*; connect-src 'self';/, f);
  }

  const play = await visit(`play.html?program=twirl&keys=2,4,6,8&clock=${CLOCK}&fps=0`);
  try {
    assert.equal((await finished(play)).status, 0);
    assert.deepEqual(await play.evaluate(() => window.violations), []);
    // Off the site: a fetch, a script, an inline script, a module compiled from bytes of
    // elsewhere are all refused.
    const other = base.replace('127.0.0.1', '127.0.0.2');
    const refused = await play.evaluate(async (other) => {
      const fetched = await fetch(`${other}programs.json`).then(() => 'fetched', () => 'refused');
      const script = await new Promise((resolve) => {
        const s = document.createElement('script');
        s.src = `${other}player/player.js`;
        s.onload = () => resolve('ran');
        s.onerror = () => resolve('refused');
        document.head.appendChild(s);
      });
      window.inline = 'refused';
      const s = document.createElement('script');
      s.textContent = 'window.inline = "ran";';
      document.head.appendChild(s);
      return {fetched, script, inline: window.inline};
    }, other);
    assert.deepEqual(refused, {fetched: 'refused', script: 'refused', inline: 'refused'});
    const violations = await play.evaluate(() => window.violations);
    assert.ok(violations.some((v) => v.startsWith('connect-src')) && violations.some((v) => v.startsWith('script-src')),
        violations.join(', '));
  } finally {
    await play.close();
  }

  const compare = await visit('compare.html?programs=flatpoly,gouraud&keys=40');
  try {
    await compare.waitForFunction(() => window.mode13.runs.length === 2, null, {timeout: DEADLINE});
    const ends = await compare.evaluate(() => Promise.all(window.mode13.runs.map((r) => r.finished.then((f) => f.status))));
    assert.deepEqual(ends, [0, 0]);
    const inner = await compare.evaluate(() => [...document.querySelectorAll('iframe')].map((f) => f.contentWindow.violations));
    assert.deepEqual([await compare.evaluate(() => window.violations), ...inner], [[], [], []]);
  } finally {
    await compare.close();
  }

  const index = await visit('index.html');
  try {
    await index.waitForFunction(() => document.querySelectorAll('#programs img').length > 0, null, {timeout: DEADLINE});
    await index.waitForFunction(() => [...document.querySelectorAll('#programs img')].every((i) => i.complete && i.naturalWidth > 0),
        null, {timeout: DEADLINE});
    assert.deepEqual(await index.evaluate(() => window.violations), []);
  } finally {
    await index.close();
  }
});

test('served without its list of programs, the index says so in one line', async () => {
  const server = await serve(site, {port: 0, hide: new Set(['programs.json'])});
  const index = await open(browser.context, `http://127.0.0.1:${server.address().port}/index.html`);
  try {
    assert.match(await index.textContent('#unlisted', {timeout: DEADLINE}),
        /^The list of programs could not be loaded \(programs\.json answered 404\): reload the page\.$/);
    assert.deepEqual(index.errors, []);
  } finally {
    await index.close();
    server.close();
  }
});

test('opened from disk, the index and the gallery say in one line that the site must be served; the pictures show', async () => {
  const index = await open(browser.context, `file://${site}/index.html`);
  try {
    const line = await index.textContent('#served');
    assert.match(line, /^Opened from disk, [^\n]* the site must be served\. Run scripts\/web [^\n]*$/);
    // Its list, which it cannot fetch, adds nothing to that line: no second line, no error.
    await index.waitForLoadState('networkidle', {timeout: DEADLINE});
    assert.deepEqual(index.errors, []);
    assert.equal(await index.locator('.error').count(), 1);
  } finally {
    await index.close();
  }

  // A gallery of one program, beside the site.
  const bin = fs.mkdtempSync(path.join(tmp, 'bin-'));
  fs.symlinkSync(path.join(nativeBin, 'flatpoly'), path.join(bin, 'flatpoly'));
  const out = path.join(tmp, 'gallery');
  execFileSync(path.join(root, 'scripts/gallery'), [out],
      {env: {...process.env, MODE13_BIN: bin, MODE13_DATA: nativeData, MODE13_SITE_DIR: site}, stdio: 'ignore'});
  const gallery = await open(browser.context, `file://${out}/index.html`);
  try {
    assert.match(await gallery.textContent('#served'), /^Opened from disk, the pictures show, [^\n]*scripts\/web[^\n]*$/);
    assert.ok(await gallery.isVisible('#served'));
    await gallery.waitForFunction(() => {
      const img = document.querySelector('img[src="flatpoly.gif"]');
      return img && img.complete && img.naturalWidth === 320;
    }, null, {timeout: DEADLINE});
  } finally {
    await gallery.close();
  }
});
