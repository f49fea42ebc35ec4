// The module's file access: exactly the calls the C library makes, in place of emscripten's
// own file system (which is most of a module's JavaScript). Under node every call goes to
// node's fs on the machine's real paths, from node's working directory, as the native
// executable's do. In a page the files are an in-memory table: the data files and key logs
// the page puts there (Module.writeFile), and what the run writes (Module.readFile).
// Standard output and error go to print and printErr, a line at a time.
// (An emscripten JavaScript library: the triple braces and #if are its compile-time macros.)
mergeInto(LibraryManager.library, {
  $Files__postset: 'Files.init();',
  $Files: {
    node: null,  // node's fs, under node
    open: {},  // descriptor -> {path, flags, at, entry (page) or fd (node), seeked (node)}
    next: 3,
    table: {},  // page: path -> {data: Uint8Array, size, ino}
    inodes: {},  // page: directory path -> inode
    lines: {1: [], 2: []},  // bytes of standard output and error before their newline
    // The C library's error numbers of the error codes node reports.
    errnos: {{{ JSON.stringify(Object.fromEntries(['EACCES', 'EBADF', 'EEXIST', 'EFBIG', 'EINVAL', 'EIO', 'EISDIR',
      'ELOOP', 'EMFILE', 'ENAMETOOLONG', 'ENOENT', 'ENOSPC', 'ENOTDIR', 'ENXIO', 'EPERM', 'EPIPE', 'EROFS',
      'ESPIPE', 'ETXTBSY', 'EAGAIN'].map((n) => [n, cDefine(n)]))) }}},

    init: function() {
      if (ENVIRONMENT_IS_NODE) Files.node = require('fs');
      Module['writeFile'] = function(path, data) {
        var bytes = typeof data == 'string' ? new TextEncoder().encode(data) : data;
        Files.table[Files.full(path)] = {data: bytes, size: bytes.length, ino: ++Files.inode};
      };
      // The bytes of a file the run wrote (or was given), or null.
      Module['readFile'] = function(path) {
        var e = Files.table[Files.full(path)];
        return e ? e.data.slice(0, e.size) : null;
      };
    },
    // The C library's (negative) error number for an exception of node's fs.
    errno: function(e) {
      var n = e && e.code && Files.errnos[e.code];
      if (!n) {
        if (!(e && e.code)) throw e;  // a fault of ours, not of the file system
        n = {{{ cDefine('EIO') }}};
      }
      return n;
    },

    // --- The page's table ---
    // The path from the root, without '.', '..' and repeated slashes (the working
    // directory is the root).
    full: function(path) {
      var parts = [];
      path.split('/').forEach(function(p) {
        if (p === '..') parts.pop();
        else if (p && p !== '.') parts.push(p);
      });
      return '/' + parts.join('/');
    },
    isDir: function(path) {
      if (path === '/' || path === '/tmp') return true;
      for (var k in Files.table) if (k.startsWith(path + '/')) return true;
      return false;
    },
    inode: 1,
    // The entry of a file, made (empty) when create is set and its directory is there.
    entry: function(path, create) {
      var e = Files.table[path];
      if (!e && create) {
        if (!Files.isDir(path.slice(0, path.lastIndexOf('/')) || '/')) return null;
        e = Files.table[path] = {data: new Uint8Array(0), size: 0, ino: ++Files.inode};
      }
      return e || null;
    },

    // --- Both ---
    // Writes what stat() says: {dev, ino, mode, nlink, uid, gid, rdev, size, blocks, times}.
    setStat: function(buf, s) {
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_dev, 's.dev', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.__st_dev_padding, '0', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.__st_ino_truncated, 's.ino', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_mode, 's.mode', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_nlink, 's.nlink', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_uid, 's.uid', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_gid, 's.gid', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_rdev, 's.rdev', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.__st_rdev_padding, '0', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_size, 's.size', 'i64') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_blksize, '4096', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_blocks, 's.blocks', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_atim.tv_sec, '(s.atimeMs / 1000) | 0', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_atim.tv_nsec, '0', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_mtim.tv_sec, '(s.mtimeMs / 1000) | 0', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_mtim.tv_nsec, '0', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_ctim.tv_sec, '(s.ctimeMs / 1000) | 0', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_ctim.tv_nsec, '0', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_ino, 's.ino', 'i64') }}};
      return 0;
    },
    // stat() of a path (lstat() when link is set), or of an open descriptor.
    stat: function(path, buf, link) {
      if (Files.node) {
        try {
          return Files.setStat(buf, link ? Files.node.lstatSync(path) : Files.node.statSync(path));
        } catch (e) {
          return -Files.errno(e);
        }
      }
      path = Files.full(path);
      var e = Files.table[path];
      var dir = !e && Files.isDir(path);
      if (!e && !dir) return -{{{ cDefine('ENOENT') }}};
      if (dir && !Files.inodes[path]) Files.inodes[path] = ++Files.inode;
      return Files.setStat(buf, {
        dev: 1, ino: e ? e.ino : Files.inodes[path], mode: e ? {{{ cDefine('S_IFREG') }}} | 420 : {{{ cDefine('S_IFDIR') }}} | 493,
        nlink: 1, uid: 0, gid: 0, rdev: 0, size: e ? e.size : 4096, blocks: 0, atimeMs: 0, mtimeMs: 0, ctimeMs: 0});
    },
    // Copies bytes out of (read) or into (write) the iovecs; the count, or a negative error.
    transfer: function(fd, iov, iovcnt, write) {
      var f = Files.open[fd];
      var total = 0;
      for (var i = 0; i < iovcnt; i++) {
        var ptr = {{{ makeGetValue('iov', C_STRUCTS.iovec.iov_base, 'i32') }}};
        var len = {{{ makeGetValue('iov', C_STRUCTS.iovec.iov_len, 'i32') }}};
        iov += {{{ C_STRUCTS.iovec.__size__ }}};
        var n = Files.node ? Files.nodeTransfer(f, ptr, len, write) : Files.pageTransfer(f, ptr, len, write);
        if (n < 0) return total ? total : n;
        total += n;
        if (n < len) break;
      }
      return total;
    },
    nodeTransfer: function(f, ptr, len, write) {
      for (;;) {
        try {
          // Sequential until a seek (pipes and devices take no position).
          var at = f.seeked ? f.at : null;
          var n = write ? Files.node.writeSync(f.fd, HEAPU8, ptr, len, at)
                        : Files.node.readSync(f.fd, HEAPU8, ptr, len, at);
          f.at += n;
          return n;
        } catch (e) {
          if (e.code !== 'EAGAIN') return -Files.errno(e);
        }
      }
    },
    pageTransfer: function(f, ptr, len, write) {
      var e = f.entry;
      if (!write) {
        var n = Math.max(0, Math.min(len, e.size - f.at));
        HEAPU8.set(e.data.subarray(f.at, f.at + n), ptr);
        f.at += n;
        return n;
      }
      if (f.flags & {{{ cDefine('O_APPEND') }}}) f.at = e.size;
      e.version = (e.version || 0) + 1;  // a snapshot copies only what changed (snapshot.js)
      var end = f.at + len;
      if (end > e.data.length) {
        var grown = new Uint8Array(Math.max(end, e.data.length * 2, 256));
        grown.set(e.data.subarray(0, e.size));
        e.data = grown;
      }
      e.data.set(HEAPU8.subarray(ptr, ptr + len), f.at);
      f.at = end;
      e.size = Math.max(e.size, end);
      return len;
    },
    // Standard output or error: whole lines to print and printErr.
    print: function(fd, iov, iovcnt) {
      var total = 0;
      for (var i = 0; i < iovcnt; i++) {
        var ptr = {{{ makeGetValue('iov', C_STRUCTS.iovec.iov_base, 'i32') }}};
        var len = {{{ makeGetValue('iov', C_STRUCTS.iovec.iov_len, 'i32') }}};
        iov += {{{ C_STRUCTS.iovec.__size__ }}};
        for (var j = 0; j < len; j++) Files.putChar(fd, HEAPU8[ptr + j]);
        total += len;
      }
      return total;
    },
    putChar: function(fd, c) {
      var line = Files.lines[fd];
      if (c !== 10) {
        line.push(c);
        return;
      }
      (fd === 1 ? out : err)(UTF8ArrayToString(line, 0));
      line.length = 0;
    },
    // At exit: the C library's buffers, then a last line without its newline.
    quit: function() {
#if hasExportedFunction('___stdio_exit')
      ___stdio_exit();
#endif
      [1, 2].forEach(function(fd) {
        if (Files.lines[fd].length) Files.putChar(fd, 10);
      });
    },
  },

  __syscall_open__deps: ['$Files'],
  __syscall_open: function(path, flags, varargs) {
    path = UTF8ToString(path);
    var mode = varargs ? {{{ makeGetValue('varargs', 0, 'i32') }}} : 0;
    var f = {path: path, flags: flags, at: 0, seeked: false};
    var access = flags & {{{ cDefine('O_ACCMODE') }}};
    if (Files.node) {
      var c = Files.node.constants;
      var nodeFlags = (access === {{{ cDefine('O_WRONLY') }}} ? c.O_WRONLY : access === {{{ cDefine('O_RDWR') }}} ? c.O_RDWR : c.O_RDONLY) |
          (flags & {{{ cDefine('O_CREAT') }}} ? c.O_CREAT : 0) | (flags & {{{ cDefine('O_EXCL') }}} ? c.O_EXCL : 0) |
          (flags & {{{ cDefine('O_TRUNC') }}} ? c.O_TRUNC : 0) | (flags & {{{ cDefine('O_APPEND') }}} ? c.O_APPEND : 0) |
          (flags & {{{ cDefine('O_DIRECTORY') }}} ? c.O_DIRECTORY : 0) | (flags & {{{ cDefine('O_NOFOLLOW') }}} ? c.O_NOFOLLOW : 0);
      try {
        f.fd = Files.node.openSync(path, nodeFlags, mode);
      } catch (e) {
        return -Files.errno(e);
      }
    } else {
      var full = Files.full(path);
      if (Files.isDir(full) && !Files.table[full]) return -{{{ cDefine('EISDIR') }}};
      var e = Files.entry(full, !!(flags & {{{ cDefine('O_CREAT') }}}));
      if (!e) return -{{{ cDefine('ENOENT') }}};
      if (flags & {{{ cDefine('O_TRUNC') }}} && access !== {{{ cDefine('O_RDONLY') }}}) {
        e.size = 0;
        e.version = (e.version || 0) + 1;
      }
      f.entry = e;
    }
    var fd = Files.next++;
    Files.open[fd] = f;
    return fd;
  },
  __syscall_fcntl64__deps: ['$Files'],
  __syscall_fcntl64: function(fd, cmd, varargs) {
    var f = Files.open[fd];
    if (!f && fd > 2) return -{{{ cDefine('EBADF') }}};
    return cmd === {{{ cDefine('F_GETFL') }}} ? (f ? f.flags : {{{ cDefine('O_RDWR') }}}) : 0;
  },
  // Standard input, output and error are terminals (line-buffered), files are not.
  __syscall_ioctl__deps: ['$Files'],
  __syscall_ioctl: function(fd, op, varargs) {
    return fd <= 2 ? 0 : Files.open[fd] ? -{{{ cDefine('ENOTTY') }}} : -{{{ cDefine('EBADF') }}};
  },
  __syscall_getcwd__deps: ['$Files'],
  __syscall_getcwd: function(buf, size) {
    var cwd = Files.node ? process.cwd() : '/';
    if (size < lengthBytesUTF8(cwd) + 1) return -{{{ cDefine('ERANGE') }}};
    stringToUTF8(cwd, buf, size);
    return buf;
  },
  __syscall_readlink__deps: ['$Files'],
  __syscall_readlink: function(path, buf, bufsize) {
    path = UTF8ToString(path);
    if (!Files.node) {
      var full = Files.full(path);
      return Files.table[full] || Files.isDir(full) ? -{{{ cDefine('EINVAL') }}} : -{{{ cDefine('ENOENT') }}};
    }
    try {
      var target = Files.node.readlinkSync(path, {encoding: 'buffer'});
    } catch (e) {
      return -Files.errno(e);
    }
    var n = Math.min(bufsize, target.length);
    HEAPU8.set(target.subarray(0, n), buf);
    return n;
  },
  __syscall_stat64__deps: ['$Files'],
  __syscall_stat64: function(path, buf) {
    return Files.stat(UTF8ToString(path), buf, false);
  },
  __syscall_lstat64__deps: ['$Files'],
  __syscall_lstat64: function(path, buf) {
    return Files.stat(UTF8ToString(path), buf, true);
  },
  __syscall_fstat64__deps: ['$Files'],
  __syscall_fstat64: function(fd, buf) {
    var f = Files.open[fd];
    if (Files.node && (f || fd <= 2)) {
      try {
        return Files.setStat(buf, Files.node.fstatSync(f ? f.fd : fd));
      } catch (e) {
        return -Files.errno(e);
      }
    }
    if (!f) return -{{{ cDefine('EBADF') }}};
    return Files.stat(f.path, buf, false);
  },
  __syscall_fstatat64__deps: ['$Files'],
  __syscall_fstatat64: function(dirfd, path, buf, flags) {
    path = UTF8ToString(path);
    if (!path && (flags & {{{ cDefine('AT_EMPTY_PATH') }}})) return ___syscall_fstat64(dirfd, buf);
    return Files.stat(path, buf, !!(flags & {{{ cDefine('AT_SYMLINK_NOFOLLOW') }}}));
  },

  // An output is written beside its name and renamed over it when it is whole.
  __syscall_faccessat__deps: ['$Files'],
  __syscall_faccessat: function(dirfd, path, amode, flags) {
    path = UTF8ToString(path);
    if (Files.node) {
      try {
        Files.node.accessSync(path, amode);
        return 0;
      } catch (e) {
        return -Files.errno(e);
      }
    }
    var full = Files.full(path);
    return Files.table[full] || Files.isDir(full) ? 0 : -{{{ cDefine('ENOENT') }}};
  },
  __syscall_rename__deps: ['$Files'],
  __syscall_rename: function(oldpath, newpath) {
    oldpath = UTF8ToString(oldpath);
    newpath = UTF8ToString(newpath);
    if (Files.node) {
      try {
        Files.node.renameSync(oldpath, newpath);
        return 0;
      } catch (e) {
        return -Files.errno(e);
      }
    }
    var from = Files.full(oldpath), to = Files.full(newpath);
    if (!Files.table[from]) return -{{{ cDefine('ENOENT') }}};
    if (Files.isDir(to) && !Files.table[to]) return -{{{ cDefine('EISDIR') }}};
    if (from !== to) {
      Files.table[to] = Files.table[from];
      delete Files.table[from];
    }
    return 0;
  },
  __syscall_unlink__deps: ['$Files'],
  __syscall_unlink: function(path) {
    path = UTF8ToString(path);
    if (Files.node) {
      try {
        Files.node.unlinkSync(path);
        return 0;
      } catch (e) {
        return -Files.errno(e);
      }
    }
    var full = Files.full(path);
    if (!Files.table[full]) return -{{{ cDefine('ENOENT') }}};
    delete Files.table[full];
    return 0;
  },

  fd_write__deps: ['$Files'],
  fd_write__postset: function() {
    addAtExit('Files.quit()');
  },
  fd_write: function(fd, iov, iovcnt, pnum) {
    var n = Files.open[fd] ? Files.transfer(fd, iov, iovcnt, true)
                           : fd === 1 || fd === 2 ? Files.print(fd, iov, iovcnt) : -{{{ cDefine('EBADF') }}};
    if (n < 0) return -n;
    {{{ makeSetValue('pnum', 0, 'n', 'i32') }}};
    return 0;
  },
  fd_read__deps: ['$Files'],
  fd_read: function(fd, iov, iovcnt, pnum) {
    // Nothing is ever typed on standard input.
    var n = Files.open[fd] ? Files.transfer(fd, iov, iovcnt, false) : fd === 0 ? 0 : -{{{ cDefine('EBADF') }}};
    if (n < 0) return -n;
    {{{ makeSetValue('pnum', 0, 'n', 'i32') }}};
    return 0;
  },
  fd_seek__deps: ['$Files'],
  fd_seek: function(fd, {{{ defineI64Param('offset') }}}, whence, newOffset) {
    {{{ receiveI64ParamAsI32s('offset') }}}
    var f = Files.open[fd];
    if (!f) return fd <= 2 ? {{{ cDefine('ESPIPE') }}} : {{{ cDefine('EBADF') }}};
    var offset = offset_high * 0x100000000 + (offset_low >>> 0);
    var base = f.at;
    if (whence === {{{ cDefine('SEEK_SET') }}}) base = 0;
    else if (whence === {{{ cDefine('SEEK_END') }}}) {
      if (Files.node) {
        try {
          base = Files.node.fstatSync(f.fd).size;
        } catch (e) {
          return Files.errno(e);
        }
      } else {
        base = f.entry.size;
      }
    } else if (whence !== {{{ cDefine('SEEK_CUR') }}}) {
      return {{{ cDefine('EINVAL') }}};
    }
    if (base + offset < 0) return {{{ cDefine('EINVAL') }}};
    // Telling where it is changes nothing; moving makes every later transfer positioned.
    if (offset !== 0 || whence !== {{{ cDefine('SEEK_CUR') }}}) f.seeked = true;
    f.at = base + offset;
    {{{ makeSetValue('newOffset', '0', 'f.at', 'i64') }}};
    return 0;
  },
  fd_close__deps: ['$Files'],
  fd_close: function(fd) {
    var f = Files.open[fd];
    if (!f) return fd <= 2 ? 0 : {{{ cDefine('EBADF') }}};
    delete Files.open[fd];
    if (Files.node) {
      try {
        Files.node.closeSync(f.fd);
      } catch (e) {
        return Files.errno(e);
      }
    }
    return 0;
  },
});
