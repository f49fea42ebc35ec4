// Running a test's own function as a program under the host, in the test's process.
#pragma once

#include <string>
#include <vector>

#include "run.h"

namespace testsupport {

// Runs fn under the host as program `name` with the given options; returns the status.
inline int run_in_process(const char* name, std::vector<std::string> args, void (*fn)()) {
    std::string program = name;
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return host::run(static_cast<int>(argv.size() - 1), argv.data(), name, fn);
}

}  // namespace testsupport
