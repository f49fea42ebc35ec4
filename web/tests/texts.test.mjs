// The programs are described once, in programs/registry.json: the README's table of
// programs says what the registry's summaries and bytes to video memory say, program for
// program, in its order.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {test} from 'node:test';

const read = (rel) => fs.readFileSync(new URL(`../../${rel}`, import.meta.url), 'utf8');

test('the README\'s table of programs is the registry\'s summaries', () => {
  const registry = JSON.parse(read('programs/registry.json'));
  const table = read('README.md').split('\n| program | what it shows | bytes to video memory a frame |\n|---|---|---|\n')[1];
  assert.ok(table, 'no table of programs in the README');
  const rows = table.split('\n\n')[0].split('\n').map((row) => {
    const m = /^\| `([a-z0-9]+)` \| (.*) \| ([^|]*) \|$/.exec(row);
    assert.ok(m, `not a row of the table: ${row}`);
    return [m[1], m[2].replace(/`/g, ''), m[3]];
  });
  assert.deepEqual(rows, registry.programs.map((p) => [p.name, p.summary, p.video_bytes]));
});
