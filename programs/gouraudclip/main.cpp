/*
 * Process entry that leaves gouraudclip::main to pc::run and returns its result.
 */
#include "gouraudclip.h"
#include "host.h"

int main(int argc, char** argv) { return pc::run(argc, argv, "gouraudclip", gouraudclip::main); }
