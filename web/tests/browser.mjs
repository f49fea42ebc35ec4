// Debian's chromium, headless, driven by playwright-core (no browser download).
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {chromium} from 'playwright-core';

// The chromium binary: $CHROMIUM, else the one on PATH (Debian's /usr/bin/chromium is a
// wrapper script; the binary beside its libraries is taken when it is there).
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  if (fs.existsSync('/usr/lib/chromium/chromium')) return '/usr/lib/chromium/chromium';
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium found (scripts/setup web installs it, or set CHROMIUM)');
}

// A headless browser with a fresh profile; close() removes the profile. The site's service
// worker is blocked unless serviceWorkers is 'allow': a test that changes what the server
// answers must not be answered from the worker's cache.
export async function launch({serviceWorkers = 'block'} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mode13-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    serviceWorkers,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}
