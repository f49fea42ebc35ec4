#!/bin/sh
# The host core and the machine go into every web module: they print with stdio and find
# files with POSIX calls, since iostream and std::filesystem would nearly double a module.
# Usage: lean_core_test.sh NM LIBRARY...
nm_tool=$1
shift
found=$("$nm_tool" -C "$@" | grep -E 'std::(cout|cerr|clog)|std::filesystem|std::ios_base::Init|basic_[io]?fstream')
if [ -n "$found" ]; then
    echo "iostream or std::filesystem in the host core:"
    echo "$found" | head -20
    exit 1
fi
