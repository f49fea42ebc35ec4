// The programs on the page in headless Chromium, for scripts/bench --web (not a test):
//   node web/tests/bench-page.mjs SITE frames NAME KEYS [NAME KEYS...]
//     one line per program: NAME and its frames/s on the page, unpaced (fps=0), read from
//     the program's own --bench line
//   node web/tests/bench-page.mjs SITE first NAME [NAME...]
//     one line per program: NAME and the milliseconds from navigation to its first frame
//     on the canvas, with the browser's cache off (every file fetched afresh), the median
//     of five loads
import fs from 'node:fs';

import {serve} from '../serve.mjs';
import {launch} from './browser.mjs';

const DEADLINE = 300000;  // ms for one run
const [site, mode, ...rest] = process.argv.slice(2);
if (!site || !['frames', 'first'].includes(mode) || rest.length === 0 || (mode === 'frames' && rest.length % 2)) {
  console.error('usage: node bench-page.mjs SITE frames NAME KEYS [NAME KEYS...] | SITE first NAME [NAME...]');
  process.exit(2);
}
// The processor time (in clock ticks) that the browser's processes, every one started with
// this profile, have used so far.
function browserTicks(profile) {
  let ticks = 0;
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(pid)) continue;
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(`--user-data-dir=${profile}`)) continue;
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);  // utime, stime
    } catch { /* the process has ended */ }
  }
  return ticks;
}

// Resolves once the browser has finished starting itself up: its processes went on working
// for about a second after its first page, on the same cores as the program. Quiet is at
// most one tick (10 ms) of their time in a quarter of a second; after 10 s it goes on
// anyway. Where there is no /proc, at once.
async function browserQuiet(profile) {
  if (!fs.existsSync('/proc/self/stat')) return;
  const deadline = Date.now() + 10000;
  let before = browserTicks(profile);
  while (Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    const now = browserTicks(profile);
    if (now - before <= 1) return;
    before = now;
  }
}

const server = await serve(site, {port: 0});
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
try {
  // A first page warms the browser itself up (its other processes start with the first
  // page), and the measures begin once it is done, as in a visitor's browser: a program's
  // figure does not carry the browser's own start.
  const warm = await browser.context.newPage();
  await warm.goto(`${base}index.html`);
  await warm.close();
  await browserQuiet(browser.profile);
  if (mode === 'frames') {
    for (let i = 0; i < rest.length; i += 2) {
      const [name, keys] = [rest[i], rest[i + 1]];
      const page = await browser.context.newPage();
      const line = new Promise((resolve) => page.on('console', (m) => {
        const got = m.text().match(/ ([0-9.]+) frames\/s/);
        if (got) resolve(got[1]);
      }));
      await page.goto(`${base}play.html?program=${name}&keys=${keys}&clock=1000000000&fps=0&bench`);
      await page.waitForFunction(() => window.mode13 && window.mode13.finished, null, {timeout: DEADLINE});
      const status = await page.evaluate(async () => (await window.mode13.finished).status);
      // A program the page does not offer (or a run that fails) has no figure.
      console.log(name, status === 0 ? await line : 'nan');
      await page.close();
    }
  } else {
    // Each program five times, the median.
    for (const name of rest) {
      const times = [];
      for (let i = 0; i < 5; i++) {
        const page = await browser.context.newPage();
        const cdp = await browser.context.newCDPSession(page);
        await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
        await page.goto(`${base}play.html?program=${name}`);
        // A program the page does not offer ends at once, without a frame.
        await page.waitForFunction(() => window.mode13 && (window.mode13.firstFrameAt !== null ||
            window.mode13.runs === 0), null, {timeout: DEADLINE});
        times.push(await page.evaluate(() => window.mode13.firstFrameAt ?? NaN));
        await page.close();
      }
      times.sort((a, b) => a - b);
      console.log(name, times[2].toFixed(1));
    }
  }
} finally {
  await browser.close();
  server.close();
}
