// A key log in a link: the clock, the keys with their frames and codes, and the end, in
// a URL's fragment, and back to the key log's text. The module writes and reads the logs
// themselves; this only moves their lines in and out of the link. The fragment (see
// docs/page.md, "Replays on the page"):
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
//
// Both have a size: a link's text inflates to at most MAX_LINK_BYTES (the inflating stops
// there, so a deflate bomb costs no more than that), a keys file is at most MAX_FILE_BYTES,
// and a log, from either, holds at most MAX_KEYS keys. Past one, the page refuses it in one
// line and the run in progress goes on.
'use strict';

(function(root) {
  var HEAD = 'mode13 keys 1';
  var SPACE = 32;
  // Past this length a fragment is offered compressed, when that is shorter.
  var COMPRESS_FROM = 2000;
  // A million keys is hours of play at any pace; a link of them is a few megabytes, a log
  // a few tens (at most 29 bytes a key line).
  var MAX_KEYS = 1000000;
  var MAX_LINK_BYTES = 16 * 1024 * 1024;
  var MAX_FILE_BYTES = 32 * 1024 * 1024;

  function tooManyKeys(what) {
    return new Error(what + ' holds more than ' + MAX_KEYS + ' keys, the most a log may hold');
  }

  // Throws the one-line refusal when a key log's text holds more keys than a log may; what
  // names it ("the keys file x.keys"). Counts without splitting the text.
  function checkKeys(text, what) {
    var keys = /(?:^|\n)[ \t]*(?:key|getch)[ \t]/g;
    var n = 0;
    while (keys.exec(text) !== null) {
      if (++n > MAX_KEYS) throw tooManyKeys(what);
    }
  }

  // The one-line refusal of a keys file of size bytes named name, or null when it may be read.
  function checkFile(name, size) {
    if (size <= MAX_FILE_BYTES) return null;
    return 'the keys file ' + name + ' is ' + size + ' bytes, more than a log of ' + MAX_KEYS +
        ' keys can be (' + MAX_FILE_BYTES + ' bytes)';
  }

  // The native reader's bounds (host/replay.h), and its rules, line for line: the shared
  // logs of tests/support/keylogs hold every reader to them.
  var MAX_LINE = 4096;
  var MAX_FRAME = 9007199254740991;  // 2^53 - 1
  var MAX_CLOCK = 9007199254740991;
  var MAX_GAP = 100000;

  // A refusal: {line (0: the whole log), why}, its message "LINE: WHY" (or "WHY").
  function refusal(line, why) {
    var e = new Error(line ? line + ': ' + why : why);
    e.line = line;
    e.why = why;
    return e;
  }

  // Walks a key log's text line by line, handing each key to onEvent(frame, codes, getch)
  // (codes: an array of numbers) in the log's order, without splitting the text or keeping
  // the keys; returns {program, clock (text), at, end (each null for none)}. Throws the
  // native reader's refusal (see refusal()); maxGap: the bound on gaps (MAX_GAP).
  function walkLog(text, onEvent, maxGap) {
    checkKeys(text, 'the log');
    maxGap = maxGap || MAX_GAP;
    var log = {program: null, clock: null, at: null, end: null};
    var head = false, lineNo = 0, last = 0, atLine = 0, keys = 0;
    var digits = /^\d+$/;
    function gap(frame) {
      return refusal(lineNo, 'frame ' + frame + ' is more than ' + maxGap + ' frames after ' +
          (last === 0 ? 'the start' : 'the key at frame ' + last) +
          ', longer than a replay waits (--max-gap raises the bound)');
    }
    for (var from = 0; from < text.length;) {
      var to = text.indexOf('\n', from);
      if (to < 0) to = text.length;
      lineNo++;
      if (to - from > MAX_LINE)
        throw refusal(lineNo, 'a line longer than ' + MAX_LINE + ' bytes: not a key log');
      var line = text.slice(from, text[to - 1] === '\r' ? to - 1 : to);
      from = to + 1;
      if (!head && (line.charCodeAt(0) === 0xfeff || line.indexOf('\u00ef\u00bb\u00bf') === 0))
        throw refusal(lineNo, 'starts with a byte-order mark: a key log is plain ASCII text, without one');
      if (line === '' || line[0] === '#') continue;
      if (!head) {
        if (line !== HEAD) throw refusal(lineNo, 'not a key log of this version (the first line must be "' + HEAD + '")');
        head = true;
        continue;
      }
      var words = line.split(/[ \t]+/).filter(function(w) { return w !== ''; });
      var what = words.length ? words.shift() : '';
      if (log.end !== null) throw refusal(lineNo, 'nothing may follow the end line');
      if (what === 'program') {
        if (words.length !== 1 || log.program !== null) throw refusal(lineNo, 'one program line with one name');
        log.program = words[0];
      } else if (what === 'clock') {
        var c = words[0];
        if (words.length !== 1 || log.clock !== null || !/^-?\d+$/.test(c) || Math.abs(Number(c)) > MAX_CLOCK)
          throw refusal(lineNo, 'one clock line with whole seconds (from -' + MAX_CLOCK + ' to ' + MAX_CLOCK + ')');
        log.clock = String(Number(c));
      } else if (what === 'key' || what === 'getch') {
        var frame = Number(words[0]);
        if (words.length < 2 || words.length > 3 || !digits.test(words[0]) || frame === 0 || frame > MAX_FRAME)
          throw refusal(lineNo, 'a key line is the frame (from 1 to ' + MAX_FRAME + ') and one code, or 0 and a scan code');
        var codes = words.slice(1).map(function(w) {
          if (!digits.test(w) || Number(w) > 255) throw refusal(lineNo, 'key codes run from 0 to 255');
          return Number(w);
        });
        if (codes.length === 2 && codes[0] !== 0) throw refusal(lineNo, 'two codes are an extended key: 0, then its scan code');
        if (frame < last) throw refusal(lineNo, 'frame numbers must not fall');
        if (frame - last > maxGap) throw gap(frame);
        if (++keys > MAX_KEYS) throw refusal(lineNo, 'more than ' + MAX_KEYS + ' keys, more than a key log holds');
        onEvent(frame, codes, what === 'getch');
        last = frame;
      } else if (what === 'at') {
        var n = Number(words[0]);
        if (words.length !== 1 || log.at !== null || !digits.test(words[0]) || n === 0 || n > MAX_FRAME)
          throw refusal(lineNo, 'one at line with a frame number (from 1 to ' + MAX_FRAME + ')');
        log.at = n;
        atLine = lineNo;
      } else if (what === 'end') {
        var e = Number(words[0]);
        if (words.length !== 1 || !digits.test(words[0]) || e > MAX_FRAME)
          throw refusal(lineNo, 'the end line is the number of frames (up to ' + MAX_FRAME + ')');
        if (e < last) throw refusal(lineNo, 'the run ends before its last key');
        if (e - last > maxGap) throw gap(e);
        log.end = e;
      } else {
        throw refusal(lineNo, 'unknown line "' + line.slice(0, 40) + '"');
      }
    }
    if (!head) throw refusal(0, 'empty: not a key log');
    if (log.program === null || log.clock === null) throw refusal(0, 'the program and clock lines are missing');
    log.last = last;
    if (log.at !== null) {
      var why = beyond(log, log.at, maxGap);
      if (why) throw refusal(atLine, 'at ' + log.at + ' ' + why);
    }
    return log;
  }

  // Why a replay of log (walkLog's) cannot be opened at frame at, or null when it can.
  function beyond(log, at, maxGap) {
    if (log.end !== null && at > log.end) return 'lies past the end of the run (frame ' + log.end + ')';
    if (at > log.last && at - log.last > maxGap) {
      return 'lies more than ' + maxGap + ' frames after ' +
          (log.last === 0 ? 'the start' : 'the last key (frame ' + log.last + ')') +
          ', longer than a replay waits (--max-gap raises the bound)';
    }
    return null;
  }

  // Why a key log's text cannot be opened at frame at (as --at N), or null when it can.
  function atRefusal(text, at) {
    return beyond(walkLog(text, function() {}), at, MAX_GAP);
  }

  // The key log's text as {program, clock, events: [{frame, codes, getch}], end (or null)};
  // throws as walkLog does.
  function parseLog(text) {
    var events = [];
    var log = walkLog(text, function(frame, codes, getch) { events.push({frame: frame, codes: codes, getch: getch}); });
    log.events = events;
    return log;
  }

  function keyLine(frame, codes, getch) {
    return (getch ? 'getch ' : 'key ') + frame + ' ' + codes.join(' ') + '\n';
  }

  // The key log's text, laid out as the module writes it.
  function formatLog(log) {
    var text = HEAD + '\nprogram ' + log.program + '\nclock ' + log.clock + '\n';
    log.events.forEach(function(e) { text += keyLine(e.frame, e.codes, e.getch); });
    if (log.at !== undefined && log.at !== null) text += 'at ' + log.at + '\n';
    return text + (log.end !== null ? 'end ' + log.end + '\n' : '');
  }

  // A key log's text laid out as the module writes it, read a line at a time.
  function normalize(text) {
    var keys = '';
    var log = walkLog(text, function(frame, codes, getch) { keys += keyLine(frame, codes, getch); });
    return HEAD + '\nprogram ' + log.program + '\nclock ' + log.clock + '\n' + keys +
        (log.at !== null ? 'at ' + log.at + '\n' : '') + (log.end !== null ? 'end ' + log.end + '\n' : '');
  }

  // The link's keys of a key log's text, and the log's clock and end.
  function encodeLog(text) {
    var last = 0, items = '';
    var log = walkLog(text, function(frame, codes, getch) {
      var item = String(frame - last) + (getch ? '~' : '');
      last = frame;
      if (!(codes.length === 1 && codes[0] === SPACE)) item += '.' + codes.join('.');
      items += (items === '' ? '' : ',') + item;
    });
    log.items = items;
    return log;
  }

  // The key lines of a link's keys, each ending in "\n"; walks the text without splitting it.
  function decodeEvents(text) {
    if (text === '') return '';
    var item = /(\d+)(~?)((?:\.\d+){0,2})(,|$)/y;
    var frame = 0, at = 0, n = 0, lines = '';
    for (;;) {
      item.lastIndex = at;
      var m = item.exec(text);
      if (!m) {
        var rest = text.slice(at, at + 20);
        throw new Error('the link\'s keys are damaged at "' + rest.split(',')[0] + '"');
      }
      if (++n > MAX_KEYS) throw tooManyKeys('the link');
      frame += Number(m[1]);
      lines += keyLine(frame, m[3] ? m[3].slice(1).split('.') : [SPACE], m[2] === '~');
      at = item.lastIndex;
      if (m[4] === '') return lines;
    }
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

  // The text that packed (raw deflate) inflates to, given up as soon as it passes
  // MAX_LINK_BYTES. The stream inflates each piece it is given in full, so it is given the
  // link a small piece at a time, each taken only once the last one's text has been read:
  // a bomb is inflated no further than the cap and one piece (at most about a megabyte).
  var PIECE = 1024;
  function inflate(packed) {
    var stream = new DecompressionStream('deflate-raw');
    var writer = stream.writable.getWriter(), reader = stream.readable.getReader();
    var chunks = [], size = 0, over = false;
    function feed(at) {
      if (over) return Promise.resolve();
      if (at >= packed.length) return writer.close();
      return writer.ready.then(function() {
        if (over) return;
        writer.write(packed.subarray(at, at + PIECE)).catch(function() {});
        return feed(at + PIECE);
      });
    }
    feed(0).catch(function() { /* the reader reports it */ });
    function next() {
      return reader.read().then(function(r) {
        if (r.done) {
          var whole = new Uint8Array(size), at = 0;
          chunks.forEach(function(c) { whole.set(c, at); at += c.length; });
          return new TextDecoder().decode(whole);
        }
        size += r.value.length;
        if (size > MAX_LINK_BYTES) {
          over = true;
          chunks = [];
          reader.cancel().catch(function() {});
          throw new Error('the link\'s keys inflate to more than ' + MAX_LINK_BYTES + ' bytes, the most a link may hold');
        }
        chunks.push(r.value);
        return next();
      }, function() { throw new Error('the link\'s keys are damaged (z= does not decompress)'); });
    }
    return next();
  }

  // The fragment (without "#") for a key log's text and the frame to open at (0: none);
  // a Promise, as compressing is.
  function toFragment(text, at) {
    var log = encodeLog(text);
    var body = 'clock=' + log.clock + '&log=' + log.items + (log.end !== null ? '&end=' + log.end : '');
    var head = at ? 'at=' + at + '&' : '';
    if (body.length < COMPRESS_FROM || typeof CompressionStream !== 'function') return Promise.resolve(head + body);
    return through(new CompressionStream('deflate-raw'), new TextEncoder().encode(body)).then(function(packed) {
      var z = 'z=' + toBase64url(packed);
      return head + (z.length < body.length ? z : body);
    });
  }

  // The refusal of a link that gives one of these fields more than once (which of the two
  // was meant cannot be told, as a log with two clock lines), or null.
  function repeatedField(params, names) {
    for (var i = 0; i < names.length; i++) {
      if (params.getAll(names[i]).length > 1)
        return new Error('the link gives ' + names[i] + '= more than once (one of each field)');
    }
    return null;
  }

  // {text, at} from a fragment (with or without "#") that holds a log, for program: the
  // key log's text and the frame to open at (0: none); null when the fragment holds no
  // log. A Promise; rejects with a one-line message when the fragment is damaged.
  function fromFragment(fragment, program) {
    var params = new URLSearchParams(fragment.replace(/^#/, ''));
    var twice = repeatedField(params, ['at', 'z', 'clock', 'log', 'end']);
    if (twice) return Promise.reject(twice);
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
      body = inflate(packed).then(function(text) { return new URLSearchParams(text); });
    } else if (params.has('log') || params.has('clock')) {
      body = Promise.resolve(params);
    } else {
      return Promise.resolve(null);
    }
    return body.then(function(p) {
      var again = repeatedField(p, ['clock', 'log', 'end']);
      if (again) throw again;
      if (!/^-?\d+$/.test(p.get('clock') || '')) throw new Error('the link has no clock (clock=SECONDS)');
      var end = p.get('end');
      if (end !== null && !/^\d+$/.test(end)) throw new Error('the link\'s end (end=' + end + ') is not a frame count');
      var text = HEAD + '\nprogram ' + program + '\nclock ' + p.get('clock') + '\n' +
          decodeEvents(p.get('log') || '') + (end === null ? '' : 'end ' + Number(end) + '\n');
      return {text: text, at: at};
    });
  }

  var api = {parseLog: parseLog, formatLog: formatLog, toFragment: toFragment, fromFragment: fromFragment,
    normalize: normalize, checkKeys: checkKeys, checkFile: checkFile, atRefusal: atRefusal,
    MAX_KEYS: MAX_KEYS, MAX_LINK_BYTES: MAX_LINK_BYTES, MAX_FILE_BYTES: MAX_FILE_BYTES};
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.keylink = api;
})(this);
