/*
 * Hands twirl::main to pc::run as the program named twirl.
 */
#include "run.h"
#include "twirl.h"

int main(int argc, char** argv) { return pc::run(argc, argv, "twirl", twirl::main); }
