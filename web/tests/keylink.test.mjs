// The link encoding of a key log (web/keylink.js), under node: a log goes into a link and
// comes back as the same bytes, and a damaged link is one line saying what is wrong.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import {test} from 'node:test';
import zlib from 'node:zlib';

import {packed} from './support.mjs';

const keylink = createRequire(import.meta.url)('../keylink.js');

const log = (program, clock, lines) => ['mode13 keys 1', `program ${program}`, `clock ${clock}`, ...lines, ''].join('\n');
const many = Array.from({length: 3000}, (_, i) => `key ${5000 + i * 3} ${i % 7 === 0 ? '0 59' : '32'}`);

test('a key log goes into a link and comes back byte for byte', async () => {
  const cases = [
    ['no keys yet', log('flatpoly', 1766210000, []), 40],
    ['spaces, an extended key, getch keys and the end',
      log('twirl', 1000000000, ['key 320 32', 'key 320 13', 'key 560 0 59', 'getch 600 0 72', 'getch 600 32', 'end 710']), 632],
    ['a clock before 1970', log('pyramid', -5, ['key 1 27']), 0],
    ['thousands of keys', log('twirl', 1000000000, many), 9000],
  ];
  for (const [what, text, at] of cases) {
    const fragment = await keylink.toFragment(text, at);
    assert.ok(!/[#\s]/.test(fragment), what);
    const back = await keylink.fromFragment(`#${fragment}`, text.split('\n')[1].slice(8));
    assert.equal(back.text, text, what);
    assert.equal(back.at, at, what);
  }
  // A long log travels compressed, and far shorter than its text.
  const long = await keylink.toFragment(log('twirl', 1000000000, many), 9000);
  assert.match(long, /^at=9000&z=[A-Za-z0-9_-]+$/);
  assert.ok(long.length * 4 < many.join('\n').length, `${long.length} characters`);
});

test('a fragment without a log is no replay; a damaged one is one line saying what is wrong', async () => {
  assert.equal(await keylink.fromFragment('', 'twirl'), null);
  assert.equal(await keylink.fromFragment('#section', 'twirl'), null);
  const damaged = [
    ['#at=x&clock=1&log=', /frame \(at=x\)/],
    ['#at=0&clock=1&log=', /frame \(at=0\)/],
    ['#log=5', /no clock/],
    ['#clock=1&log=5.a', /damaged at "5\.a"/],
    ['#clock=1&log=5,,6', /damaged at ""/],
    ['#clock=1&log=5.1.2.3', /damaged/],
    ['#clock=1&log=5&end=x', /end \(end=x\)/],
    ['#z=@@@@', /not base64url/],
    ['#z=AAAA', /does not decompress/],
    ['#clock=1&clock=2&log=5', /clock= more than once/],
    ['#clock=1&log=5&log=6', /log= more than once/],
    ['#clock=1&log=5&end=9&end=9', /end= more than once/],
    ['#at=3&at=4&clock=1&log=5', /at= more than once/],
    [`#z=${zlib.deflateRawSync('clock=1&clock=2&log=5').toString('base64url')}`, /clock= more than once/],
  ];
  for (const [fragment, why] of damaged) {
    await assert.rejects(keylink.fromFragment(fragment, 'twirl'), (e) => {
      assert.match(e.message, why, fragment);
      assert.match(e.message, /^the link[^\n]*$/, fragment);
      return true;
    });
  }
});

test('a link has a size: a deflate bomb is refused at the cap, not inflated in full', async () => {
  // About a gigabyte of "1," once inflated, a megabyte as it travels.
  const bomb = await packed('clock=1&log=', '1,', 1 << 29);
  const before = process.memoryUsage().rss;
  await assert.rejects(keylink.fromFragment(`#z=${bomb}`, 'twirl'),
      new Error(`the link's keys inflate to more than ${keylink.MAX_LINK_BYTES} bytes, the most a link may hold`));
  const grown = process.memoryUsage().rss - before;
  assert.ok(grown < 4 * keylink.MAX_LINK_BYTES, `inflating the bomb took ${grown} bytes`);
});

test('a link and a log hold at most MAX_KEYS keys: the cap itself passes, one more is refused', async () => {
  const N = keylink.MAX_KEYS;
  const at = await keylink.fromFragment(`#clock=1&log=${'1,'.repeat(N - 1)}1`, 'twirl');
  assert.equal(at.text.split('\n').length, 3 + N + 1);
  assert.match(at.text, new RegExp(`\nkey ${N} 32\n$`));
  const over = `#clock=1&log=${'1,'.repeat(N)}1`;
  const refusal = new Error(`the link holds more than ${N} keys, the most a log may hold`);
  await assert.rejects(keylink.fromFragment(over, 'twirl'), refusal);
  // Compressed, the same.
  await assert.rejects(keylink.fromFragment(`#z=${await packed('clock=1&log=1', ',1', N)}`, 'twirl'), refusal);

  // A log's text: key and getch lines count, comments do not.
  const log = (n) => `mode13 keys 1\nprogram twirl\nclock 1\n# key 1 32\n${'key 1 32\n'.repeat(n - 1)}getch 2 13\n`;
  assert.doesNotThrow(() => keylink.checkKeys(log(N), 'the keys file a.keys'));
  assert.throws(() => keylink.checkKeys(log(N + 1), 'the keys file a.keys'),
      new Error(`the keys file a.keys holds more than ${N} keys, the most a log may hold`));
  assert.throws(() => keylink.parseLog(log(N + 1)), /^Error: the log holds more than/);
});

test('a keys file larger than a whole log of MAX_KEYS keys can be is refused by its size', () => {
  assert.equal(keylink.checkFile('a.keys', keylink.MAX_FILE_BYTES), null);
  assert.equal(keylink.checkFile('a.keys', keylink.MAX_FILE_BYTES + 1),
      `the keys file a.keys is ${keylink.MAX_FILE_BYTES + 1} bytes, more than a log of ${keylink.MAX_KEYS} keys ` +
      `can be (${keylink.MAX_FILE_BYTES} bytes)`);
  // The longest key line times the cap fits.
  assert.ok(`getch 9007199254740991 0 255\n`.length * keylink.MAX_KEYS < keylink.MAX_FILE_BYTES);
});

// The page reads key logs as the native reader does: the shared logs, each read or refused
// at the line and in the words that tests/support/keylogs/expected.txt gives.
test('the page\'s log reader reads and refuses the shared logs as the native reader does', () => {
  const dir = new URL('../../tests/support/keylogs/', import.meta.url);
  const expected = fs.readFileSync(new URL('expected.txt', dir), 'utf8').split('\n')
      .filter((line) => line !== '' && line[0] !== '#');
  assert.ok(expected.length > 40);
  for (const line of expected) {
    const [file, verdict, ...rest] = line.split(' ');
    const text = fs.readFileSync(new URL(file, dir), 'utf8');
    if (verdict === 'ok') {
      const [program, clock, at, end, keys] = rest;
      const log = keylink.parseLog(text);
      const shown = log.events.map((e) => `${e.frame}${e.getch ? 'g' : ''}.${e.codes.join('.')}`).join(',') || '-';
      assert.deepEqual([log.program, log.clock, log.at === null ? '-' : String(log.at),
        log.end === null ? '-' : String(log.end), shown], [program, clock, at, end, keys], file);
    } else {
      const [where, ...why] = rest;
      assert.throws(() => keylink.parseLog(text), (e) => {
        assert.equal(e.line, where === '-' ? 0 : Number(where), file);
        assert.equal(e.why, why.join(' '), file);
        return true;
      }, file);
    }
  }
});
