// Measures what the page's bounds cost in headless Chromium (not a test: nothing is
// asserted): the tab's JavaScript heap and its renderer's peak memory for a link that
// inflates to a gigabyte, and for a keys file of a million keys dropped on the picture and played.
//   node web/tests/measure-limits.mjs     (after scripts/web --build)
import fs from 'node:fs';

import {serve} from '../serve.mjs';
import {launch} from './browser.mjs';
import {packed, site} from './support.mjs';

const MB = (n) => `${(n / 1048576).toFixed(1)} MB`;
const server = await serve(site, {port: 0});
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();

// {heap: the JavaScript heap in use after a collection, peak: the renderers' largest peak
// resident size (VmHWM), or null where /proc cannot tell}.
async function memory(page) {
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const {usedSize} = await cdp.send('Runtime.getHeapUsage');
  let peak = null;
  try {
    const browserCdp = await browser.context.browser().newBrowserCDPSession();
    const {processInfo} = await browserCdp.send('SystemInfo.getProcessInfo');
    await browserCdp.detach();
    for (const p of processInfo.filter((p) => p.type === 'renderer')) {
      const m = /VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${p.id}/status`, 'utf8'));
      if (m) peak = Math.max(peak || 0, Number(m[1]) * 1024);
    }
  } catch { /* no process list here */ }
  await cdp.detach();
  return {heap: usedSize, peak};
}
const show = (what, m, ms) => console.log(`${what.padEnd(44)} heap ${MB(m.heap).padStart(9)}   renderer peak ${
  m.peak === null ? '?' : MB(m.peak).padStart(9)}   ${ms} ms`);

const bomb = await packed('clock=1&log=', '1,', 1 << 29);
console.log(`the bomb: 1 GB inflated, ${MB(bomb.length)} in the link`);

let page = await browser.context.newPage();
await page.goto(`${base}play.html?program=flatpoly`);
await page.waitForFunction(() => window.mode13.frame().number > 0, null, {timeout: 60000});
show('a run of flatpoly', await memory(page), '');
let t0 = Date.now();
await page.goto(`${base}play.html?program=flatpoly&fps=70#z=${bomb}`);
await page.waitForFunction(() => document.getElementById('status').className === 'error', null, {timeout: 60000});
show('after the bomb link is refused', await memory(page), Date.now() - t0);
await page.close();

// A million keys, four at each frame from the first (twirl takes them one at a time), made
// in the page and dropped on the picture as a visitor's keys file.
page = await browser.context.newPage();
await page.goto(`${base}play.html?program=twirl&fps=0`);
await page.waitForFunction(() => window.mode13.frame().number > 0, null, {timeout: 60000});
show('a run of twirl', await memory(page), '');
t0 = Date.now();
const size = await page.evaluate(() => {
  const lines = ['mode13 keys 1', 'program twirl', 'clock 1000000000'];
  for (let i = 0; i < 1000000; i++) lines.push(`key ${Math.floor(i / 4) + 1} 0 72`);
  const file = new File([lines.join('\n') + '\n'], 'million.keys');
  const data = new DataTransfer();
  data.items.add(file);
  const runs = window.mode13.runs;
  document.getElementById('screen').dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true}));
  return new Promise((resolve) => {
    const wait = () => (window.mode13.runs > runs ? resolve(file.size) : setTimeout(wait, 10));
    wait();
  });
});
await page.evaluate(() => window.mode13.finished);
show(`a keys file of 10^6 keys (${MB(size)}) dropped and played`, await memory(page), Date.now() - t0);
await page.close();

await browser.close();
server.close();
