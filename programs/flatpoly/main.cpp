/*
 * Hands the command line and flatpoly::main to pc::run, returning its result.
 */
#include "flatpoly.h"
#include "host.h"

int main(int argc, char** argv) { return pc::run(argc, argv, "flatpoly", flatpoly::main); }
