// Writes a page of the site with its Content-Security-Policy: node csp.cjs IN OUT.
// The policy is a meta tag (so that it holds on any static host, which sends no header of
// ours), put right after the page's charset, before anything it governs: scripts and
// modules (wasm compiled only from the site's own files), fetches, images, styles, frames and
// workers come from the site itself and from nowhere else. Each inline script of the page is
// allowed by its digest, so that no other inline script runs.
'use strict';
const crypto = require('crypto');
const fs = require('fs');

const POLICY = [
  "default-src 'none'",
  "script-src 'self' 'wasm-unsafe-eval'",  // the inline scripts' digests are added here
  "connect-src 'self'",
  "img-src 'self' blob:",
  "style-src 'self'",
  "manifest-src 'self'",
  "worker-src 'self'",
  "frame-src 'self'",
  "base-uri 'none'",
  "form-action 'none'",
];

// The page's text with its policy in a meta tag after <meta charset="utf-8">.
function withPolicy(html, name) {
  const charset = '<meta charset="utf-8">\n';
  const at = html.indexOf(charset);
  if (at < 0) throw new Error(`${name}: no <meta charset="utf-8"> line to put the policy after`);
  if (/http-equiv="Content-Security-Policy"/i.test(html)) throw new Error(`${name}: already has a policy`);
  const digests = [];
  for (const m of html.matchAll(/<script>([\s\S]*?)<\/script>/g)) {
    digests.push(`'sha256-${crypto.createHash('sha256').update(m[1], 'utf8').digest('base64')}'`);
  }
  const policy = POLICY.map((d) => (d.startsWith('script-src ') ? [d, ...digests].join(' ') : d));
  const meta = `<meta http-equiv="Content-Security-Policy" content="${policy.join('; ')}">\n`;
  return html.slice(0, at + charset.length) + meta + html.slice(at + charset.length);
}

module.exports = {withPolicy, POLICY};

if (require.main === module) {
  const [input, output] = process.argv.slice(2);
  if (!input || !output) {
    console.error('usage: node csp.cjs IN OUT');
    process.exit(2);
  }
  try {
    fs.writeFileSync(`${output}.new`, withPolicy(fs.readFileSync(input, 'utf8'), input));
    fs.renameSync(`${output}.new`, output);
  } catch (e) {
    console.error(`csp: ${e.message}`);
    process.exit(1);
  }
}
