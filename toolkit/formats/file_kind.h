// What a file is, from its first bytes: the signatures of our three data formats' readers
// and of the picture formats people most often hand them by mistake. Header-only, so
// that the texture programs, which do not link the toolkit, can name a PNG given as
// tmap.raw as the sprite programs do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace filekind {

// A sprite file's signature, bytes 2..14 of the file, as the toolkit writes it.
inline constexpr char kSpriteSignature[] = " Sprite File ";
inline constexpr std::size_t kSpriteSignatureBytes = sizeof kSpriteSignature - 1;

// Whether the first n (at most kSpriteSignatureBytes) bytes at sig match a sprite file's
// signature, in either case.
inline bool sprite_signature_matches(const std::uint8_t* sig, std::size_t n) {
    const auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (std::size_t i = 0; i < n && i < kSpriteSignatureBytes; ++i)
        if (lower(sig[i]) != lower(kSpriteSignature[i])) return false;
    return true;
}

// "a PNG picture", "a GIF picture", "a JPEG picture", "a BMP picture", "a WebP picture",
// "a TIFF picture", "a sprite file" (the signature in bytes 2..14, either case) or
// "a PCX picture" (manufacturer byte 10 and a known version, encoding and depth) for
// data that begins so; null for anything else.
inline const char* kind_of(const std::uint8_t* data, std::size_t size) {
    const auto starts = [&](const char* sig, std::size_t n, std::size_t at = 0) {
        return size >= at + n && std::memcmp(data + at, sig, n) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return "a PNG picture";
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "a GIF picture";
    if (starts("\xff\xd8\xff", 3)) return "a JPEG picture";
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "a WebP picture";
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return "a TIFF picture";
    if (size >= 2 + kSpriteSignatureBytes && sprite_signature_matches(data + 2, kSpriteSignatureBytes))
        return "a sprite file";
    if (starts("BM", 2) && size >= 18) {
        // The size of the info header that follows the 14-byte file header.
        const std::uint32_t info = data[14] | data[15] << 8 | data[16] << 16 | std::uint32_t{data[17]} << 24;
        if (info == 12 || info == 40 || info == 52 || info == 56 || info == 108 || info == 124) return "a BMP picture";
    }
    if (size >= 4 && data[0] == 10 && data[1] <= 5 && data[2] <= 1 &&
        (data[3] == 1 || data[3] == 2 || data[3] == 4 || data[3] == 8))
        return "a PCX picture";
    return nullptr;
}

}  // namespace filekind
