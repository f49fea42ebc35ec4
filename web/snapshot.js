// Snapshots of a run on the page: the whole state of the module (its memory, which holds the
// machine, the host and the program's stack as unwound at the page's yield; the asyncify
// data that rewinds it; the file table), taken and put back while the run is yielded, so
// that a page goes back to a frame it has passed without running from the start, or starts
// a second instance (a trial) where the first one is. Frames after a snapshot put back are
// the unbroken run's, byte for byte: nothing of the run lives outside what is kept.
// Both only while the run is yielded: in a timer's or message's callback, or a microtask
// queued from draw() or progress() (a hook itself runs inside the module, not yielded).
//   Module.snapshot(previous) -> a snapshot at frame Module.yieldedAt; memory is kept in
//     4 KB chunks, a chunk of zeros as null, and a chunk the same as in `previous` (a
//     snapshot of this module) shared with it, so a series of snapshots costs what changed
//     between them.
//   Module.restore(snapshot, log, stopAt, covers) -> 0, or the host's status for a log it
//     refuses: the run (this instance or another of the same module, yielded) becomes the
//     snapshot's; woken, it goes on from there. With a log (its text), the run follows that
//     log's keys after the snapshot's frame (until a key of the page's own; a run with a
//     schedule of its own, keys= or frames=, has that schedule's keys past frame covers, the
//     last the log holds the run's keys for), and goes to frame stopAt unseen and shows it
//     paused (0: shows every frame).
//   Module.snapshotBytes(list) -> the bytes a list of snapshots holds (shared chunks once).
// (An emscripten JavaScript library, like files.js.)
// A module built without the page's yield (MODE13_WEB_ASYNCIFY=OFF, for node alone) has no
// yielded state to keep, and offers nothing.
#if !ASYNCIFY
mergeInto(LibraryManager.library, {
  mode13_offer_snapshots: function() {},
});
#else
mergeInto(LibraryManager.library, {
  // Called by the host on a page, so that the module has these.
  mode13_offer_snapshots__deps: ['$Snapshots'],
  mode13_offer_snapshots: function() {
    Module['snapshot'] = Snapshots.take;
    Module['restore'] = Snapshots.restore;
    Module['snapshotBytes'] = Snapshots.bytes;
  },
  $Snapshots__deps: ['$Files', '$Asyncify'],
  $Snapshots: {
    CHUNK: 4096,
    FOLLOW: '/tmp/follow.keys',
    // True between the unwinding of a yield and the rewinding that wakes it.
    yielded: function() {
      return Asyncify.state === Asyncify.State.Normal && !!Asyncify.currData;
    },
    // True when memory from `at` holds chunk (null: zeros) to its end.
    same: function(chunk, at, end) {
      var b = new Int32Array(HEAPU8.buffer, at, (end - at) >> 2);
      var i, n = b.length;
      if (chunk === null) {
        for (i = 0; i < n; i++) if (b[i] !== 0) return false;
        return true;
      }
      if (chunk.length !== end - at) return false;
      var a = new Int32Array(chunk.buffer, chunk.byteOffset, n);
      for (i = 0; i < n; i++) if (a[i] !== b[i]) return false;
      return true;
    },
    take: function(previous) {
      if (!Snapshots.yielded()) throw new Error('a snapshot is taken only while the run is yielded');
      var size = HEAPU8.length, chunks = [];
      for (var at = 0; at < size; at += Snapshots.CHUNK) {
        var end = Math.min(at + Snapshots.CHUNK, size);
        var old = previous ? previous.chunks[chunks.length] : undefined;
        if (old !== undefined && Snapshots.same(old, at, end)) chunks.push(old);
        else chunks.push(Snapshots.same(null, at, end) ? null : HEAPU8.slice(at, end));
      }
      return {frame: Module['yieldedAt'], size: size, chunks: chunks, data: Asyncify.currData,
              files: Snapshots.saveFiles(previous && previous.files)};
    },
    // The file table (what the page gave and the run wrote so far) and the open files.
    saveFiles: function(previous) {
      var table = {};
      for (var path in Files.table) {
        var e = Files.table[path], old = previous && previous.table[path];
        table[path] = old && old.source === e && old.version === e.version ? old
            : {source: e, version: e.version, data: e.data.slice(0, e.size), size: e.size, ino: e.ino};
      }
      var open = {};
      for (var fd in Files.open) {
        var f = Object.assign({}, Files.open[fd]);
        if (f.entry) f.entry = f.path;  // re-linked to the table on restore
        open[fd] = f;
      }
      return {table: table, open: open, next: Files.next, inode: Files.inode,
              inodes: Object.assign({}, Files.inodes), lines: {1: Files.lines[1].slice(), 2: Files.lines[2].slice()}};
    },
    loadFiles: function(s) {
      var table = {}, byPath = {};
      for (var path in s.table) {
        var e = s.table[path];
        var data = new Uint8Array(Math.max(e.size, 256));
        data.set(e.data);
        byPath[path] = table[path] = {data: data, size: e.size, ino: e.ino, version: e.version};
      }
      Files.table = table;
      Files.open = {};
      for (var fd in s.open) {
        var f = Object.assign({}, s.open[fd]);
        if (typeof f.entry === 'string') f.entry = byPath[Files.full(f.entry)] || byPath[f.entry];
        Files.open[fd] = f;
      }
      Files.next = s.next;
      Files.inode = s.inode;
      Files.inodes = Object.assign({}, s.inodes);
      Files.lines = {1: s.lines[1].slice(), 2: s.lines[2].slice()};
    },
    restore: function(s, log, stopAt, covers) {
      if (!Snapshots.yielded()) throw new Error('a run is restored only while it is yielded');
      if (HEAPU8.length < s.size) {
        wasmMemory.grow((s.size - HEAPU8.length) / 65536);
        updateGlobalBufferAndViews(wasmMemory.buffer);
      }
      s.chunks.forEach(function(chunk, i) {
        var at = i * Snapshots.CHUNK;
        if (chunk) HEAPU8.set(chunk, at);
        else HEAPU8.fill(0, at, Math.min(at + Snapshots.CHUNK, s.size));
      });
      HEAPU8.fill(0, s.size);
      Asyncify.currData = s.data;
      Snapshots.loadFiles(s.files);
      Module['yieldedAt'] = s.frame;
      if (log === undefined || log === null) return 0;
      // Under node the module's files are node's.
      var path = Snapshots.FOLLOW;
      if (Files.node) {
        path = require('path').join(require('os').tmpdir(), 'mode13-follow-' + process.pid + '.keys');
        Files.node.writeFileSync(path, log);
      } else {
        Module['writeFile'](path, log);
      }
      Module['followPath'] = path;
      return Module['_mode13_page_follow'](stopAt || 0, covers || 0);
    },
    bytes: function(list) {
      var seen = new Set(), total = 0;
      list.forEach(function(s) {
        s.chunks.forEach(function(c) {
          if (c && !seen.has(c)) seen.add(c), total += c.length;
        });
        for (var path in s.files.table) {
          var e = s.files.table[path];
          if (!seen.has(e)) seen.add(e), total += e.data.length;
        }
      });
      return total;
    },
  },
});
#endif
