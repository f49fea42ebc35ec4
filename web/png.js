// The indexed PNG of a frame, as the native F12 and --screenshot write it: 320 x 200, eight
// bits an index, the 256 DAC entries widened to eight bits (v << 2 | v >> 4) as every host
// widens them. For the page (window.png) and for node (require), the same code; the
// compression is the caller's (the page's CompressionStream('deflate'), node's zlib).
'use strict';

(function(root) {
  var CRC = [];
  for (var n = 0; n < 256; n++) {
    var c = n;
    for (var k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    CRC.push(c >>> 0);
  }
  function crc32(bytes) {
    var c = 0xffffffff;
    for (var i = 0; i < bytes.length; i++) c = CRC[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function u32(out, at, v) {
    out[at] = v >>> 24;
    out[at + 1] = (v >>> 16) & 255;
    out[at + 2] = (v >>> 8) & 255;
    out[at + 3] = v & 255;
  }
  // A chunk: its length, type, data and the CRC of type and data.
  function chunk(type, data) {
    var out = new Uint8Array(12 + data.length);
    u32(out, 0, data.length);
    for (var i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    u32(out, 8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  }

  // The PNG of pixels (64000 colour indices) and dac (768 6-bit DAC bytes), a Promise of
  // its bytes; deflate(bytes) compresses to the zlib format (a Promise or the bytes).
  function encode(pixels, dac, deflate) {
    var header = new Uint8Array(13);
    u32(header, 0, 320);
    u32(header, 4, 200);
    header[8] = 8;  // bits an index
    header[9] = 3;  // indexed colour
    var palette = new Uint8Array(768);
    for (var i = 0; i < 768; i++) palette[i] = ((dac[i] & 63) << 2) | ((dac[i] & 63) >> 4);
    var rows = new Uint8Array(200 * 321);  // each row after its filter byte, 0: none
    for (var y = 0; y < 200; y++) rows.set(pixels.subarray(y * 320, y * 320 + 320), y * 321 + 1);
    return Promise.resolve(deflate(rows)).then(function(packed) {
      var parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('PLTE', palette),
        chunk('IDAT', new Uint8Array(packed)), chunk('IEND', new Uint8Array(0))];
      var out = new Uint8Array(parts.reduce(function(n, p) { return n + p.length; }, 0));
      var at = 0;
      parts.forEach(function(p) { out.set(p, at); at += p.length; });
      return out;
    });
  }

  var api = {encode: encode};
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.png = api;
})(this);
