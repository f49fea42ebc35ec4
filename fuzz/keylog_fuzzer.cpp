// The key log reader (host::read_replay) on any bytes: it ends, taking a log that keeps
// the format's rules (host/replay.h) or refusing it in one line, and a log it takes, written
// back by the writer, reads back the same.
#include <cstdint>
#include <string>

#include "harness.h"
#include "replay.h"

namespace {

// What the writer writes of a replay: the head, the keys, then its end or its at frame.
void write_back(const host::Replay& r, const char* path) {
    host::KeyLog log;
    std::string error;
    FUZZ_CHECK(log.open(path, r.program, r.clock, error));
    for (const host::KeyEvent& e : r.events) {
        const std::uint8_t codes[2] = {0, e.code()};
        log.key(e.frame(), e.extended() ? codes : codes + 1, e.extended() ? 2 : 1, e.in_getch());
    }
    if (r.end) log.end(*r.end);
    else if (r.at) log.stopped_at(*r.at);
    else log.end(r.events.empty() ? 0 : r.events.back().frame());
    FUZZ_CHECK(log.error().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemFile file("keylog"), again("keylog-again");
    file.fill(data, size);
    host::Replay r;
    std::string error;
    if (!host::read_replay(file.path(), r, error)) {
        FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    FUZZ_CHECK(r.events.size() <= host::kMaxKeys);
    FUZZ_CHECK(r.clock >= -host::kMaxClock && r.clock <= host::kMaxClock);
    std::uint64_t last = 0;
    for (const host::KeyEvent& e : r.events) {
        FUZZ_CHECK(e.frame() >= 1 && e.frame() <= host::kMaxFrame && e.frame() >= last);
        FUZZ_CHECK(e.frame() - last <= host::kMaxGap);
        last = e.frame();
    }
    FUZZ_CHECK(!r.end || (*r.end >= last && *r.end - last <= host::kMaxGap));
    FUZZ_CHECK(!r.at || host::at_refusal(r, *r.at).empty());

    // A name with a control byte in it (a NUL, a carriage return before another) is no
    // program's name, and the writer, which only ever writes a program's own, is not held to it.
    for (char c : r.program)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return 0;
    // The writer writes an end or an at line, not both: a log with both comes back with its end.
    write_back(r, again.path());
    host::Replay back;
    FUZZ_CHECK(host::read_replay(again.path(), back, error));
    FUZZ_CHECK(back.program == r.program && back.clock == r.clock && back.events == r.events);
    if (r.end) FUZZ_CHECK(back.end == r.end && !back.at);
    else if (r.at) FUZZ_CHECK(back.at == r.at && !back.end);
    return 0;
}
