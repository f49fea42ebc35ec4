/*
 * Wraps twirl::main in host::run and exits with the value returned.
 */
#include "run.h"
#include "twirl.h"

int main(int argc, char** argv) { return host::run(argc, argv, "twirl", twirl::main); }
