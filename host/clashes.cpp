#include "clashes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "paths.h"

namespace host {

namespace {

// One output file of a run, as the file system knows it: two outputs with the same
// identity would write over each other.
struct Output {
    std::string option;
    bool to_stdout = false;
    std::string identity;  // empty: none that could clash (a device such as /dev/null)
    std::string path;
};

std::string file_identity(const struct stat& file) {
    return std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino);
}

// The identity of a file that does not exist yet: its directory's (whatever links lead
// there) and its name; a dangling link stands for the file it names.
std::string identity_of_new(const std::string& path, int links = 0) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat entry {};
    if (links < 8 && ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        std::string target(4096, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n > 0 && static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            if (target[0] != '/') target = dir + "/" + target;
            struct stat file {};
            if (::stat(target.c_str(), &file) == 0) return file_identity(file);
            return identity_of_new(target, links + 1);
        }
    }
    struct stat parent {};
    if (!name.empty() && name != "." && name != ".." && ::stat(dir.c_str(), &parent) == 0)
        return file_identity(parent) + "/" + name;
    // No such directory: the name as written may still come to one that is there ("sub/../x").
    std::string normal = normal_path(path);
    return normal != path && links < 8 ? identity_of_new(normal, links + 1) : normal;
}

// The last part of path is the name of a data file that a program reads (the registry's).
bool is_data_file_name(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string_view names = MODE13_DATA_FILES;
    for (std::size_t at = 0; at <= names.size();) {
        std::size_t comma = std::min(names.find(',', at), names.size());
        if (!name.empty() && names.substr(at, comma - at) == name) return true;
        at = comma + 1;
    }
    return false;
}

Output output(const NamedFile& named) {
    const std::string& path = named.path;
    Output out{named.option, false, {}, path};
    static const std::set<std::string> stdout_names{"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"};
    if ((path == "-" && named.dash_is_stdout) || stdout_names.count(normal_path(path))) {
        out.to_stdout = true;
        return out;
    }
    struct stat file {};
    if (::stat(path.c_str(), &file) == 0) {
        struct stat standard {};
        bool device = S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode);
        if (!device && ::fstat(1, &standard) == 0 && standard.st_dev == file.st_dev && standard.st_ino == file.st_ino)
            out.to_stdout = true;
        else if (!device) out.identity = file_identity(file);
    } else {
        out.identity = identity_of_new(path);
    }
    return out;
}

}  // namespace

bool files_apart(const RunFiles& files, std::string& error) {
    std::vector<Output> outs;
    for (const NamedFile& named : files.outputs) outs.push_back(output(named));
    for (const std::string& printer : files.printers) outs.push_back(Output{printer, true, {}, {}});
    for (std::size_t i = 0; i < outs.size(); ++i)
        for (std::size_t j = i + 1; j < outs.size(); ++j) {
            if (outs[i].to_stdout && outs[j].to_stdout) {
                error = outs[i].option + " and " + outs[j].option + " would both write to standard output";
                return false;
            }
            if (!outs[i].identity.empty() && outs[i].identity == outs[j].identity) {
                error = outs[i].option + " and " + outs[j].option + " name the same file";
                return false;
            }
        }
    // Nor may an output destroy what the run reads: a file it reads (unless it reads it
    // whole first, as a replay's key log is read before a new one is written), or be named
    // like a data file, where this run or a later one would read it as its data.
    struct stat file {};
    for (std::size_t i = 0; i < files.outputs.size(); ++i) {
        const Output& out = outs[i];
        for (const NamedFile& input : files.inputs) {
            if (out.identity.empty() || input.option == files.outputs[i].may_rewrite) continue;
            if (::stat(input.path.c_str(), &file) == 0 && out.identity == file_identity(file)) {
                error = out.option + " names the file that " + input.option + " reads";
                return false;
            }
        }
        if (is_data_file_name(out.path)) {
            error = out.option + " " + out.path +
                    " is named like a data file, which a run would read as its data: give it another name";
            return false;
        }
    }
    return true;
}

}  // namespace host
