// Whether the files a run names keep apart: two outputs on one file, or on standard
// output beside other text there, or an output over a file the run reads, would write
// over each other. Files are told apart by what the file system says they are (device and
// inode, through links, "..", and for a file not there yet, its directory's), not by name.
#pragma once

#include <string>
#include <vector>

namespace host {

/// A file a run writes or reads, with the option that names it.
struct NamedFile {
    std::string option;
    std::string path;
    bool dash_is_stdout = false;  // an output: "-" stands for standard output
    std::string may_rewrite;      // an output: the option of an input it may write over (read whole first)
};

/// Everything a run names that could clash.
struct RunFiles {
    std::vector<NamedFile> outputs;
    std::vector<std::string> printers;  // options that print on standard output
    std::vector<NamedFile> inputs;
};

/// True when no two outputs (or an output and a printer) write to one file or to standard
/// output, no output writes over an input, and none is named like a data file of the
/// programs (tmap.raw in any directory, there or not: a run there would read it as its
/// data); otherwise false with a one-line message in error naming the option.
bool files_apart(const RunFiles& files, std::string& error);

}  // namespace host
