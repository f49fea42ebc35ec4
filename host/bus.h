// A model of the period's buses: how long a frame's video-memory traffic would take to
// cross the bus of a PC of the time, and so the frame rate that the bus alone allows. It
// models the bus only: the CPU's own work (the loops, the arithmetic) is not in it, nor
// the card's share of its memory with the display refresh.
#pragma once

#include <span>
#include <string>

namespace host {

// One bus: a transfer moves `bits` bits in `clocks` bus clocks plus `wait_states`.
struct Bus {
    std::string name;        // as --bus names it
    std::string label;       // as the --bench line shows it
    double mhz = 0;          // the bus clock
    int bits = 0;            // its width: 8, 16 or 32
    int clocks = 0;          // bus clocks of a memory transfer without wait states
    int wait_states = 0;     // the clocks a transfer waits on top of those
    std::string derivation;  // where the figures come from
};

// The named machines, in the order the --bench line shows them.
std::span<const Bus> period_buses();

// Bytes per second that bus carries to video memory: each transfer carries the bus's full
// width (the programs' copies and fills do; a byte store on a wide bus would waste part).
double bus_bytes_per_second(const Bus& bus);

// A bus as --bus gives it: a named machine's name, or MHZ:BITS:CLOCKS:WAITS (a clock above
// 0 and up to 1000 MHz, a width of 8, 16 or 32, 1 to 100 clocks, 0 to 100 wait states).
// False with a one-line message otherwise.
bool parse_bus(const std::string& text, Bus& bus, std::string& error);

// docs/recording.md's table of the named machines, one Markdown row each with its derivation.
std::string buses_markdown();

// The --bench line's figures for bytes a frame on each bus: "LABEL: T ms, F frames/s", joined
// by "; ".
std::string bus_figures(double bytes_per_frame, std::span<const Bus> buses);

}  // namespace host
