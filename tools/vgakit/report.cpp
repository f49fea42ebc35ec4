// How every command reports a failure.
#include <cstdio>

#include "commands.h"

namespace vgakit {

namespace {
FailureSink sink = nullptr;
}  // namespace

int usage(const char* text) {
    std::fprintf(stderr, "vgakit: usage: vgakit %s\n", text);
    return 2;
}

int failure(const std::string& message) {
    if (sink) sink(message);
    else std::fprintf(stderr, "vgakit: %s\n", message.c_str());
    return 1;
}

// Hands back the sink it replaces, so a caller can restore it afterwards. Passing nullptr sends
// failure() messages to stderr again; usage() does not consult the sink.
FailureSink set_failure_sink(FailureSink next) {
    const FailureSink previous = sink;
    sink = next;
    return previous;
}

}  // namespace vgakit
