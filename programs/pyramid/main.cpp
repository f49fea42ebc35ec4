/*
 * Runs pyramid::main by way of pc::run, which supplies the exit status.
 */
#include "pyramid.h"
#include "run.h"

int main(int argc, char** argv) { return pc::run(argc, argv, "pyramid", pyramid::main); }
