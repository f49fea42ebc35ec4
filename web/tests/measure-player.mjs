// Measures the player in headless Chromium (not a test: nothing is asserted): for twirl and
// flatpoly, the time from a seek or Back to its frame on the canvas at frames 1,000, 10,000
// and 60,000 (the first pass replays frames never reached, the second comes back to them);
// the snapshots' memory after a 100,000-frame run; twirl's could-run figure in each phase
// against the native build's --bench of that phase.
//   node web/tests/measure-player.mjs     (after scripts/web --build)
import {execFileSync} from 'node:child_process';
import path from 'node:path';

import {serve} from '../serve.mjs';
import {launch, timeTo} from './browser.mjs';
import {CLOCK, nativeBin, nativeData, site} from './support.mjs';

const server = await serve(site, {port: 0});
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
const FRAMES = [1000, 10000, 60000];
// twirl's keys: its fourth phase from frame 40,000 on.
const TWIRL = `mode13 keys 1\nprogram twirl\nclock ${CLOCK}\nkey 900 32\nkey 20000 32\nkey 40000 32\n`;

async function player(name, log) {
  const page = await browser.context.newPage();
  await page.goto(`${base}play.html?program=${name}&clock=${CLOCK}`);
  await page.waitForFunction(() => window.mode13.frame().number > 5, null, {timeout: 60000});
  if (log) {
    await page.evaluate((log) => window.mode13.openKeys(log, 'measure.keys'), log);
    await page.waitForFunction(() => window.mode13.runs === 2 && window.mode13.frame().number > 5, null, {timeout: 60000});
  }
  await page.evaluate(() => window.mode13.pause());
  return page;
}

const ms = (t) => t.toFixed(0).padStart(7);
console.log('program    frame    first seek   first Back   seek again   Back again   (ms to the frame shown)');
for (const [name, log] of [['twirl', TWIRL], ['flatpoly', null]]) {
  const page = await player(name, log);
  const first = {}, again = {};
  for (const pass of [first, again]) {
    for (const n of FRAMES) {
      pass[n] = [await timeTo(page, n, 'seek'), await timeTo(page, n - 1, 'back')];
    }
  }
  for (const n of FRAMES) {
    console.log(`${name.padEnd(10)} ${String(n).padStart(6)} ${ms(first[n][0])}      ${ms(first[n][1])}      ` +
                `${ms(again[n][0])}      ${ms(again[n][1])}`);
  }
  const t = await timeTo(page, 100000, 'seek');
  const bytes = await page.evaluate(() => window.mode13.snapshotBytes());
  console.log(`${name}: seek to 100,000 ${t.toFixed(0)} ms; snapshots then ${(bytes / 1048576).toFixed(1)} MB`);
  await page.close();
}

// twirl's could-run figure in each phase: the page's, paced, once six trial bursts have
// run since the phase's key; the native --bench of a run that stays in that phase.
console.log('twirl phase   page could run (frames/s)   native --bench (frames/s)');
const page = await player('twirl', null);
await page.evaluate(() => {
  window.trials = 0;
  window.mode13.addEventListener('trial', () => window.trials++);
  window.mode13.play();
});
for (let phase = 1; phase <= 4; phase++) {
  if (phase > 1) await page.evaluate(() => window.mode13.press([32]));
  // The figure is the median of the last five bursts: six after the key are all this phase's.
  const trials = await page.evaluate(() => window.trials);
  await page.waitForFunction((n) => window.trials >= n + 6 && /could run/.test(document.getElementById('cost').textContent),
      trials, {timeout: 120000});
  const shown = await page.textContent('#cost');
  const keys = [...Array(phase - 1).keys()].map((i) => i + 1).concat([0, 1, 2, 3, 4].slice(0, 5 - phase).map((i) => 20000 + i))
      .slice(0, 4).join(',');
  const bench = execFileSync(path.join(nativeBin, 'twirl'), ['--headless', '--bench', '--keys', keys, '--clock', String(CLOCK),
    '--data', nativeData], {encoding: 'utf8'}).trim();
  console.log(`${String(phase).padStart(5)}         ${shown.padEnd(28)} ${bench}  (--keys ${keys})`);
}
await page.close();
await browser.close();
server.close();
