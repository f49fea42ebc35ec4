/// \file
/// The host around every program: like an emulator around a DOS program, it parses the
/// executable's options, shows or records the machine, runs the program on it and
/// reports. A program's executable is
///
///     int main(int argc, char** argv) { return host::run(argc, argv, "twirl", twirl::main); }
#pragma once

namespace host {

/// Runs program under the host with the options in argv[1..]; returns the exit status:
/// 0, 1 for a program or capture failure, 2 for a usage mistake, 128 + the signal for a
/// run ended by SIGINT or SIGTERM.
int run(int argc, char** argv, const char* name, void (*program)());

}  // namespace host
