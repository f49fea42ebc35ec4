// The emulated PC: DAC ports, BIOS video service, keyboard FIFO, run-time generator.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "pc.h"

namespace {

// Each test starts from pc::reset(), because the machine is reached through free functions whose
// state (DAC indices and counters, mode, key queue, generator) outlives a single test. Exact
// counts such as index_writes == 1 hold only from that fresh start.
class Machine : public ::testing::Test {
protected:
    void SetUp() override { pc::reset(); }
    // Puts the mode in AL and leaves AH at 0, which is the set-mode service of interrupt 10h. The
    // mode must stay below 0x100, or its upper bits would land in AH and choose another service.
    static void set_mode(int mode) {
        pc::Regs r;
        r.ax = static_cast<std::uint16_t>(mode);
        pc::intr(0x10, &r);
    }
};

// Nine bytes fill three whole entries, 254, 255 and 0, from a single index write, so the advance
// and the wrap must both come from the data writes.
TEST_F(Machine, DacWriteAdvancesAfterBlueAndWrapsAt255) {
    pc::outportb(pc::kDacWriteIndex, 254);
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (std::uint8_t b : bytes) pc::outportb(pc::kDacData, b);
    const pc::Rgb* e = pc::dac().entries();
    EXPECT_EQ(e[254].r, 1);
    EXPECT_EQ(e[254].b, 3);
    EXPECT_EQ(e[255].g, 5);
    EXPECT_EQ(e[0].r, 7);  // wrapped to entry 0
    EXPECT_EQ(e[0].b, 9);
    EXPECT_EQ(pc::dac().index_writes, 1u);
    EXPECT_EQ(pc::dac().data_writes, 9u);
}

// Entry 10 gets its red only. If the second index write kept the phase, 21 would land in the green
// of entry 20 instead of its red, and the third byte would spill into entry 21.
TEST_F(Machine, DacIndexWriteRestartsThePhase) {
    pc::outportb(pc::kDacWriteIndex, 10);
    pc::outportb(pc::kDacData, 11);  // red of 10 only
    pc::outportb(pc::kDacWriteIndex, 20);
    pc::outportb(pc::kDacData, 21);
    pc::outportb(pc::kDacData, 22);
    pc::outportb(pc::kDacData, 23);
    const pc::Rgb* e = pc::dac().entries();
    EXPECT_EQ(e[10].r, 11);
    EXPECT_EQ(e[10].g, 0);
    EXPECT_EQ(e[20].r, 21);
    EXPECT_EQ(e[20].g, 22);
    EXPECT_EQ(e[20].b, 23);
    EXPECT_EQ(e[21].r, 0);
}

// The upper two bits are dropped, not clamped: 0xFF & 0x3F is 63, but 64 & 0x3F is 0, where
// clamping would give 63.
TEST_F(Machine, DacKeepsSixBits) {
    pc::outportb(pc::kDacWriteIndex, 3);
    pc::outportb(pc::kDacData, 0xFF);
    pc::outportb(pc::kDacData, 64);
    pc::outportb(pc::kDacData, 63);
    EXPECT_EQ(pc::dac().entries()[3].r, 63);
    EXPECT_EQ(pc::dac().entries()[3].g, 0);
    EXPECT_EQ(pc::dac().entries()[3].b, 63);
}

// Six reads cross from entry 255 to entry 0. The same values were written across the same
// boundary, so both sides have to wrap for the bytes to match.
TEST_F(Machine, DacReadAdvancesAfterThreeReadsAndWraps) {
    pc::outportb(pc::kDacWriteIndex, 255);
    for (std::uint8_t b : {40, 41, 42, 50, 51, 52}) pc::outportb(pc::kDacData, b);
    pc::outportb(pc::kDacReadIndex, 255);
    std::uint8_t got[6];
    for (auto& g : got) g = pc::inportb(pc::kDacData);
    const std::uint8_t want[6] = {40, 41, 42, 50, 51, 52};
    EXPECT_EQ(0, std::memcmp(got, want, 6));
    EXPECT_EQ(pc::dac().data_reads, 6u);
}

TEST_F(Machine, DacChangesAdvanceTheVersion) {
    auto v = pc::dac().version();
    pc::outportb(pc::kDacWriteIndex, 0);
    EXPECT_EQ(pc::dac().version(), v);  // selecting an index changes no colour
    pc::outportb(pc::kDacData, 1);
    EXPECT_GT(pc::dac().version(), v);
}

// The DAC's port rules as sequences of port accesses and the reads they give, from a DAC
// whose entry i holds (i % 64, i / 4, 63 - i % 64): 3C7h and 3C8h each restart only their
// own phase, the read and write sides keep separate indices and phases, both advance after
// blue and wrap at 255.
TEST_F(Machine, DacPortSequencesReadBackAsTheRulesSay) {
    struct Case {
        const char* what;
        const char* ports;  // "R n" 3C7h, "W n" 3C8h, "D n" a data write, "r" a data read
        std::vector<int> reads;
    };
    // Expected values not written by a case come from the palette's formula: entry 5 is (5, 1, 58)
    // and entry 6 starts with 6. After "W 10 D 11" only red has changed, so entry 10 reads 11,
    // then 10 / 4 = 2 and 63 - 10 = 53.
    const Case cases[] = {
        {"reads advance after blue", "R 5 r r r r", {5, 1, 58, 6}},
        {"the read index wraps at 255", "R 255 r r r r", {63, 63, 0, 0}},
        {"3C7h restarts the read phase", "R 5 r R 7 r r", {5, 7, 1}},
        {"3C8h moves neither the read index nor its phase", "R 5 r W 9 r r", {5, 1, 58}},
        {"a data write moves neither the read index nor its phase", "R 5 r W 9 D 40 r r", {5, 1, 58}},
        {"3C7h leaves the write phase", "W 6 D 1 R 0 D 2 D 3 R 6 r r r", {1, 2, 3}},
        {"writes advance after blue and wrap at 255", "W 255 D 1 D 2 D 3 D 4 D 5 R 255 r r r r r", {1, 2, 3, 4, 5}},
        {"3C8h restarts the write phase",
         "W 10 D 11 W 20 D 21 D 22 D 23 R 10 r r r R 20 r r r",
         {11, 2, 53, 21, 22, 23}},
        {"a read sees a write that is half done", "W 4 D 30 R 4 r D 31 r r", {30, 31, 59}},
        {"data keeps six bits", "W 3 D 255 D 64 D 127 R 3 r r r", {63, 0, 63}},
    };
    // Red and blue follow i % 64 while green follows i / 4, so a read that comes from the wrong
    // entry or the wrong component shows up as a wrong number in these cases.
    pc::Rgb palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4),
                      static_cast<std::uint8_t>(63 - i % 64)};
    for (const Case& c : cases) {
        // Indices and phases left by one case would shift the next, so each case resets first. The
        // palette is loaded after the reset so that the entries read are the ones the formula
        // gives.
        pc::reset();
        pc::dac().load(palette);
        std::vector<int> got;
        std::istringstream words(c.ports);
        for (std::string w; words >> w;) {
            int v = 0;
            // A read has no operand, so it is handled before the number is extracted. Otherwise
            // the extraction would fail on the next word and end the loop early.
            if (w == "r") {
                got.push_back(pc::inportb(pc::kDacData));
                continue;
            }
            words >> v;
            auto value = static_cast<std::uint8_t>(v);
            if (w == "R") pc::outportb(pc::kDacReadIndex, value);
            else if (w == "W") pc::outportb(pc::kDacWriteIndex, value);
            else pc::outportb(pc::kDacData, value);
        }
        EXPECT_EQ(got, c.reads) << c.what << ": " << c.ports;
    }
}

TEST_F(Machine, OtherPortsDoNothing) {
    pc::outportb(0x3DA, 1);
    EXPECT_EQ(pc::inportb(0x60), 0xFF);
    EXPECT_EQ(pc::dac().data_writes, 0u);
}

TEST_F(Machine, Mode13hClearsVideoMemoryAndLoadsTheDefaultPalette) {
    // Memory and entry 1 are dirtied first, so that zeros and the default colour can only come
    // from the mode set. The single data byte also leaves the DAC's write phase in the middle of
    // an entry.
    std::memset(pc::video_memory(), 0xAB, pc::kVideoBytes);
    pc::outportb(pc::kDacWriteIndex, 1);
    pc::outportb(pc::kDacData, 9);
    set_mode(0x13);
    const std::uint8_t* v = pc::video_memory();
    // ASSERT stops at the first byte that is not zero, instead of reporting a failure for every
    // byte of video memory.
    for (int i = 0; i < pc::kVideoBytes; ++i) ASSERT_EQ(v[i], 0) << i;
    const pc::Rgb* e = pc::dac().entries();
    struct Case {
        int index;
        std::uint8_t r, g, b;
    };
    // Samples from each region: the 16 text colours (6 is brown, its green 21 rather than 42), the
    // greys at 16 to 31, the starts of the 24-entry hue circles at 32, 56, 80 and so on up to 224,
    // and the black tail from 248.
    const Case cases[] = {
        {0, 0, 0, 0},      {1, 0, 0, 42},     {6, 42, 21, 0},    {7, 42, 42, 42}, {8, 21, 21, 21},  {15, 63, 63, 63},
        {16, 0, 0, 0},     {23, 24, 24, 24},  {31, 63, 63, 63},  {32, 0, 0, 63},  {36, 63, 0, 63},  {40, 63, 0, 0},
        {44, 63, 63, 0},   {48, 0, 63, 0},    {52, 0, 63, 63},   {55, 0, 16, 63}, {56, 31, 31, 63}, {80, 45, 45, 63},
        {104, 0, 0, 28},   {128, 14, 14, 28}, {152, 20, 20, 28}, {176, 0, 0, 16}, {200, 8, 8, 16},  {224, 11, 11, 16},
        {247, 11, 12, 16}, {248, 0, 0, 0},    {255, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(e[c.index].r, c.r) << c.index;
        EXPECT_EQ(e[c.index].g, c.g) << c.index;
        EXPECT_EQ(e[c.index].b, c.b) << c.index;
    }
}

TEST_F(Machine, BiosReportsTheModeAndTheDisplayCode) {
    pc::Regs r;
    r.ax = 0x0F00;
    pc::intr(0x10, &r);
    EXPECT_EQ(r.al(), 3);
    set_mode(0x13);
    // The registers are cleared between calls so that a value left by the previous service cannot
    // pass for an answer.
    r = {};
    r.ax = 0x0F00;
    pc::intr(0x10, &r);
    EXPECT_EQ(r.al(), 0x13);
    r = {};
    r.ax = 0x1A00;
    pc::intr(0x10, &r);
    EXPECT_EQ(r.al(), 0x1A);
    EXPECT_EQ(r.bl(), 0x08);
    set_mode(3);
    EXPECT_EQ(pc::current_mode(), 3);
}

// One register set goes through both calls, so a change made by either would show at the end.
TEST_F(Machine, UnknownInterruptsLeaveTheRegisters) {
    pc::Regs r;
    r.ax = 0x4C00;
    r.bx = 0x1234;
    pc::intr(0x21, &r);
    pc::intr(0x10, &r);
    EXPECT_EQ(r.ax, 0x4C00);
    EXPECT_EQ(r.bx, 0x1234);
}

TEST_F(Machine, KeysComeOutInOrderAndKbhitConsumesNothing) {
    EXPECT_EQ(pc::kbhit(), 0);
    pc::push_key('a');
    pc::push_key('b');
    EXPECT_EQ(pc::kbhit(), -1);
    EXPECT_EQ(pc::kbhit(), -1);
    EXPECT_EQ(pc::getch(), 'a');
    // The pushed-back character comes out ahead of 'b', which is already waiting in the queue.
    EXPECT_EQ(pc::ungetch('z'), 'z');
    EXPECT_EQ(pc::ungetch('y'), EOF);  // one pushed-back character at a time
    EXPECT_EQ(pc::getch(), 'z');
    EXPECT_EQ(pc::getch(), 'b');
    EXPECT_EQ(pc::kbhit(), 0);
    // The four frames are the four kbhit calls; pushing, getch and ungetch add none here.
    EXPECT_EQ(pc::frame_count(), 4u);
}

TEST_F(Machine, PushedBackCharacterCountsAsWaiting) {
    pc::ungetch(0x1B);
    EXPECT_EQ(pc::kbhit(), -1);
    EXPECT_EQ(pc::getch(), 0x1B);
}

TEST_F(Machine, GetchOnAnEmptyQueueFailsInsteadOfWaiting) { EXPECT_THROW(pc::getch(), pc::ProgramExit); }

// Names are read in any letter case; each name and each code stands for one key, so a
// key log can write a code back as its name.
TEST_F(Machine, NamedKeysAreFoundByNameAndByCode) {
    for (const pc::NamedKey& key : pc::kNamedKeys) {
        SCOPED_TRACE(key.name);
        // Comparing addresses also proves uniqueness: if two table entries shared a name or a
        // code, the lookup would return the same one for both and fail for the other.
        EXPECT_EQ(pc::find_key(key.name), &key);
        EXPECT_EQ(pc::key_named(key.code, key.extended), &key);
        std::string upper = key.name;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(pc::find_key(upper), &key);
    }
    for (const char* unknown : {"", "Esc", "Up2", "F13", "U", "ArrowUp"})
        EXPECT_EQ(pc::find_key(unknown), nullptr) << unknown;
    EXPECT_EQ(pc::key_named('a', false), nullptr);
    // The extended flag is part of the key's identity: Escape's code with the flag set names no
    // key.
    EXPECT_EQ(pc::key_named(pc::kKeyEscape, true), nullptr);
}

// The keys a window never gives (it keeps them for itself) have the codes DOS gives them.
TEST_F(Machine, NamedKeysTheWindowKeepsReadAsOnAPc) {
    struct Case {
        const char* name;
        std::uint8_t code;
        bool extended;
    };
    for (const Case& c : {Case{"Space", 32, false}, Case{"F9", 67, true}, Case{"F10", 68, true}, Case{"F11", 133, true},
                          Case{"F12", 134, true}}) {
        const pc::NamedKey* key = pc::find_key(c.name);
        ASSERT_NE(key, nullptr) << c.name;
        EXPECT_EQ(key->code, c.code) << c.name;
        EXPECT_EQ(key->extended, c.extended) << c.name;
    }
}

TEST_F(Machine, RandIsTheRunTimeGenerator) {
    // From seed 1 the first state is 22695478, and 22695478 >> 16 is 346.
    EXPECT_EQ(pc::rand(), 346);
    EXPECT_EQ(pc::rand(), 130);
    // Reference: state = state * 22695477 + 1, bits 16..30.
    std::uint32_t state = 1;
    // Two numbers have already been drawn, so the reset is what brings the generator back to seed
    // 1, in step with the reference.
    pc::reset();
    for (int i = 0; i < 1000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on; a signed state
        // would overflow.
        state = state * 22695477u + 1u;
        ASSERT_EQ(pc::rand(), static_cast<int>((state >> 16) & 0x7FFF));
    }
    pc::srand(0x12345);  // only the low 16 bits seed
    state = 0x2345;
    state = state * 22695477u + 1u;
    EXPECT_EQ(pc::rand(), static_cast<int>((state >> 16) & 0x7FFF));
}

}  // namespace
