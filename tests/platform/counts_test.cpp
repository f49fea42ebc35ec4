// The counting of a frame's work: the machine's own counts, the hooks a counted build's
// code calls, the rows per frame, and the bus model.
#include <gtest/gtest.h>

#include <string>

#include "bus.h"
#include "counts.h"
#include "pc.h"
#include "support.h"

extern "C" {
void __sanitizer_cov_store16(const void* p);
void __sanitizer_cov_load4(const void* p);
void mode13_count_copy(const void* to, const void* from, std::size_t n);
void mode13_count_fill(const void* to, std::size_t n);
void __cyg_profile_func_enter(void*, void*);
void __cyg_profile_func_exit(void*, void*);
}

namespace {

class Counting : public ::testing::Test {
protected:
    void SetUp() override { pc::reset(); }
    std::uint8_t* video = pc::video_memory();
};

TEST_F(Counting, TheDacPortsAndTheBiosAreCountedAndNothingElse) {
    pc::outportb(pc::kDacWriteIndex, 0);
    for (int i = 0; i < 3; ++i) pc::outportb(pc::kDacData, 9);
    pc::outportb(pc::kDacReadIndex, 0);
    pc::outportb(0x3C6, 0xFF);  // the mask register: not one of the DAC's three
    (void)pc::inportb(pc::kDacData);
    (void)pc::inportb(0x3DA);
    pc::Regs r;
    r.ax = 0x0013;
    pc::intr(0x10, &r);
    pc::intr(0x21, &r);  // not the BIOS video service
    EXPECT_EQ(pc::counts().port_writes, 5u);
    EXPECT_EQ(pc::counts().port_reads, 1u);
    EXPECT_EQ(pc::counts().bios_calls, 1u);
    // Mode 13h clears video memory itself: no store of the program's.
    EXPECT_EQ(pc::counts().video_written, 0u);
    pc::reset();
    EXPECT_EQ(pc::counts().port_writes, 0u);
}

TEST_F(Counting, OnlyTheBytesInsideVideoMemoryCount) {
    ASSERT_TRUE(pc::counted_build());
    static std::uint8_t elsewhere[64];
    __sanitizer_cov_store16(elsewhere);
    EXPECT_EQ(pc::counts().video_written, 0u);
    __sanitizer_cov_store16(video + 100);
    EXPECT_EQ(pc::counts().video_written, 16u);
    // A piece over either edge counts the part inside.
    __sanitizer_cov_store16(video + pc::kVideoBytes - 6);
    __sanitizer_cov_store16(video - 10);
    EXPECT_EQ(pc::counts().video_written, 16u + 6 + 6);
    __sanitizer_cov_load4(video + pc::kVideoBytes);
    EXPECT_EQ(pc::counts().video_read, 0u);
    // A copy counts its destination as written and its source as read, each by its length.
    mode13_count_copy(video, elsewhere, 64);
    mode13_count_copy(elsewhere, video + 10, 64);
    mode13_count_fill(video, 0);
    EXPECT_EQ(pc::counts().video_written, 28u + 64);
    EXPECT_EQ(pc::counts().video_read, 64u);
}

TEST_F(Counting, OnlyTheOutermostLibraryCallIsTheProgramsCall) {
    __cyg_profile_func_enter(nullptr, nullptr);  // the program calls the library ...
    __cyg_profile_func_enter(nullptr, nullptr);  // ... which calls itself
    __cyg_profile_func_exit(nullptr, nullptr);
    __cyg_profile_func_exit(nullptr, nullptr);
    __cyg_profile_func_enter(nullptr, nullptr);
    __cyg_profile_func_exit(nullptr, nullptr);
    EXPECT_EQ(pc::counts().library_calls, 2u);
}

TEST_F(Counting, AFramesRowIsWhatCameAfterThePreviousKbhit) {
    host::FrameCounts frames;
    mode13_count_fill(video, 100);
    frames.at_kbhit(1);
    mode13_count_fill(video, 30);
    pc::outportb(pc::kDacWriteIndex, 1);
    frames.at_kbhit(2);
    EXPECT_EQ(host::counts_line(frames.frame(), frames.row()), "2,30,0,1,0,0,0");
    EXPECT_EQ(frames.total().video_written, 130u);
}

TEST(BusModel, NamedMachinesAndYourOwn) {
    struct Case {
        const char* text;
        double bytes_per_second;  // 0: refused
    };
    const Case cases[] = {
        {"isa8", 8.33e6 / 6}, {"isa16", 16e6 / 3}, {"vlb", 44e6},     {"8.33:16:2:1", 8.33e6 * 2 / 3},
        {"33:32:2:0", 66e6},  {"ISA16", 0},        {"8:12:2:1", 0},   {"0:16:2:1", 0},
        {"8:16:0:1", 0},      {"8:16:2:-1", 0},    {"8:16:2", 0},     {"8:16:2:1:0", 0},
        {"8:16:2:1:", 0},     {"8 :16:2:1", 0},    {"1001:8:1:0", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        host::Bus bus;
        std::string error;
        const bool ok = host::parse_bus(c.text, bus, error);
        EXPECT_EQ(ok, c.bytes_per_second > 0) << c.text << ": " << error;
        if (ok) EXPECT_NEAR(host::bus_bytes_per_second(bus), c.bytes_per_second, 1) << c.text;
        else EXPECT_EQ(error.rfind("--bus takes ", 0), 0u) << error;
    }
    // fullpage's page a frame over a 16-bit ISA card: 12 ms, the bus alone allowing 83 frames/s.
    host::Bus isa16;
    std::string error;
    ASSERT_TRUE(host::parse_bus("isa16", isa16, error));
    EXPECT_EQ(host::bus_figures(64000, {&isa16, 1}), "16-bit ISA card at 8 MHz: 12.00 ms, 83.3 frames/s");
}

TEST(BusModel, TheGuidesTableIsTheOneMadeFromTheList) {
    auto bytes = testsupport::read_file(testsupport::source_dir() + "/docs/recording.md");
    std::string readme(bytes.begin(), bytes.end());
    std::string table = host::buses_markdown();
    std::size_t head = readme.find(table.substr(0, table.find('\n') + 1));
    ASSERT_NE(head, std::string::npos) << "docs/recording.md has no table of the buses";
    EXPECT_EQ(readme.substr(head, readme.find("\n\n", head) - head + 1), table);
}

}  // namespace
