#include "data_lookup.h"

#include <algorithm>
#include <filesystem>

namespace pc {

namespace {

namespace fs = std::filesystem;

#ifndef MODE13_DATA_FROM_BIN
#define MODE13_DATA_FROM_BIN "../share/mode13/data"
#endif
constexpr const char* kInstalledData = MODE13_DATA_FROM_BIN;

std::string normalized(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    std::string s = (ec ? p : abs).lexically_normal().string();
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::vector<std::string> data_places(const std::string& data_option, const std::string& current_dir,
                                     const std::string& program_dir) {
    if (!data_option.empty()) return {normalized(data_option)};
    std::vector<std::string> places{normalized(current_dir.empty() ? "." : current_dir)};
    if (!program_dir.empty()) {
        for (const char* relative : {"../data", kInstalledData}) {
            std::string p = normalized(fs::path(program_dir) / relative);
            if (std::find(places.begin(), places.end(), p) == places.end()) places.push_back(p);
        }
    }
    return places;
}

DataFile find_data_file(const std::vector<std::string>& places, const std::string& name) {
    for (const auto& place : places) {
        fs::path p = fs::path(place) / name;
        std::error_code ec;
        if (fs::exists(fs::status(p, ec))) return {p.string(), place};
    }
    return {places.empty() ? name : (fs::path(places.front()) / name).string(), join_places(places)};
}

std::string join_places(const std::vector<std::string>& places) {
    std::string all;
    for (const auto& place : places) all += (all.empty() ? "" : ", ") + place;
    return all;
}

}  // namespace pc
