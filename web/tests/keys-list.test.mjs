// The page's key codes are the machine's: every key that web/keys.js hands the program is
// one of platform/pc.h's named keys (kNamedKeys), with the same code and the same plain or
// extended form, so that a key typed on the page reads in getch as it does in a window.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const keys = createRequire(import.meta.url)(path.join(root, 'web/keys.js'));

// The machine's list: each {"Name", constant, extended} row of kNamedKeys, with the
// constants' values read from the header.
function machineKeys() {
  const header = fs.readFileSync(path.join(root, 'platform/pc.h'), 'utf8');
  const value = {};
  for (const [, name, v] of header.matchAll(/inline constexpr std::uint8_t (k\w+) = (\d+);/g)) value[name] = Number(v);
  const table = header.slice(header.indexOf('kNamedKeys[] = {'));
  const list = {};
  for (const [, name, constant, extended] of table.slice(0, table.indexOf('};')).matchAll(/\{"(\w+)", (k\w+), (true|false)\}/g)) {
    assert.ok(constant in value, `${constant} has no value in pc.h`);
    list[name] = extended === 'true' ? [0, value[constant]] : [value[constant]];
  }
  assert.ok(Object.keys(list).length > 20, 'kNamedKeys not found in platform/pc.h');
  return list;
}

// The browser's names of the keys whose names differ from the machine's.
const BROWSER_NAME = {Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight', Space: ' '};

test('every key the page gives the program has the named key\'s codes from the machine\'s list', () => {
  const machine = machineKeys();
  for (const [name, codes] of Object.entries(machine)) {
    const given = keys.codesFor({key: BROWSER_NAME[name] || name, code: '', ctrlKey: false, altKey: false, metaKey: false});
    // The page's own keys (F9, F10, F12, Pause; F11 while paused) and Tab never reach the program.
    if (given === null) {
      assert.ok(keys.PAGE_KEYS.includes(name) || name === 'Tab' || name === 'ShiftTab', `${name} gives the program nothing`);
      continue;
    }
    assert.deepEqual(given, codes, `${name}`);
  }
});
