/*
 * Launches shadeline2::main via pc::run; the result is the exit status.
 */
#include "run.h"
#include "shadeline2.h"

int main(int argc, char** argv) { return pc::run(argc, argv, "shadeline2", shadeline2::main); }
