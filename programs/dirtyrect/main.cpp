/*
 * Entry point: pc::run gets dirtyrect::main, and its result becomes the exit status.
 */
#include "dirtyrect.h"
#include "host.h"

int main(int argc, char** argv) { return pc::run(argc, argv, "dirtyrect", dirtyrect::main); }
