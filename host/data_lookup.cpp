/*
 * Builds an ordered list of candidate directories, then settles on the first where stat succeeds
 * for the name. No file is opened and no state is kept, so the result holds only for the moment of
 * the call.
 */
#include "data_lookup.h"

#include <sys/stat.h>

#include <algorithm>

#include "paths.h"

namespace host {

namespace {

#ifndef MODE13_DATA_FROM_BIN
#define MODE13_DATA_FROM_BIN "../share/mode13/data"
#endif
constexpr const char* kInstalledData = MODE13_DATA_FROM_BIN;

std::string joined(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::vector<std::string> data_places(const std::string& data_option, const std::string& current_dir,
                                     const std::string& program_dir) {
    if (!data_option.empty()) return {normal_path(data_option)};
    std::vector<std::string> places{normal_path(current_dir.empty() ? "." : current_dir)};
    if (!program_dir.empty()) {
        for (const char* relative : {"../data", kInstalledData}) {
            std::string p = normal_path(joined(program_dir, relative));
            // Compared after normal_path, so two spellings of one directory count once: with the
            // program in /p/bin and /p/data current, "../data" adds nothing.
            if (std::find(places.begin(), places.end(), p) == places.end()) places.push_back(p);
        }
    }
    return places;
}

DataFile find_data_file(const std::vector<std::string>& places, const std::string& name) {
    for (const auto& place : places) {
        std::string p = joined(place, name);
        struct stat st {};
        // stat follows symbolic links, so a dangling one counts as absent and the search moves on
        // to the next place.
        if (::stat(p.c_str(), &st) == 0) return {p, place};
    }
    return {places.empty() ? name : joined(places.front(), name), join_places(places)};
}

std::string join_places(const std::vector<std::string>& places) {
    std::string all;
    for (const auto& place : places) all += (all.empty() ? "" : ", ") + place;
    return all;
}

}  // namespace host
