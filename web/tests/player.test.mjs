// The player page's script is one player object (window.mode13) assembled from its parts
// (web/player/*.js), each a function of one internal interface p returning what it gives the
// others. The page's other scripts use only the player's API.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const PARTS = ['run', 'seeks', 'trials', 'controls'];

// The code alone: no comments.
function code(file) {
  return fs.readFileSync(path.join(web, file), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '').replace(/\/\/.*$/gm, '');
}
// The top-level names of an object literal's text (after its opening brace).
function keys(text) {
  const names = [];
  let depth = 0;
  for (const m of text.matchAll(/[{}()[\]]|(?:^|,)\s*([A-Za-z_$][\w$]*)\s*:/g)) {
    if ('{(['.includes(m[0])) depth++;
    else if ('})]'.includes(m[0])) {
      if (--depth < 0) break;
    } else if (depth === 0) names.push(m[1]);
  }
  return names;
}

test('every name a part takes from the internal interface is one that the page or a part gives', () => {
  const player = code('player/player.js');
  const given = new Map();
  const at = player.indexOf('var p = {');
  assert.ok(at >= 0, 'player.js builds no p');
  for (const k of keys(player.slice(at + 'var p = {'.length))) given.set(k, 'player.js');
  for (const part of PARTS) {
    const text = code(`player/${part}.js`);
    const back = text.lastIndexOf('return {');
    assert.ok(back >= 0, `${part}.js returns nothing`);
    for (const k of keys(text.slice(back + 'return {'.length))) {
      assert.ok(!given.has(k), `${k} is given by ${given.get(k)} and ${part}.js`);
      given.set(k, `${part}.js`);
    }
  }
  for (const file of ['player.js', ...PARTS.map((p) => `${p}.js`)]) {
    for (const m of code(`player/${file}`).matchAll(/\bp\.([A-Za-z_$][\w$]*)/g)) {
      assert.ok(given.has(m[1]), `${file} uses p.${m[1]}, which nothing gives`);
    }
  }
});

test('the page\'s other scripts use the player through its API alone: no part, no event of their own', () => {
  for (const file of ['study.js', 'compare.js', 'index.js']) {
    const text = code(file);
    assert.doesNotMatch(text, /mode13Player/, `${file} reaches into the player's parts`);
    assert.doesNotMatch(text, /dispatchEvent|new (Custom)?Event\b/, `${file} makes an event of its own`);
  }
  // The parts load before the player that assembles them, which is the page's last but study.js.
  const scripts = [...fs.readFileSync(path.join(web, 'play.html'), 'utf8').matchAll(/<script src="([^"]+)"/g)]
      .map((m) => m[1]);
  const player = scripts.indexOf('player/player.js');
  for (const part of PARTS) {
    const i = scripts.indexOf(`player/${part}.js`);
    assert.ok(i >= 0 && i < player, `play.html loads player/${part}.js ${i < 0 ? 'not at all' : 'after player.js'}`);
  }
});
