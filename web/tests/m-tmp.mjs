import {serve} from '/work/main/web/serve.mjs';
import {launch} from '/work/main/web/tests/browser.mjs';
const [site, ...names] = process.argv.slice(2);
const server = await serve(site, {port: 0});
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();
const warm = await browser.context.newPage(); await warm.goto(`${base}index.html`); await warm.close();
for (const name of names) for (let i = 0; i < 5; i++) {
  const page = await browser.context.newPage();
  const cdp = await browser.context.newCDPSession(page);
  await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
  await page.goto(`${base}play.html?program=${name}`);
  await page.waitForFunction(() => window.mode13 && window.mode13.firstFrameAt !== null, null, {timeout: 60000});
  const r = await page.evaluate(() => ({T: window.T, dcl: performance.getEntriesByType('navigation')[0].domContentLoadedEventStart,
     res: performance.getEntriesByType('resource').filter(e => /wasm|raw|spr|pcx|programs|\.js/.test(e.name)).map(e => `${e.name.split('/').pop()}:${e.responseEnd|0}`)}));
  console.log(name, r.T.map(([k, v]) => `${k}=${v|0}`).join(' '), 'dcl=' + (r.dcl|0), r.res.join(' '));
  await page.close();
}
await browser.close(); server.close();
