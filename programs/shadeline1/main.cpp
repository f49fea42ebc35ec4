/*
 * Passes the arguments and shadeline1::main to host::run and returns its status.
 */
#include "run.h"
#include "shadeline1.h"

int main(int argc, char** argv) { return host::run(argc, argv, "shadeline1", shadeline1::main); }
