// A program of one's own on an installed site, in headless Chromium: a mover (a rectangle
// the arrow keys move, Escape ends it), written here and built outside the tree on the
// installed browser kit, is added with mode13-site-add; the index lists it with its
// preview, the player plays it to the frames the module draws under node, counts its work
// with the counted build the kit made beside it, and a compare page takes it. What mode13-site-add refuses leaves the site as it was.
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {serve} from '../serve.mjs';
import {finished, launch, open} from './browser.mjs';
import {dumpDifference, site, tmp} from './support.mjs';

const DEADLINE = 60000;  // ms for any one condition the tests wait for
const here = fs.mkdtempSync(path.join(tmp, 'own-'));
const prefix = path.join(here, 'prefix');
const ownSite = path.join(prefix, 'share/mode13/site');
const add = path.join(prefix, 'bin/mode13-site-add');
const module = path.join(here, 'build/mover.js');
let browser, server, base;

const SOURCE = `#include <mode13/krogfx.h>
#include <mode13/pc.h>
#include <mode13/run.h>

#include <cstdint>
#include <cstring>

namespace mover {
void main() {
    krogfx::setvga256();
    int x = 150, y = 90;
    for (;;) {
        std::uint8_t* screen = pc::video_memory();
        std::memset(screen, 1, 64000);
        for (int r = 0; r < 20; ++r) std::memset(screen + (y + r) * 320 + x, 14, 20);
        if (!pc::kbhit()) continue;
        const int c = pc::getch();
        if (c == pc::kKeyEscape) break;
        if (c != pc::kExtendedKey) continue;
        const int scan = pc::getch();
        if (scan == pc::kScanLeft && x >= 4) x -= 4;
        if (scan == pc::kScanRight && x <= 296) x += 4;
        if (scan == pc::kScanUp && y >= 4) y -= 4;
        if (scan == pc::kScanDown && y <= 176) y += 4;
    }
    krogfx::setvideomode(3);
}
}  // namespace mover

int main(int argc, char** argv) { return host::run(argc, argv, "mover", mover::main); }
`;
// A program that shows its title for three frames, waits in a getch for a key there, then
// draws a frame at a time until the next key ends it.
const WAITER = `#include <mode13/krogfx.h>
#include <mode13/pc.h>
#include <mode13/run.h>

#include <cstring>

namespace waiter {
void main() {
    krogfx::setvga256();
    std::memset(pc::video_memory(), 4, 64000);
    while (pc::frame_count() < 3) (void)pc::kbhit();  // the title, for three frames
    const int first = pc::getch();
    for (int i = 0;; ++i) {
        std::memset(pc::video_memory(), (first + i) & 255, 64000);
        if (pc::kbhit()) break;
    }
    pc::getch();
    krogfx::setvideomode(3);
}
}  // namespace waiter

int main(int argc, char** argv) { return host::run(argc, argv, "waiter", waiter::main); }
`;
const LISTS = `cmake_minimum_required(VERSION 3.20)
project(mover LANGUAGES CXX)
find_package(mode13 CONFIG REQUIRED)
mode13_add_program(mover mover.cpp)
target_link_libraries(mover PRIVATE mode13::krogfx)
mode13_add_program(waiter waiter.cpp)
target_link_libraries(waiter PRIVATE mode13::krogfx)
`;

// Runs mode13-site-add with args; {status, stdout, stderr}.
const siteAdd = (args) => spawnSync(add, args, {encoding: 'utf8', timeout: DEADLINE * 2});
const SUMMARY = 'a rectangle that the arrow keys move';

before(async () => {
  execFileSync('cmake', ['--install', path.dirname(site), '--prefix', prefix], {stdio: 'ignore'});
  fs.mkdirSync(path.join(here, 'src'));
  fs.writeFileSync(path.join(here, 'src/mover.cpp'), SOURCE);
  fs.writeFileSync(path.join(here, 'src/waiter.cpp'), WAITER);
  fs.writeFileSync(path.join(here, 'src/CMakeLists.txt'), LISTS);
  // Configured as the README says, with no build type (the ten are built for release): an
  // unoptimised module must play on the page too.
  execFileSync('emcmake', ['cmake', '-S', path.join(here, 'src'), '-B', path.join(here, 'build'),
    `-DCMAKE_FIND_ROOT_PATH=${prefix}`], {stdio: 'ignore'});
  execFileSync('cmake', ['--build', path.join(here, 'build')], {stdio: 'ignore'});
  server = await serve(ownSite, {port: 0});
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// The site's files and their bytes, to see that a refusal changed nothing.
function snapshot(dir) {
  return fs.readdirSync(dir, {recursive: true}).sort().map((f) => {
    const file = path.join(dir, f);
    return fs.statSync(file).isFile() ? `${f} ${fs.readFileSync(file).toString('base64')}` : f;
  }).join('\n');
}

test('what mode13-site-add refuses is said in one line, and the site is left as it was', () => {
  const copy = (name, text) => {
    const f = path.join(here, `${name}.js`);
    fs.writeFileSync(f, text ?? fs.readFileSync(module));
    if (text === undefined) fs.copyFileSync(module.replace(/\.js$/, '.wasm'), f.replace(/\.js$/, '.wasm'));
    return f;
  };
  const before = snapshot(ownSite);
  const REFUSED = [
    [[ownSite, copy('twirl'), '--summary', 'x'], 1, /^mode13-site-add: twirl is one of the site's own programs/],
    [[ownSite, copy('keylink'), '--summary', 'x'], 1, /^mode13-site-add: keylink\.js is one of the site's own files/],
    [[ownSite, copy('Mover'), '--summary', 'x'], 1, /Mover\.js: a program's module is NAME\.js/],
    [[ownSite, copy('nowasm', 'var createProgram;'), '--summary', 'x'], 1, /nowasm\.wasm: no such file/],
    [[ownSite, module, '--summary', 'x', '--reads', '../play.html'], 1, /--reads \.\.\/play\.html: the site has no data file/],
    [[path.join(here, 'src'), module, '--summary', 'x'], 1, /is not a mode13 site/],
    [[ownSite, module], 2, /^mode13-site-add: --summary is needed/],
    [[ownSite, module, '--summary', 'x', '--pace', '0'], 2, /--pace takes frames per second/],
  ];
  for (const [args, status, said] of REFUSED) {
    const r = siteAdd(args);
    assert.equal(r.status, status, `${args.join(' ')}: ${r.stderr}`);
    assert.match(r.stderr.split('\n')[0], said, args.join(' '));
    assert.equal(r.stdout, '');
  }
  assert.equal(snapshot(ownSite), before);
});

test('a program of one\'s own, added to an installed site, is listed, played and compared like the ten', async () => {
  const r = siteAdd([ownSite, module, '--summary', SUMMARY, '--keys', 'The arrow keys move it; Escape ends it.']);
  assert.equal(r.status, 0, r.stderr);
  const registry = JSON.parse(fs.readFileSync(path.join(ownSite, 'programs.json'), 'utf8'));
  const row = registry.programs.find((p) => p.name === 'mover');
  assert.equal(row.summary, SUMMARY);
  assert.equal(registry.programs.length, JSON.parse(fs.readFileSync(path.join(site, 'programs.json'), 'utf8')).programs.length + 1);
  assert.match(fs.readFileSync(path.join(ownSite, 'sw.js'), 'utf8'), /'mover\.wasm'/, 'the offline worker keeps it');
  assert.match(fs.readFileSync(path.join(ownSite, 'sw.js'), 'utf8'), /'mover-counted\.wasm'/, 'and its counted build');
  // Added again (a new build of it): replaced, not listed twice.
  assert.equal(siteAdd([ownSite, module, '--summary', SUMMARY]).status, 0);
  assert.equal(JSON.parse(fs.readFileSync(path.join(ownSite, 'programs.json'), 'utf8')).programs
      .filter((p) => p.name === 'mover').length, 1);

  const index = await open(browser.context, `${base}index.html`);
  try {
    const card = index.locator('#programs li', {hasText: 'mover'});
    await card.waitFor({timeout: DEADLINE});
    assert.match(await card.textContent(), new RegExp(SUMMARY));
    await index.waitForFunction(() => {
      const img = document.querySelector('#programs img[src="previews/mover.png"]');
      return img && img.complete && img.naturalWidth === 320;
    }, null, {timeout: DEADLINE});
  } finally {
    await index.close();
  }

  const play = await open(browser.context, `${base}play.html?program=mover&clock=1000000000`);
  try {
    await play.waitForFunction(() => window.mode13.frame().number > 0, null, {timeout: DEADLINE});
    for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown']) {
      const now = await play.evaluate(() => window.mode13.frame().number);
      await play.keyboard.press(key);
      await play.waitForFunction((now) => window.mode13.frame().number > now + 1, now, {timeout: DEADLINE});
    }
    await play.keyboard.press('Escape');
    const end = await finished(play);
    assert.equal(end.status, 0, await play.textContent('#status'));
    // The page's log, replayed by the module under node, ends on the page's frame.
    const log = path.join(here, 'mover.keys');
    fs.writeFileSync(log, await play.evaluate(() => window.mode13.log()));
    assert.match(fs.readFileSync(log, 'utf8'), /\nkey \d+ 0 77\n(.*\n)*key \d+ 27\nend \d+\n$/);
    const dump = path.join(here, 'mover.dump');
    execFileSync(process.execPath, [module, '--headless', '--replay', log, '--dump', dump], {cwd: here});
    assert.equal(dumpDifference(end.dump, fs.readFileSync(dump)), null);
    assert.deepEqual(play.errors, []);
  } finally {
    await play.close();
  }

  // Its counted build, made by the kit beside it and added with it, counts what it draws: the
  // whole screen and the rectangle, every frame.
  const counting = await open(browser.context, `${base}play.html?program=mover&counts=1&clock=1000000000`);
  try {
    await counting.waitForFunction(() => (window.mode13.counts()?.frame ?? 0) > 2, null, {timeout: DEADLINE});
    assert.equal((await counting.evaluate(() => window.mode13.counts())).video_written, 64000 + 20 * 20);
    assert.deepEqual(counting.errors, []);
  } finally {
    await counting.close();
  }

  const compare = await open(browser.context, `${base}compare.html?programs=mover,flatpoly&keys=40`);
  try {
    await compare.waitForFunction(() => window.mode13.runs.length === 2, null, {timeout: DEADLINE});
    await compare.waitForFunction(() => window.mode13.runs.every((r) => r.frame().number >= 40), null, {timeout: DEADLINE});
    assert.equal(await compare.textContent('#status'), '');
  } finally {
    await compare.close();
  }
});

// A key pressed while paused in a getch's wait is that getch's, at the frame shown: once in
// the log and the link (not also at the next frame), and the program goes on from it.
test('a program of one\'s own waiting in a getch, paused: a key is the getch\'s, logged once', async () => {
  const waiter = path.join(here, 'build/waiter.js');
  const r = siteAdd([ownSite, waiter, '--summary', 'waits for a key, then counts colours', '--preview-frames', '1']);
  assert.equal(r.status, 0, r.stderr);
  const play = await open(browser.context, `${base}play.html?program=waiter&clock=1000000000`);
  try {
    await play.waitForFunction(() => window.mode13.waitingForKey(), null, {timeout: DEADLINE});
    // Paused there, it says which frame it holds (within the deadline).
    await play.evaluate(() => { window.mode13.pause().then((f) => { window.held = f; }); });
    await play.waitForFunction(() => window.held === 3, null, {timeout: DEADLINE});
    await play.focus('#canvas');
    await play.keyboard.press('a');
    const header = 'mode13 keys 1\nprogram waiter\nclock 1000000000\n';
    assert.equal(await play.evaluate(() => window.mode13.log()), `${header}getch 3 97\n`);
    // The getch takes it, and the program holds at its next frame, paused.
    await play.waitForFunction(() => window.mode13.frame().number === 4, null, {timeout: DEADLINE});
    assert.equal(await play.evaluate(() => window.mode13.paused()), true);
    assert.equal(await play.evaluate(() => window.mode13.log()), `${header}getch 3 97\n`);
    assert.deepEqual(play.errors, []);
  } finally {
    await play.close();
  }
});
