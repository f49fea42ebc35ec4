/*
 * Lets host::run drive shadeline2::main; its return value ends the process.
 */
#include "run.h"
#include "shadeline2.h"

int main(int argc, char** argv) { return host::run(argc, argv, "shadeline2", shadeline2::main); }
