// The link encoding of a key log (web/keylink.js), under node: a log goes into a link and
// comes back as the same bytes, and a damaged link is one line saying what is wrong.
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {test} from 'node:test';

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
  ];
  for (const [fragment, why] of damaged) {
    await assert.rejects(keylink.fromFragment(fragment, 'twirl'), (e) => {
      assert.match(e.message, why, fragment);
      assert.match(e.message, /^the link[^\n]*$/, fragment);
      return true;
    });
  }
});
