// The player page as a place to study a program, in headless Chromium at 1280 x 720: the
// controls in view, keys that stay with the controls, the palette, the pixel readout and
// the changed-pixel tint against the native dumps, the compare page, what the page says
// about each program, a run that breaks, and the site offline.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {test} from 'node:test';

import {serve} from '../serve.mjs';
import {finished, launch, open, shownFrame, siteForTests} from './browser.mjs';
import {CLOCK, dumpDifference, nativeDump, runNative, site, tmp} from './support.mjs';

const DEADLINE = 60000;  // ms for any one condition the tests wait for
const registry = JSON.parse(fs.readFileSync(path.join(site, 'programs.json'), 'utf8'));
let browser, base;
siteForTests(site, (s) => ({browser, base} = s));

const play = (query, size) => open(browser.context, `${base}play.html?${query}`, size);
const hook = (page, what, ...args) => page.evaluate(([what, args]) => window.mode13[what](...args), [what, args]);
// Before the page loads: every trial event's detail, in window.trials.
const hearTrials = (page) => page.addInitScript(() => {
  window.trials = [];
  document.addEventListener('DOMContentLoaded', () => window.mode13.addEventListener('trial',
      (e) => window.trials.push(e.detail)));
});
const wide = (v) => (v << 2) | (v >> 4);

// Waits until the page has drawn frame n or later.
const reached = (page, n) => page.waitForFunction((n) => window.mode13.frame && window.mode13.frame().number >= n,
    n, {timeout: DEADLINE});

// Whether the run is still going: finished has not resolved.
const running = (page) => page.evaluate(() => Promise.race([window.mode13.finished.then(() => false),
  new Promise((r) => setTimeout(() => r(true), 50))]));

// The visible controls (and the picture) lying partly outside the viewport, described.
function outside(page, selector) {
  return page.evaluate((selector) => {
    const out = [];
    for (const e of document.querySelectorAll(selector)) {
      const r = e.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;  // not shown
      if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) {
        out.push(`${e.id || e.tagName + ':' + e.textContent.trim()} at ${Math.round(r.left)},${Math.round(r.top)}-` +
                 `${Math.round(r.right)},${Math.round(r.bottom)}`);
      }
    }
    return out;
  }, selector);
}

// Every control, and on a phone the picture and the run's first row of controls (the
// inspector may lie below there).
const ALL = 'button, input, select, summary, a, canvas';
const LAYOUTS = [
  ['twirl (a data file to choose)', 'play.html?program=twirl', 1280, 720, ALL],
  ['fullpage (two data files)', 'play.html?program=fullpage', 1280, 720, ALL],
  ['shadeline1 on a phone', 'play.html?program=shadeline1', 390, 844, '#canvas, .controls:first-of-type button'],
  ['the compare page', 'compare.html?programs=shadeline1,shadeline2,shadeline3', 1280, 720, ALL + ', iframe'],
];
for (const [what, url, width, height, selector] of LAYOUTS) {
  test(`${what} at ${width} x ${height}: every control is inside the viewport`, async () => {
    const page = await open(browser.context, base + url, {width, height});
    try {
      if (url.startsWith('play')) await reached(page, 2);
      else await page.waitForFunction(() => window.mode13.runs.length === 3, null, {timeout: DEADLINE});
      assert.deepEqual(await outside(page, selector), []);
    } finally {
      await page.close();
    }
  });
}

test('keys on a focused control stay with it: Tab, then Enter and Space on Pause, do not reach fullpage', async () => {
  const page = await play(`program=fullpage&clock=${CLOCK}`);
  try {
    await reached(page, 5);
    await page.keyboard.press('Tab');  // from the picture to the first control
    assert.equal(await page.evaluate(() => document.activeElement.id), 'pause');
    await page.keyboard.press('Enter');
    const at = await page.waitForFunction(() => /paused at frame (\d+)/.exec(document.getElementById('rate').textContent)?.[1],
        null, {timeout: DEADLINE}).then((h) => h.jsonValue());
    await page.keyboard.press('Space');  // resumes
    await reached(page, Number(at) + 3);
    assert.ok(await running(page), 'the program ended');
    assert.doesNotMatch(await hook(page, 'log'), /^(key|getch) /m);
    // The picture with the focus gives the program its keys again.
    await page.focus('#canvas');
    await page.keyboard.press('x');
    assert.equal((await finished(page)).status, 0);
  } finally {
    await page.close();
  }
});

test('the palette panel shows the DAC of the frame on the canvas: twirl\'s own palette, as the dump has it', async () => {
  const keys = '2,4,6,8';
  const page = await play(`program=twirl&keys=${keys}&clock=${CLOCK}`);
  try {
    const r = await finished(page);
    assert.equal(dumpDifference(r.dump, nativeDump('twirl', keys)), null);
    const dac = r.dump.subarray(64000);
    assert.deepEqual(Buffer.from(await hook(page, 'palette')), dac);
    // The swatches as drawn: 32 x 8 of them, entry i at row i / 32, column i % 32.
    const drawn = await page.evaluate(() => {
      const c = document.getElementById('palette');
      return window.toBase64(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
    });
    const px = Buffer.from(drawn, 'base64');
    for (let i = 0; i < 256; i++) {
      const o = ((Math.floor(i / 32) * 8 + 4) * 256 + (i % 32) * 8 + 4) * 4;
      assert.deepEqual([...px.subarray(o, o + 3)], [...dac.subarray(i * 3, i * 3 + 3)].map(wide), `colour ${i}`);
    }
  } finally {
    await page.close();
  }
});

test('the pixel under the pointer reads as the dump has it, at the corners and inside', async () => {
  const keys = '400';
  const page = await play(`program=pyramid&keys=${keys}&clock=${CLOCK}`);
  try {
    const r = await finished(page);
    const dump = nativeDump('pyramid', keys);
    assert.equal(dumpDifference(r.dump, dump), null);
    const box = await page.locator('#canvas').boundingBox();
    for (const [x, y] of [[0, 0], [319, 0], [0, 199], [319, 199], [160, 100], [97, 37], [223, 163]]) {
      await page.mouse.move(box.x + (x + 0.5) * box.width / 320, box.y + (y + 0.5) * box.height / 200);
      const index = dump[y * 320 + x];
      const dac = [...dump.subarray(64000 + index * 3, 64000 + index * 3 + 3)];
      assert.deepEqual(await hook(page, 'inspect', x, y), {index, dac, rgb: dac.map(wide)}, `(${x}, ${y})`);
      assert.equal(await page.textContent('#pixel'),
          `x ${x}, y ${y}\nindex ${index}\n6-bit ${dac.join(', ')}\n8-bit ${dac.map(wide).join(', ')}`);
    }
  } finally {
    await page.close();
  }
});

// The tint marks the pixels whose bytes differ between the native dumps of frames N - 1
// and N, and nothing else, however N was reached: a step, a seek, a seek on by one, Back.
for (const name of ['flatpoly', 'dirtyrect']) {
  test(`${name}: the changed-pixel tint marks exactly the bytes that differ from the frame before, after a step, seeks and Back`, async () => {
    const page = await play(`program=${name}&clock=${CLOCK}`);
    async function tinted(n, how) {
      await page.waitForFunction((n) => window.mode13.frame().number === n &&
                                     /paused at frame \d+$/.test(document.getElementById('rate').textContent), n,
      {timeout: 60000});
      const mask = Buffer.from(await page.evaluate(() => window.toBase64(window.mode13.tint())), 'base64');
      const a = nativeDump(name, String(n - 1)), b = nativeDump(name, String(n));
      assert.equal(dumpDifference((await shownFrame(page)).dump, b), null, how);
      let changed = 0;
      for (let i = 0; i < 64000; i++) {
        assert.equal(mask[i], a[i] !== b[i] ? 1 : 0, `${how}: pixel (${i % 320}, ${Math.floor(i / 320)})`);
        changed += mask[i];
      }
      assert.ok(changed > 0, `${how}: no pixel changed`);
      assert.equal(await page.textContent('#tint-info'),
          `${changed.toLocaleString('en')} pixels changed from frame ${n - 1} to frame ${n}`, how);
      // The layer shows the mask: a tinted pixel is opaque there, any other transparent.
      const layer = Buffer.from(await page.evaluate(() => {
        const c = document.getElementById('tint');
        return window.toBase64(c.getContext('2d').getImageData(0, 0, 320, 200).data);
      }), 'base64');
      for (let i = 0; i < 64000; i++) assert.equal(layer[i * 4 + 3] === 255, mask[i] === 1, `${how}: layer at ${i}`);
    }
    try {
      await reached(page, 10);
      const n = await hook(page, 'pause');
      await page.click('#step');
      await tinted(n + 1, 'a step');
      assert.equal(await hook(page, 'seek', 40), 40);
      await tinted(40, 'a seek');
      assert.equal(await hook(page, 'seek', 41), 41);
      await tinted(41, 'a seek on by one');
      await page.click('#back');
      await tinted(40, 'Back');
    } finally {
      await page.close();
    }
  });
}

test('compare page of the three shaded-line versions: three canvases, could-run figures in the order of their unpaced rates', async () => {
  const names = ['shadeline1', 'shadeline2', 'shadeline3'];
  // The native unpaced rates first, before this page's players compete for the processor:
  // each the fastest of three runs of about half a second (a third of the registry's bench
  // frames), so that one run slowed by a busy machine does not reorder them.
  const unpaced = names.map((n) => {
    const frames = String(Math.round(registry.programs.find((p) => p.name === n).bench_frames / 3));
    return Math.max(...[0, 1, 2].map(() => Number(/([0-9.]+) frames\/s$/.exec(
        runNative(n, ['--headless', '--frames', frames, '--bench']).stdout.trim())[1])));
  });
  // At their watching pace: the figures come from each player's trial bursts.
  const page = await open(browser.context, `${base}compare.html?programs=${names.join(',')}&clock=${CLOCK}`);
  try {
    await page.waitForFunction(() => window.mode13.runs.length === 3 &&
        window.mode13.runs.every((r) => r.trialBursts >= 3), null, {timeout: DEADLINE});
    await page.waitForFunction(() => [...document.querySelectorAll('iframe')].every((f) =>
      /could run/.test(f.contentDocument.getElementById('cost').textContent)), null, {timeout: DEADLINE});
    assert.equal(await page.locator('iframe').count(), 3);
    for (const f of page.frames().slice(1)) assert.equal(await f.locator('canvas#canvas').count(), 1);
    const figures = await page.evaluate(() => window.mode13.runs.map((r, i) => [r.program, r.couldRun(),
      Number(document.querySelectorAll('iframe')[i].contentDocument.getElementById('cost').textContent.replace(/[^0-9]/g, ''))]));
    assert.deepEqual(figures.map((f) => f[0]), names);
    for (const [name, figure, shown] of figures) assert.equal(shown, Math.round(figure), `${name}'s figure as shown`);
    assert.ok(unpaced[0] < unpaced[1] && unpaced[1] < unpaced[2], `native: ${unpaced}`);
    assert.ok(figures[0][1] < figures[1][1] && figures[1][1] < figures[2][1], `page: ${figures.map((f) => f[1])}`);
    // One pace and one clock for all.
    const shared = await page.evaluate(() => [...document.querySelectorAll('iframe')].map((f) => {
      const q = new URL(f.src).searchParams;
      return q.get('fps') + ' ' + q.get('clock');
    }));
    assert.deepEqual(shared, Array(3).fill(`10 ${CLOCK}`));
    // A seek goes on with the same run: its figures stay, written again after it.
    const after = await page.evaluate(() => window.mode13.seek(3).then(() => Promise.all(
      [...document.querySelectorAll('iframe')].map((f, i) => new Promise((resolve) => {
        const cost = f.contentDocument.getElementById('cost');
        new f.contentWindow.MutationObserver(() => resolve([window.mode13.runs[i].frame().number, cost.textContent]))
          .observe(cost, {childList: true, characterData: true, subtree: true});
      })))));
    for (const [frame, cost] of after) {
      assert.equal(frame, 3);
      assert.match(cost, /^could run /);
    }
  } finally {
    await page.close();
  }
});

test('the could-run figure is the median of the last trial bursts, while the run goes on at its pace', async () => {
  const page = await play(`program=shadeline3&clock=${CLOCK}`, {first: hearTrials});
  try {
    await page.waitForFunction(() => window.mode13.trialBursts >= 3 && /could run/.test(document.getElementById('cost').textContent),
        null, {timeout: DEADLINE});
    const {rates, figure, frame, cost} = await page.evaluate(() => ({rates: window.trials.slice(-5).map((t) => t.frames * 1000 / t.ms), figure: window.mode13.couldRun(),
      frame: window.mode13.frame().number, cost: document.getElementById('cost').textContent}));
    const sorted = rates.slice().sort((a, b) => a - b);
    const m = sorted.length >> 1;
    assert.equal(figure, sorted.length % 2 ? sorted[m] : (sorted[m - 1] + sorted[m]) / 2);
    assert.equal(cost, `could run ${Math.round(figure).toLocaleString('en')} frames/s`);
    // The trial ran far more frames than the run on the canvas, which keeps its pace of 10.
    assert.ok(frame < 100, `frame ${frame}`);
    assert.ok(await running(page));
  } finally {
    await page.close();
  }
});

test('compare page: Go to frame takes every program to that frame, paused, as the native build draws it', async () => {
  const names = ['gouraud', 'gouraudclip'];
  const page = await open(browser.context, `${base}compare.html?programs=${names.join(',')}&clock=${CLOCK}`);
  try {
    await page.waitForFunction(() => window.mode13.runs.length === 2 &&
        window.mode13.runs.every((r) => r.frame().number >= 3), null, {timeout: DEADLINE});
    await page.fill('#goto', '60');
    await page.click('#go');
    await page.waitForFunction(() => window.mode13.runs.every((r) => r.frame().number === 60) &&
        document.getElementById('pause').textContent === 'Resume', null, {timeout: DEADLINE});
    for (const [i, name] of names.entries()) {
      const dump = Buffer.from(await page.evaluate((i) => window.toBase64(window.mode13.runs[i].frame().dump), i), 'base64');
      assert.equal(dumpDifference(dump, nativeDump(name, '60')), null, name);
    }
  } finally {
    await page.close();
  }
});

// Counting on the compare page (its box, counts=1) counts every player: the three shaded lines
// write the same bytes a frame, only shadeline1 through a library call per pixel.
test('compare page, counted: the programs\' counts side by side', async () => {
  const page = await open(browser.context,
      `${base}compare.html?programs=shadeline1,shadeline3&keys=5&clock=${CLOCK}&counts=1`);
  try {
    await page.waitForFunction(() => window.mode13.runs.length === 2, null, {timeout: DEADLINE});
    await page.evaluate(() => Promise.all(window.mode13.runs.map((r) => r.finished)));
    await page.waitForFunction(() => [...document.querySelectorAll('figcaption .counts')].every((c) => c.textContent),
        null, {timeout: DEADLINE});
    const shown = await page.$$eval('figcaption .counts', (cs) => cs.map((c) => c.textContent));
    assert.deepEqual(shown, ['44,100 bytes to video memory, 44,100 library calls',
      '44,100 bytes to video memory, 0 library calls']);
    assert.equal(await page.isChecked('#counts-on'), true);
  } finally {
    await page.close();
  }
});

test('a key on the compare page reaches every program', async () => {
  const page = await open(browser.context, `${base}compare.html?programs=gouraud,gouraudclip&clock=${CLOCK}`);
  try {
    await page.waitForFunction(() => window.mode13.runs.length === 2 &&
        window.mode13.runs.every((r) => r.frame().number >= 3), null, {timeout: DEADLINE});
    await page.locator('body').press('x');
    const statuses = await page.evaluate(() => Promise.all(window.mode13.runs.map((r) => r.finished.then((f) => f.status))));
    assert.deepEqual(statuses, [0, 0]);
  } finally {
    await page.close();
  }
});

test('the page says what each program shows, starts at its watching pace, and names twirl\'s phase', async () => {
  for (const p of registry.programs) {
    const page = await play(`program=${p.name}&clock=${CLOCK}`);
    try {
      await reached(page, 1);
      assert.equal(await page.textContent('#summary'), p.summary);
      assert.equal(await page.textContent('#watch'), p.watch);
      assert.equal(await page.textContent('#how'), p.how);
      assert.match(await page.textContent('#rate'), new RegExp(`^pace ${p.pace} frames/s`), p.name);
    } finally {
      await page.close();
    }
  }
  const page = await play(`program=twirl&keys=5,10,100000&clock=${CLOCK}&fps=0`, {first: (page) => page.addInitScript(() => {
    // Every write of the phase line, counted: each would lay the page out again.
    window.phaseWrites = 0;
    addEventListener('DOMContentLoaded', () => new MutationObserver(() => window.phaseWrites++)
      .observe(document.getElementById('phase'), {childList: true, characterData: true, subtree: true}));
  })});
  try {
    await reached(page, 10000);
    assert.equal(await page.textContent('#phase'), `Phase 3 of 4: ${registry.programs.find((p) => p.name === 'twirl').phases[2]}`);
    // Written as the phase changes (its first, second and third), not at every frame drawn.
    assert.ok(await page.evaluate(() => window.phaseWrites) <= 3, `${await page.evaluate(() => window.phaseWrites)} writes`);
  } finally {
    await page.close();
  }
  const unlimited = await play(`program=shadeline1&fps=0&clock=${CLOCK}`);
  try {
    await reached(unlimited, 1);
    assert.match(await unlimited.textContent('#rate'), /^pace unlimited/);
  } finally {
    await unlimited.close();
  }
});

test('twirl: a short texture\'s warning appears on the page, and the site\'s own texture can be put back', async () => {
  const short = fs.readFileSync(path.join(site, 'data/tmap.raw')).subarray(0, 1000);
  const dir = fs.mkdtempSync(path.join(tmp, 'short-'));
  fs.writeFileSync(path.join(dir, 'tmap.raw'), short);
  const keys = '2,4,6,8';
  // The line names where it read the file: on the page, the visitor's own file.
  const warning = runNative('twirl', ['--headless', '--keys', keys, '--data', dir]).stderr.trim()
      .replace(dir, 'the file you chose');
  assert.match(warning, /warning.*\(read from the file you chose\)$/);
  const page = await play(`program=twirl&keys=${keys}&clock=${CLOCK}`);
  try {
    await finished(page);
    await page.setInputFiles('#file-tmap-raw', {name: 'tmap.raw', mimeType: 'application/octet-stream', buffer: short});
    await page.waitForFunction(() => window.mode13.runs === 2, null, {timeout: DEADLINE});
    assert.equal((await finished(page)).status, 0);
    assert.equal(await page.textContent('#messages'), warning);
    await page.click('#file-tmap-raw-site');
    await page.waitForFunction(() => window.mode13.runs === 3, null, {timeout: DEADLINE});
    const back = await finished(page);
    assert.equal(dumpDifference(back.dump, nativeDump('twirl', keys)), null);
    assert.ok(await page.isHidden('#messages'));
  } finally {
    await page.close();
  }
});

test('a URL mistake names the URL\'s parameter and offers no run again', async () => {
  const page = await play('program=flatpoly&frames=-5');
  try {
    const r = await finished(page);
    const native = runNative('flatpoly', ['--headless', '--frames', '-5']);
    assert.equal(r.status, native.status);
    assert.equal(await page.textContent('#status'),
        native.stderr.trim().replace('--frames', 'frames=-5').replace(' (got "-5")', ''));
    assert.ok(await page.isHidden('#rerun'));
  } finally {
    await page.close();
  }
});

// A module that breaks while it runs: a wasm trap (an unreachable instruction, reached
// from inside the program's draw), an exception thrown by a hook it calls, and a module
// whose wasm cannot be loaded.
const TRAP = 'new WebAssembly.Instance(new WebAssembly.Module(new Uint8Array([0,97,115,109,1,0,0,0,1,4,1,96,0,0,' +
    '3,2,1,0,7,5,1,1,116,0,0,10,5,1,3,0,0,11]))).exports.t()';
const BREAKS = [
  ['a wasm trap', `var d = m.page.draw; m.page.draw = function() { d.apply(this, arguments); if (++n === 5) ${TRAP}; };`,
    /unreachable/],
  ['an exception', 'var k = m.page.takeKey; m.page.takeKey = function() { if (++n === 20) throw new Error(\'hook failed\'); return k(); };',
    /hook failed/],
  ['a failed load', null, /./],
];
for (const [what, inject, message] of BREAKS) {
  test(`${what} shows an error and resolves finished with a non-zero status`, async () => {
    const page = await play(`program=gouraud&clock=${CLOCK}`, {first: (page) => page.route('**/gouraud.*', async (route) => {
      const url = route.request().url();
      if (!inject && url.endsWith('.wasm')) return route.fulfill({status: 404, body: 'not found'});
      const response = await route.fetch();
      if (!inject || !url.endsWith('.js')) return route.fulfill({response});
      const body = (await response.text()) +
          `\nvar createProgram = (function(real) { return function(m) { var n = 0; ${inject} return real(m); }; })(createProgram);\n`;
      return route.fulfill({response, body});
    })});
    try {
      const r = await finished(page);
      assert.notEqual(r.status, 0);
      assert.equal(await page.getAttribute('#status', 'class'), 'error');
      assert.match(await page.textContent('#status'), message);
    } finally {
      await page.close();
    }
  });
}

test('the index shows every program with its preview and summary, and links the compare groups', async () => {
  const page = await open(browser.context, `${base}index.html`);
  try {
    await page.waitForFunction((n) => [...document.images].filter((i) => i.complete && i.naturalWidth === 320).length === n,
        registry.programs.length, {timeout: DEADLINE});
    const items = await page.$$eval('#programs li', (lis) => lis.map((li) => [li.querySelector('a').getAttribute('href'),
      li.querySelector('img').getAttribute('src'), li.querySelector('div').textContent]));
    assert.deepEqual(items, registry.programs.map((p) => [`play.html?program=${p.name}`, `previews/${p.name}.png`, p.summary]));
    assert.deepEqual(await page.$$eval('#groups a', (as) => as.map((a) => a.getAttribute('href'))),
        registry.groups.map((g) => `compare.html?programs=${g.programs.join(',')}`));
  } finally {
    await page.close();
  }
});

// The site as a visitor gets it (its own copy, so that a new build can be made of it):
// after one visit it reloads and runs with the server gone; a new build's worker replaces
// the cache.
test('the site is installable, reloads offline after the first visit, and a new build replaces the cache', async () => {
  const copy = fs.mkdtempSync(path.join(tmp, 'site-'));
  fs.cpSync(site, copy, {recursive: true});
  const local = await serve(copy, {port: 0});
  const url = `http://127.0.0.1:${local.address().port}/`;
  const online = await launch({serviceWorkers: 'allow'});
  try {
    const keys = '3';
    const first = await open(online.context, `${url}play.html?program=shadeline2&keys=${keys}&clock=${CLOCK}`);
    await finished(first);
    await first.evaluate(() => navigator.serviceWorker.ready);
    // Chromium would offer to install it: the manifest and the worker as it wants them.
    const cdp = await online.context.newCDPSession(first);
    assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);
    const before = await first.evaluate(() => caches.keys());
    assert.equal(before.length, 1);

    // A new build: a page changed, the worker written again.
    fs.appendFileSync(path.join(copy, 'index.html'), '<!-- rebuilt -->\n');
    execFileSync('cmake', ['-DSITE=' + copy, '-DTEMPLATE=' + fileURLToPath(new URL('../sw.js', import.meta.url)),
      '-P', fileURLToPath(new URL('../service-worker.cmake', import.meta.url))]);
    await first.evaluate(async () => {
      const r = await navigator.serviceWorker.getRegistration();
      await r.update();
    });
    // The new worker has filled its cache and deleted the old one.
    for (const end = Date.now() + DEADLINE; ;) {
      const now = await first.evaluate(() => caches.keys());
      if (now.length === 1 && now[0] !== before[0]) break;
      assert.ok(Date.now() < end, `caches ${now} (before: ${before})`);
      await new Promise((r) => setTimeout(r, 100));
    }

    local.close();  // the server is gone
    const again = await open(online.context, `${url}play.html?program=shadeline2&keys=${keys}&clock=${CLOCK}`);
    const r = await finished(again);
    assert.equal(r.status, 0);
    assert.equal(dumpDifference(r.dump, nativeDump('shadeline2', keys)), null);
    // The index as the worker now has it, at both of its addresses: the new build's.
    const index = await open(online.context, url);
    for (const at of ['./', 'index.html']) {
      assert.match(await index.evaluate((at) => fetch(at).then((r) => r.text()), at), /<!-- rebuilt -->/, at);
    }
  } finally {
    await online.close();
    local.close();
  }
});

test('the could-run trial measures the run on the screen from where it is: from a snapshot of it', async () => {
  const page = await play(`program=twirl&clock=${CLOCK}`);
  try {
    await reached(page, 2);
    assert.equal(await hook(page, 'seek', 600), 600);
    await hook(page, 'play');
    await page.waitForFunction(() => window.mode13.trialBursts >= 1 && window.mode13.trialFrom() > 0, null,
        {timeout: DEADLINE});
    const from = await hook(page, 'trialFrom');
    assert.ok(from >= 250 && from <= 700, `the trial started from frame ${from}`);
  } finally {
    await page.close();
  }
});

// A counted run's snapshots are the counted module's: the trial, an instance of the plain
// one, never takes them (it measures from its start), and the run goes on unharmed.
test('the could-run trial of a counted run measures from the start, not from the counted run\u2019s snapshots', async () => {
  const page = await play(`program=twirl&clock=${CLOCK}&counts=1`, {first: hearTrials});
  try {
    await reached(page, 2);
    assert.equal(await hook(page, 'seek', 600), 600);
    await hook(page, 'play');
    // Trials restart every 2,000 frames they run: a few bursts see the snapshots taken since.
    const heard = await page.evaluate(() => window.trials.length);
    await page.waitForFunction((n) => window.trials.length >= n + 3, heard, {timeout: DEADLINE});
    assert.equal(await hook(page, 'trialFrom'), 0);
    assert.equal(await hook(page, 'ended'), false, await page.textContent('#status'));
    assert.ok(await hook(page, 'snapshotBytes') > 0, 'the counted run keeps snapshots of its own');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// A key starts another stretch of the run (twirl's next phase): the figure stays until the
// first burst of it, which replaces the bursts before rather than being mixed with them.
test('after a key, the could-run figure is the new stretch\u2019s bursts alone', async () => {
  const page = await play(`program=twirl&clock=${CLOCK}`, {first: hearTrials});
  try {
    await page.waitForFunction(() => window.mode13.trialBursts >= 3, null, {timeout: DEADLINE});
    const before = await page.evaluate(() => ({heard: window.trials.length, figure: window.mode13.couldRun()}));
    await page.focus('#canvas');
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => window.mode13.couldRun()), before.figure, 'the figure stays meanwhile');
    await page.waitForFunction((n) => window.trials.length > n && window.trials.at(-1).course !== window.trials[n - 1].course,
        before.heard, {timeout: DEADLINE});
    const last = await page.evaluate(() => {
      const t = window.trials.at(-1);
      return {figure: window.mode13.couldRun(), bursts: window.mode13.trialBursts, rate: t.frames * 1000 / t.ms};
    });
    assert.equal(last.bursts, 1);
    assert.equal(last.figure, last.rate);
  } finally {
    await page.close();
  }
});
