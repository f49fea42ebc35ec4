// A key log in a link: the clock, the keys with their frames and codes, and the end, in
// a URL's fragment, and back to the key log's text. The module writes and reads the logs
// themselves; this only moves their lines in and out of the link. The fragment (see the
// README, "Links"):
//
//   #at=632&clock=1000000000&log=320,240.0.59,72~.13&end=710
//
//   at     the frame the page opens paused at
//   clock  what time() reported
//   log    the keys: per key the frames since the previous key (the first counts from 0),
//          then "~" for a key that came while getch waited, then each code after a "."
//          (no code: a space, 32, the key a tap gives)
//   end    the run ended after that many kbhit calls (a finished run only)
//   z      instead of clock, log and end: the same text compressed (deflate, raw), in
//          base64url, for long logs when that is shorter
'use strict';

(function(root) {
  var HEAD = 'mode13 keys 1';
  var SPACE = 32;
  // Past this length a fragment is offered compressed, when that is shorter.
  var COMPRESS_FROM = 2000;

  // The key log's text as {program, clock, events: [{frame, codes, getch}], end (or null)};
  // throws on a line it does not know (the module's reader has the final word).
  function parseLog(text) {
    var log = {program: null, clock: null, events: [], end: null};
    var head = false;
    text.split('\n').forEach(function(raw) {
      var line = raw.replace(/\r$/, '');
      if (line === '' || line[0] === '#') return;
      if (!head) {
        if (line !== HEAD) throw new Error('not a key log (the first line must be "' + HEAD + '")');
        head = true;
        return;
      }
      var words = line.trim().split(/\s+/);
      var what = words.shift();
      if (what === 'program' && words.length === 1) log.program = words[0];
      else if (what === 'clock' && words.length === 1 && /^-?\d+$/.test(words[0])) log.clock = words[0];
      else if ((what === 'key' || what === 'getch') && words.length >= 2 && words.length <= 3 &&
               words.every(function(w) { return /^\d+$/.test(w); })) {
        log.events.push({frame: Number(words[0]), codes: words.slice(1).map(Number), getch: what === 'getch'});
      } else if (what === 'end' && words.length === 1 && /^\d+$/.test(words[0])) log.end = Number(words[0]);
      else throw new Error('unknown line "' + line.slice(0, 40) + '"');
    });
    if (!head || log.program === null || log.clock === null) throw new Error('not a whole key log');
    return log;
  }

  // The key log's text, laid out as the module writes it.
  function formatLog(log) {
    var lines = [HEAD, 'program ' + log.program, 'clock ' + log.clock];
    log.events.forEach(function(e) { lines.push((e.getch ? 'getch ' : 'key ') + e.frame + ' ' + e.codes.join(' ')); });
    if (log.end !== null) lines.push('end ' + log.end);
    return lines.join('\n') + '\n';
  }

  function encodeEvents(events) {
    var last = 0;
    return events.map(function(e) {
      var item = String(e.frame - last) + (e.getch ? '~' : '');
      last = e.frame;
      if (!(e.codes.length === 1 && e.codes[0] === SPACE)) item += '.' + e.codes.join('.');
      return item;
    }).join(',');
  }

  function decodeEvents(text) {
    if (text === '') return [];
    var frame = 0;
    return text.split(',').map(function(item) {
      var m = /^(\d+)(~?)((?:\.\d+){0,2})$/.exec(item);
      if (!m) throw new Error('the link\'s keys are damaged at "' + item.slice(0, 20) + '"');
      frame += Number(m[1]);
      var codes = m[3] ? m[3].slice(1).split('.').map(Number) : [SPACE];
      return {frame: frame, codes: codes, getch: m[2] === '~'};
    });
  }

  function toBase64url(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64url(text) {
    var s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    var bytes = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
    return bytes;
  }

  function through(stream, bytes) {
    var piped = new Blob([bytes]).stream().pipeThrough(stream);
    return new Response(piped).arrayBuffer().then(function(b) { return new Uint8Array(b); });
  }

  // The fragment (without "#") for a key log's text and the frame to open at (0: none);
  // a Promise, as compressing is.
  function toFragment(text, at) {
    var log = parseLog(text);
    var body = 'clock=' + log.clock + '&log=' + encodeEvents(log.events) + (log.end !== null ? '&end=' + log.end : '');
    var head = at ? 'at=' + at + '&' : '';
    if (body.length < COMPRESS_FROM || typeof CompressionStream !== 'function') return Promise.resolve(head + body);
    return through(new CompressionStream('deflate-raw'), new TextEncoder().encode(body)).then(function(packed) {
      var z = 'z=' + toBase64url(packed);
      return head + (z.length < body.length ? z : body);
    });
  }

  // {text, at} from a fragment (with or without "#") that holds a log, for program: the
  // key log's text and the frame to open at (0: none); null when the fragment holds no
  // log. A Promise; rejects with a one-line message when the fragment is damaged.
  function fromFragment(fragment, program) {
    var params = new URLSearchParams(fragment.replace(/^#/, ''));
    var at = 0;
    if (params.has('at')) {
      if (!/^\d+$/.test(params.get('at')) || Number(params.get('at')) < 1)
        return Promise.reject(new Error('the link\'s frame (at=' + params.get('at') + ') is not a frame number'));
      at = Number(params.get('at'));
    }
    var body;
    if (params.has('z')) {
      var packed;
      try {
        packed = fromBase64url(params.get('z'));
      } catch (e) {
        return Promise.reject(new Error('the link\'s keys are damaged (z= is not base64url)'));
      }
      body = through(new DecompressionStream('deflate-raw'), packed).then(function(b) {
        return new URLSearchParams(new TextDecoder().decode(b));
      }, function() { throw new Error('the link\'s keys are damaged (z= does not decompress)'); });
    } else if (params.has('log') || params.has('clock')) {
      body = Promise.resolve(params);
    } else {
      return Promise.resolve(null);
    }
    return body.then(function(p) {
      if (!/^-?\d+$/.test(p.get('clock') || '')) throw new Error('the link has no clock (clock=SECONDS)');
      var end = p.get('end');
      if (end !== null && !/^\d+$/.test(end)) throw new Error('the link\'s end (end=' + end + ') is not a frame count');
      var log = {program: program, clock: p.get('clock'), events: decodeEvents(p.get('log') || ''),
        end: end === null ? null : Number(end)};
      return {text: formatLog(log), at: at};
    });
  }

  var api = {parseLog: parseLog, formatLog: formatLog, toFragment: toFragment, fromFragment: fromFragment,
    normalize: function(text) { return formatLog(parseLog(text)); }};
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.keylink = api;
})(this);
