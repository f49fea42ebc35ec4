// Debian's chromium, headless, driven by playwright-core (no browser download).
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {after, before} from 'node:test';

import {chromium} from 'playwright-core';

import {serve} from '../serve.mjs';

// The chromium binary: $CHROMIUM, else the one on PATH (Debian's /usr/bin/chromium is a
// wrapper script; the binary beside its libraries is taken when it is there).
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  if (fs.existsSync('/usr/lib/chromium/chromium')) return '/usr/lib/chromium/chromium';
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium found (scripts/setup web installs it, or set CHROMIUM)');
}

// A headless browser with a fresh profile (its directory: profile); close() removes the
// profile. The site's service worker is blocked unless serviceWorkers is 'allow': a test
// that changes what the server answers must not be answered from the worker's cache.
export async function launch({serviceWorkers = 'block'} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    serviceWorkers,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return {
    context,
    profile,
    async close() {
      await context.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// The site served on a free port of localhost and a headless browser, for the tests of one
// file: registers node:test's before and after, and hands ready({browser, base, server})
// to the file once they are up. options: serve()'s (hide) and launch()'s.
export function siteForTests(dir, ready, {hide, serviceWorkers} = {}) {
  let browser, server;
  before(async () => {
    server = await serve(dir, {port: 0, hide});
    browser = await launch({serviceWorkers});
    ready({browser, server, base: `http://127.0.0.1:${server.address().port}/`});
  });
  after(async () => {
    await browser?.close();
    server?.close();
  });
}

// What page tests share: bytes cross from the page as base64 (a plain array of numbers is
// slow to pass), installed in every page opened with open().
const BASE64 = `window.toBase64 = (bytes) => {
  let s = '';
  for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return btoa(s);
};`;

// A new page of the context at url, with the errors it raises in page.errors; first(page)
// runs before it goes there (to route its requests, say).
export async function open(context, url, {width = 1280, height = 720, first = null} = {}) {
  const page = await context.newPage();
  await page.setViewportSize({width, height});
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.addInitScript(BASE64);
  if (first) await first(page);
  await page.goto(url);
  return page;
}

// The run's {status, dump} (the dump as a Buffer) once window.mode13.finished resolves,
// waiting at most timeout ms.
export async function finished(page, {timeout = 60000} = {}) {
  await page.waitForFunction(() => window.mode13 && window.mode13.finished, null, {timeout});
  const r = await page.evaluate(async () => {
    const f = await window.mode13.finished;
    return {status: f.status, dump: f.dump ? window.toBase64(f.dump) : null};
  });
  return {status: r.status, dump: r.dump && Buffer.from(r.dump, 'base64')};
}

// The frame on the player's canvas: {number, dump (a Buffer)}.
export async function shownFrame(page) {
  const f = await page.evaluate(() => {
    const f = window.mode13.frame();
    return {number: f.number, dump: window.toBase64(f.dump)};
  });
  return {number: f.number, dump: Buffer.from(f.dump, 'base64')};
}

// ms from now until the canvas shows frame n, after a click on Back (act 'back') or a seek
// to n (any other act), both started in the page.
export async function timeTo(page, n, act) {
  return page.evaluate(async ([n, act]) => {
    const t0 = performance.now();
    const shown = new Promise((resolve) => {
      const on = (e) => {
        if (e.detail.number !== n) return;
        window.mode13.removeEventListener('frame', on);
        resolve(performance.now() - t0);
      };
      window.mode13.addEventListener('frame', on);
    });
    if (act === 'back') document.getElementById('back').click();
    else window.mode13.seek(n);
    return shown;
  }, [n, act]);
}
