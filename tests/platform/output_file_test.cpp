// Output files: whole under their name, or the old file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output_file.h"
#include "support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes text to out's stream and commits it; the error, or empty.
std::string write_and_commit(outfile::OutputFile& out, const std::string& text) {
    std::FILE* f = out.stream();
    if (!f) return "no stream";
    std::fputs(text.c_str(), f);
    std::string error;
    return out.commit(error) ? "" : error;
}

std::string text_of(const std::string& path) {
    Bytes b = testsupport::read_file(path);
    return std::string(b.begin(), b.end());
}

std::size_t entries_in(const std::string& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

// Until commit the old file is as it was, and the new one is nowhere under its name;
// after it the name holds the new bytes, with the old file's permissions, and a link to
// the file stays a link.
TEST(OutputFile, TheNameHoldsTheOldFileUntilTheNewOneIsWhole) {
    testsupport::TempDir dir;
    const std::string old = dir.file("old.txt"), link = dir.file("link.txt");
    ASSERT_TRUE(testsupport::write_file(old, {'o', 'l', 'd'}));
    ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
    std::filesystem::create_symlink("old.txt", link);
    for (const std::string& name : {old, link}) {
        SCOPED_TRACE(name);
        outfile::OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open(name, error)) << error;
        EXPECT_NE(out.writing_path(), name);
        EXPECT_EQ(std::filesystem::path(out.writing_path()).parent_path(), dir.path());
        std::fputs("new and longer", out.stream());
        std::fflush(out.stream());
        EXPECT_EQ(text_of(old), name == old ? "old" : "new");
        EXPECT_EQ(write_and_commit(out, ""), "");
        EXPECT_EQ(text_of(old), "new and longer");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        struct stat st {};
        ASSERT_EQ(::stat(old.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        ASSERT_TRUE(testsupport::write_file(old, {'n', 'e', 'w'}));
    }
    EXPECT_EQ(entries_in(dir.path()), 2u) << "a temporary file was left";
}

// Dropped, or never committed, the new file leaves no trace and the old one as it was.
TEST(OutputFile, ADroppedFileLeavesTheOldOne) {
    testsupport::TempDir dir;
    const std::string old = dir.file("old.txt");
    ASSERT_TRUE(testsupport::write_file(old, {'o', 'l', 'd'}));
    for (bool explicitly : {true, false}) {
        outfile::OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open(old, error)) << error;
        std::fputs("half", out.stream());
        if (explicitly) out.discard();
    }
    EXPECT_EQ(text_of(old), "old");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// What cannot be created is said at open, with the name as given; a device is written as
// it is, and one that is full fails at commit.
TEST(OutputFile, WhatCannotBeWrittenIsSaidWithItsName) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("d"));
    struct Case {
        std::string path;
        std::string open_says;    // empty: opens
        std::string commit_says;  // empty: commits
    };
    const Case cases[] = {
        {dir.file("d"), "cannot create " + dir.file("d") + ": Is a directory", ""},
        {dir.file("no/x"), "cannot create " + dir.file("no/x") + ": No such file or directory", ""},
        {"", "cannot create : No such file or directory", ""},
        {"/dev/null", "", ""},
        {"/dev/full", "", "cannot write /dev/full: No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        outfile::OutputFile out;
        std::string error;
        bool opened = out.open(c.path, error);
        EXPECT_EQ(opened, c.open_says.empty());
        if (!opened) {
            EXPECT_EQ(error, c.open_says);
            continue;
        }
        EXPECT_EQ(out.writing_path(), c.path);
        EXPECT_EQ(write_and_commit(out, "bytes"), c.commit_says);
    }
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

}  // namespace
