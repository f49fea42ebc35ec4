// Numbers as the options write them: whole numbers and plain decimals, read the same way
// whatever the locale and in every build (the browser's standard library included).
#pragma once

#include <charconv>
#include <string>
#include <system_error>

namespace host {

enum class Number { ok, bad, too_large };

/// Reads a whole number that is all of text into value: Number::ok, Number::too_large
/// when it is well written but does not fit T, else Number::bad (from_chars' rules: no
/// spaces, no sign but '-', no base prefix, no locale; an empty text is bad).
template <typename T>
Number read_number(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || p != end) return Number::bad;
    if (ec == std::errc::result_out_of_range) return Number::too_large;
    return ec == std::errc() ? Number::ok : Number::bad;
}

/// Reads a finite real number that is all of text into value and returns true; false for
/// anything but a plain decimal (an optional '-', digits with at most one '.', at least one
/// digit, an optional exponent; no spaces, '+', hex, inf or nan) or a value out of range.
bool read_real(const std::string& text, double& value);

}  // namespace host
