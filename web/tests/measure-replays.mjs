// Measures the page's replays in headless Chromium (not a test: nothing is asserted):
// per program, the time of a seek to frame 1,000 and to 10,000 against the program's
// unpaced frames/s on the page, and the length of a link after 100 and 1,000 keys.
//   node web/tests/measure-replays.mjs [PROGRAM...]     (after scripts/web --build)
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';

import {serve} from '../serve.mjs';
import {launch} from './browser.mjs';
import {site} from './support.mjs';

const keylink = createRequire(import.meta.url)('../keylink.js');
const ALL = JSON.parse(fs.readFileSync(path.join(site, 'programs.json'), 'utf8')).programs.map((p) => p.name);
const programs = process.argv.length > 2 ? process.argv.slice(2) : ALL;
const REPEATS = 3;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const server = await serve(site, {port: 0});
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
console.log('program      unpaced frames/s   seek 1,000 (ms)   seek 10,000 (ms)   10,000 frames at the unpaced rate (ms)');
for (const name of programs) {
  const page = await browser.context.newPage();
  await page.goto(`${base}play.html?program=${name}&fps=0&clock=1000000000`);
  await page.waitForFunction(() => window.mode13.frame().number > 0, null, {timeout: 60000});
  // The unpaced rate: frames over two seconds of an unpaced run.
  const rate = await page.evaluate(() => new Promise((resolve) => {
    const f0 = window.mode13.frame().number, t0 = performance.now();
    setTimeout(() => resolve((window.mode13.frame().number - f0) * 1000 / (performance.now() - t0)), 2000);
  }));
  await page.evaluate(() => window.mode13.pause());
  const times = {};
  for (const n of [1000, 10000]) {
    const runs = [];
    for (let i = 0; i < REPEATS; i++) {
      runs.push(await page.evaluate(async (n) => {
        const t0 = performance.now();
        await window.mode13.seek(n);
        return performance.now() - t0;
      }, n));
    }
    times[n] = median(runs);
  }
  console.log(`${name.padEnd(12)} ${rate.toFixed(0).padStart(16)} ${times[1000].toFixed(0).padStart(17)} ` +
              `${times[10000].toFixed(0).padStart(18)} ${(10000 * 1000 / rate).toFixed(0).padStart(22)}`);
  await page.close();
}
await browser.close();
server.close();

// Link lengths: keys a visitor might press (mostly spaces and arrows, now and then F1 or
// Enter), a few frames to a few hundred apart.
let seed = 1;
const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const CODES = ['32', '32', '32', '0 72', '0 80', '0 75', '0 77', '13', '0 59'];
for (const count of [100, 1000]) {
  let frame = 0;
  const lines = ['mode13 keys 1', 'program twirl', 'clock 1766210000'];
  for (let i = 0; i < count; i++) {
    frame += 1 + Math.floor(random() * 300);
    lines.push(`key ${frame} ${CODES[Math.floor(random() * CODES.length)]}`);
  }
  const text = lines.join('\n') + '\n';
  const fragment = await keylink.toFragment(text, frame);
  const link = `http://localhost:8000/play.html?program=twirl#${fragment}`;
  console.log(`${count} keys: log ${text.length} bytes, link ${link.length} characters` +
              `${fragment.includes('z=') ? ' (compressed)' : ''}`);
}
