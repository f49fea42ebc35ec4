// A plain static file server for the built site: no special headers, as any static host,
// and only the site's own regular files.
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

// How much of a file is read ahead of the connection: a response never holds more.
const BUFFER = 64 * 1024;

function refuse(res, status) {
  res.writeHead(status, {'Content-Type': 'text/plain; charset=utf-8'}).end(status === 400 ? 'bad request' : 'not found');
}

// Serves dir on host:port (port 0: any free one); hide: site paths ('data/tmap.raw') that
// answer 404. Only the site's regular files are served: each path is resolved to its real
// path (links followed), and anything that lies outside the site's folder, or is not a
// regular file (a folder, a FIFO, a device), answers 404. Files are streamed, BUFFER bytes
// at a time as the connection takes them. Resolves to the listening server; rejects when
// dir is not a folder or the address cannot be had.
export function serve(dir, {port = 8000, host = '127.0.0.1', hide = new Set()} = {}) {
  let root;
  try {
    root = fs.realpathSync(path.resolve(dir));
  } catch {
    return Promise.reject(new Error(`there is no folder ${dir}`));
  }
  if (!fs.statSync(root).isDirectory()) return Promise.reject(new Error(`${dir} is not a folder`));
  const within = root.endsWith(path.sep) ? root : root + path.sep;
  const server = http.createServer((req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    } catch {
      refuse(res, 400);
      return;
    }
    // A NUL byte is no file's name; fs would refuse it outright.
    if (rel.includes('\0')) {
      refuse(res, 400);
      return;
    }
    if (rel === '' || rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, rel);
    if (!file.startsWith(within) || hide.has(rel)) {
      refuse(res, 404);
      return;
    }
    fs.realpath(file, (err, real) => {
      if (err || !real.startsWith(within)) {
        refuse(res, 404);
        return;
      }
      // Opened without waiting for a writer (a FIFO put there since) and without following
      // a link put there since; then it must be a regular file.
      fs.open(real, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK | fs.constants.O_NOFOLLOW, (err, fd) => {
        if (err) {
          refuse(res, 404);
          return;
        }
        fs.fstat(fd, (err, stat) => {
          if (err || !stat.isFile()) {
            fs.close(fd, () => {});
            refuse(res, 404);
            return;
          }
          res.writeHead(200, {'Content-Type': TYPES[path.extname(real)] || 'application/octet-stream',
            'Content-Length': stat.size});
          if (req.method === 'HEAD') {
            fs.close(fd, () => {});
            res.end();
            return;
          }
          // Never more than the size it had: a file that grows meanwhile is cut there.
          const stream = fs.createReadStream(null, {fd, highWaterMark: BUFFER, start: 0, end: Math.max(0, stat.size - 1)});
          if (stat.size === 0) {
            stream.destroy();
            res.end();
            return;
          }
          stream.on('error', () => res.destroy());
          res.on('close', () => stream.destroy());
          stream.pipe(res);
        });
      });
    });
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
