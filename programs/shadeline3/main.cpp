/*
 * Starts shadeline3::main through host::run, which also receives the command line.
 */
#include "run.h"
#include "shadeline3.h"

int main(int argc, char** argv) { return host::run(argc, argv, "shadeline3", shadeline3::main); }
