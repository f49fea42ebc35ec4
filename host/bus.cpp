/*
 * Turns a description of a bus into a byte rate, and a frame's byte count into milliseconds and
 * frames per second. A bus comes either from the constant table or from the text given to --bus,
 * and both end up in the same form, so the rate and the figures are worked out alike for either.
 * The range checks made while parsing matter later: they keep the divisor of the rate above zero.
 */
#include "bus.h"

#include <cstdio>

#include "number.h"

namespace host {

namespace {

// Figures from the period's published descriptions of the buses; real cards varied
// widely (their memory is shared with the display refresh, and many added wait states of
// their own), so these are upper bounds of what a good card of each kind delivered.
const Bus kBuses[] = {
    {"isa8", "8-bit ISA VGA card", 8.33, 8, 2, 4,
     "8.33 / 6 = 1.39 MB/s: the AT bus at a quarter of a 33 MHz system clock, an 8-bit memory cycle of 6 clocks "
     "(2 and the standard 4 wait states) for one byte"},
    {"isa16", "16-bit ISA card at 8 MHz", 8, 16, 2, 1,
     "8 × 2 / 3 = 5.33 MB/s: the AT's standard 16-bit memory cycle of 3 clocks (2 and 1 wait state) for two bytes; "
     "about 8 MB/s with zero wait states"},
    {"vlb", "33 MHz local-bus card", 33, 32, 2, 1,
     "33 × 4 / 3 = 44 MB/s: the VESA local bus at the CPU's 33 MHz clock, 32 bits wide, a write of 2 clocks "
     "(address, data) and a card's 1 wait state; tens of MB/s, as such cards measured"},
};

// A whole number that is all of text.
template <typename T>
bool whole(const std::string& text, T& value) {
    return read_number(text, value) == Number::ok;
}

}  // namespace

std::span<const Bus> period_buses() { return kBuses; }

double bus_bytes_per_second(const Bus& bus) {
    // Dividing by 8.0 gives the bytes of one transfer and the last factor its length in clocks.
    // For isa16: 8e6 × 2 / 3, about 5.33 million bytes per second.
    return bus.mhz * 1e6 * (bus.bits / 8.0) / static_cast<double>(bus.clocks + bus.wait_states);
}

bool parse_bus(const std::string& text, Bus& bus, std::string& error) {
    // A table name must match exactly, case included; any other text is then read as four fields.
    for (const Bus& b : kBuses)
        if (text == b.name) {
            bus = b;
            return true;
        }
    std::string parts[4];
    std::size_t at = 0;
    int n = 0;
    // The last field leaves at one past the end of text, so at <= text.size() after four parts
    // means something is left over. "8:16:2:1" has size 8 and ends with at = 9; "8:16:2:1:" has
    // size 9 and is refused.
    for (; n < 4 && at <= text.size(); ++n) {
        std::size_t colon = text.find(':', at);
        if (colon == std::string::npos) colon = text.size();
        parts[n] = text.substr(at, colon - at);
        at = colon + 1;
    }
    Bus own;
    own.name = text;
    own.label = "your bus (" + text + ")";
    own.derivation = "given with --bus";
    double mhz = 0;
    const bool mhz_ok = read_real(parts[0], mhz);
    // Writing the clock range as !(mhz > 0 && ...) also refuses a NaN, which fails every
    // comparison.
    if (n != 4 || at <= text.size() || !mhz_ok || !(mhz > 0 && mhz <= 1000) || !whole(parts[1], own.bits) ||
        (own.bits != 8 && own.bits != 16 && own.bits != 32) || !whole(parts[2], own.clocks) || own.clocks < 1 ||
        own.clocks > 100 || !whole(parts[3], own.wait_states) || own.wait_states < 0 || own.wait_states > 100) {
        std::string names;
        for (const Bus& b : kBuses) names += (names.empty() ? "" : ", ") + b.name;
        error = "--bus takes " + names +
                " or MHZ:BITS:CLOCKS:WAITS (MHz up to 1000, 8, 16 or 32 bits, 1 to 100 clocks, 0 to 100 wait "
                "states; got \"" +
                text + "\")";
        return false;
    }
    own.mhz = mhz;
    // The caller's bus is assigned only here or on a name match, so a refused text leaves it
    // unchanged.
    bus = own;
    return true;
}

std::string buses_markdown() {
    std::string text =
        "| `--bus` | machine | clock | width | clocks a transfer | what it carries |\n|---|---|---|---|---|---|\n";
    for (const Bus& b : kBuses) {
        char row[600];
        std::snprintf(row, sizeof row, "| `%s` | %s | %g MHz | %d bits | %d + %d wait state%s | %s |\n", b.name.c_str(),
                      b.label.c_str(), b.mhz, b.bits, b.clocks, b.wait_states, b.wait_states == 1 ? "" : "s",
                      b.derivation.c_str());
        text += row;
    }
    return text;
}

std::string bus_figures(double bytes_per_frame, std::span<const Bus> buses) {
    std::string text;
    for (const Bus& b : buses) {
        const double seconds = bytes_per_frame / bus_bytes_per_second(b);
        char figure[160];
        // No traffic gives zero seconds, which must not reach the division. 64000 bytes on isa16
        // give 12.00 ms and 83.3 frames/s.
        if (seconds > 0)
            std::snprintf(figure, sizeof figure, "%s: %.2f ms, %.1f frames/s", b.label.c_str(), seconds * 1e3,
                          1 / seconds);
        else std::snprintf(figure, sizeof figure, "%s: no video memory traffic", b.label.c_str());
        text += (text.empty() ? "" : "; ") + std::string(figure);
    }
    return text;
}

}  // namespace host
