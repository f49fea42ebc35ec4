// A plain static file server for the built site: no special headers, as any static host.
//   node web/serve.mjs DIR [--port N] [--host ADDR]   (default 8000, on 127.0.0.1 only;
//   --host 0.0.0.0 or the machine's address lets a phone on the same network in)
// The tests import serve() and may hide files to see how the page copes.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.png': 'image/png', '.gif': 'image/gif',
  '.json': 'application/json', '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json',
};

// Serves dir on host:port (port 0: any free one); hide: site paths ('data/tmap.raw') that
// answer 404. Resolves to the listening server.
export function serve(dir, {port = 8000, host = '127.0.0.1', hide = new Set()} = {}) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (rel === '' || rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, rel);
    if (!file.startsWith(root + path.sep) || hide.has(rel)) {
      res.writeHead(404).end('not found');
      return;
    }
    const answer = (err, body) => {
      if (err) {
        res.writeHead(404).end('not found');
        return;
      }
      res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
      res.end(body);
    };
    try {
      fs.readFile(file, answer);
    } catch {
      // A path fs refuses outright (a NUL byte in it): the request's fault, and the server stays up.
      res.writeHead(400).end('bad request');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let dir = null, port = 8000, host = '127.0.0.1', bad = false;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--port' && i + 1 < args.length && /^[0-9]+$/.test(args[i + 1])) port = Number(args[++i]);
    else if (args[i] === '--host' && i + 1 < args.length && args[i + 1] !== '') host = args[++i];
    else if (!args[i].startsWith('-') && dir === null) dir = args[i];
    else bad = true;
  }
  if (bad || !dir || port > 65535) {
    console.error('usage: node serve.mjs DIR [--port N] [--host ADDR]');
    process.exit(2);
  }
  serve(dir, {port, host}).then(
      (s) => {
        const shown = s.address().family === 'IPv6' ? `[${s.address().address}]` : s.address().address;
        console.log(`serving ${path.resolve(dir)} on http://${shown}:${s.address().port}/ (Ctrl+C stops)`);
      },
      (e) => { console.error(`serve: ${e.message}`); process.exit(1); });
}
