/*
 * Passes gouraud::main to pc::run and exits with the result.
 */
#include "gouraud.h"
#include "run.h"

int main(int argc, char** argv) { return pc::run(argc, argv, "gouraud", gouraud::main); }
