#include "number.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

namespace host {

namespace {

// text is a plain decimal number: an optional '-', digits with at most one '.', at least one
// digit, and an optional exponent (no spaces, no '+', no hex, no inf or nan).
bool plain_decimal(const std::string& text) {
    std::size_t i = 0, digits = 0;
    auto run = [&] {
        std::size_t from = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        return i - from;
    };
    if (i < text.size() && text[i] == '-') ++i;
    digits += run();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += run();
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        if (run() == 0) return false;
    }
    return i == text.size();
}

#if !(defined(__cpp_lib_to_chars) || (defined(__GLIBCXX__) && __GNUC__ >= 11))
// For a standard library without from_chars for real numbers (the browser's), whose strtod
// would bring a long-double decimal reader into every module: text as plain_decimal
// checked it. When its significant digits make a whole number up to 2^53 (15 or 16
// digits) and its power of ten is within +-22 (every pace written by hand, or by the page's
// links) the value is correctly rounded, as from_chars gives it; otherwise (19 digits are
// kept, the rest only rounds) its last bits may differ.
double decimal_value(const std::string& text) {
    std::uint64_t digits = 0;
    int kept = 0, exponent = 0;
    bool dropped = false, point = false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        const int d = text[i] - '0';
        if (kept < 19 && (kept > 0 || d != 0)) {
            digits = digits * 10 + static_cast<std::uint64_t>(d);
            ++kept;
            if (point) --exponent;
        } else if (kept >= 19) {
            dropped = dropped || d != 0;
            if (!point) ++exponent;
        } else if (point) {
            --exponent;  // a leading zero after the point
        }
    }
    if (i < text.size()) {
        long e = 0;
        bool minus = text[++i] == '-';
        if (text[i] == '-' || text[i] == '+') ++i;
        for (; i < text.size(); ++i) e = std::min(e * 10 + (text[i] - '0'), 100000L);
        exponent += static_cast<int>(minus ? -e : e);
    }
    // The powers of ten that a double holds exactly.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double value = static_cast<double>(digits);
    if (digits == 0) value = 0;
    else if (!dropped && digits <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        // Both operands exact, so the one rounding is the correct one.
        value = exponent < 0 ? value / kPowers[-exponent] : value * kPowers[exponent];
    } else {
        // In steps of exact powers (not pow(), whose tables would outweigh this reader); past
        // +-400 the value is infinite or 0 whatever the digits.
        int left = std::clamp(exponent, -400, 400);
        for (; left > 22; left -= 22) value *= kPowers[22];
        for (; left < -22; left += 22) value /= kPowers[22];
        value = left < 0 ? value / kPowers[-left] : value * kPowers[left];
        // Too small to be told from 0 is out of range, as for from_chars.
        if (value == 0) value = std::numeric_limits<double>::quiet_NaN();
    }
    return text[0] == '-' ? -value : value;
}
#endif

}  // namespace

bool read_real(const std::string& text, double& value) {
    if (!plain_decimal(text)) return false;
#if defined(__cpp_lib_to_chars) || (defined(__GLIBCXX__) && __GNUC__ >= 11)
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    bool whole = p == end && ec == std::errc();
#else
    value = decimal_value(text);
    bool whole = true;
#endif
    return whole && std::isfinite(value);
}

}  // namespace host
