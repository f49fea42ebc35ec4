/*
 * Gives gouraud::main to host::run, whose result becomes the exit status.
 */
#include "gouraud.h"
#include "run.h"

int main(int argc, char** argv) { return host::run(argc, argv, "gouraud", gouraud::main); }
