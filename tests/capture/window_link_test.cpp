// The window's hand-over between the program's thread and the window's thread (its news
// word, frames, keys, pause and close), and the window's title.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host_keys.h"
#include "pc.h"
#include "support.h"
#include "window_keys.h"
#include "window_link.h"
#include "window_title.h"

namespace {

using Clock = std::chrono::steady_clock;

// A frame of the program's, numbered.
struct Shot {
    std::uint8_t pixels[pc::kVideoBytes]{};
    pc::Rgb dac[256]{};
    host::Frame frame(std::uint64_t n) const { return host::Frame{pixels, dac, 0, n}; }
};

// Polls done() (another thread makes it true) until it holds or 10 s pass.
template <typename F>
bool eventually(F done) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

std::vector<std::uint8_t> kbhit_keys(host::WindowLink& link, std::uint64_t n, std::size_t waiting = 0) {
    host::KeyQueue q(waiting);
    link.keys().at_kbhit(n, q);
    return q.codes();
}

// One thread: each kind of news is seen at the next kbhit and only then; a closed window's
// keyboard is alone and keeps the stop key waiting.
TEST(WindowLink, EachKindOfNewsIsSeenAtTheNextKbhit) {
    int wakes = 0;
    host::WindowLink link([&] { ++wakes; });
    Shot shot;
    host::Picture seen;

    // The first frame is wanted from the start; then none until asked for.
    link.frame(shot.frame(1));
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(link.number(), 1u);
    link.frame(shot.frame(2));
    EXPECT_EQ(wakes, 1) << "a frame nobody asked for was handed over";
    ASSERT_TRUE(link.take_frame(seen));
    EXPECT_EQ(seen.number, 1u);
    EXPECT_TRUE(link.request_frame());
    EXPECT_FALSE(link.request_frame()) << "asked twice for one frame";
    link.frame(shot.frame(3));
    ASSERT_TRUE(link.take_frame(seen));
    EXPECT_EQ(seen.number, 3u);

    // Keys come at the kbhit after the one that found them, each once, in order.
    const std::uint8_t typed[] = {'a', 0, 72, 'b'};
    link.post_keys(typed, 2);
    link.post_keys(typed + 2, 2);
    EXPECT_TRUE(kbhit_keys(link, 4).empty());
    link.frame(shot.frame(4));
    EXPECT_EQ(kbhit_keys(link, 5), (std::vector<std::uint8_t>{'a', 0, 72, 'b'}));
    EXPECT_TRUE(kbhit_keys(link, 6).empty());
    EXPECT_FALSE(link.keys().alone());

    // Closed: alone, the stop key whenever nothing waits, also at a getch.
    link.close();
    link.frame(shot.frame(7));
    EXPECT_TRUE(link.keys().alone());
    EXPECT_EQ(kbhit_keys(link, 8), (std::vector<std::uint8_t>{host::kStopKey}));
    EXPECT_TRUE(kbhit_keys(link, 9, 1).empty());
    host::KeyQueue g;
    EXPECT_TRUE(link.keys().at_getch(9, g));
    EXPECT_EQ(g.codes(), (std::vector<std::uint8_t>{host::kStopKey}));
}

// Two threads: Pause holds the program at a frame, F11 lets exactly one more through, the
// window can still have the held frame, keys typed meanwhile come after, and resuming
// lets the program go on.
TEST(WindowLink, APausedProgramIsHeldAndStepsOneFrameAtATime) {
    host::WindowLink link;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> reached{0};
    std::vector<std::uint8_t> got;
    std::atomic<std::size_t> got_count{0};
    host::Picture seen;
    link.set_paused(true);
    std::thread program([&] {
        Shot shot;
        for (std::uint64_t n = 1; !stop.load(); ++n) {
            host::KeyQueue q;
            link.keys().at_kbhit(n, q);
            got.insert(got.end(), q.codes().begin(), q.codes().end());
            got_count.store(got.size());
            link.frame(shot.frame(n));
            reached.store(n);
        }
    });
    // Held at its first frame, which the window may have.
    ASSERT_TRUE(eventually([&] { return link.paused_at() == 1; }));
    ASSERT_TRUE(eventually([&] { return link.take_frame(seen); }));
    EXPECT_EQ(seen.number, 1u);
    EXPECT_TRUE(link.request_frame());
    ASSERT_TRUE(eventually([&] { return link.take_frame(seen); })) << "the held frame was not handed over again";
    EXPECT_EQ(seen.number, 1u);
    EXPECT_EQ(reached.load(), 0u);

    const std::uint8_t key = 'k';
    link.post_keys(&key, 1);
    for (std::uint64_t at = 2; at <= 4; ++at) {
        link.step();
        ASSERT_TRUE(eventually([&] { return link.paused_at() == at; }));
        EXPECT_EQ(reached.load(), at - 1) << "a step let more than one frame through";
    }
    EXPECT_EQ(got_count.load(), 1u) << "the key typed while paused";

    link.set_paused(false);
    ASSERT_TRUE(eventually([&] { return reached.load() > 100; }));
    stop = true;
    program.join();
    EXPECT_EQ(got, (std::vector<std::uint8_t>{'k'}));
}

// Two threads: a getch with nothing waiting waits for a key, handing over the frame
// whenever the window asks for it meanwhile; closing the window ends a getch too.
TEST(WindowLink, AGetchWaitsForAKeyAndHandsOverFramesMeanwhile) {
    pc::reset();
    pc::video_memory()[0] = 9;
    host::WindowLink link;
    host::Picture seen;
    ASSERT_TRUE(link.take_frame(seen) == false);
    std::atomic<int> getch_done{0};
    std::vector<std::uint8_t> first, second;
    std::thread program([&] {
        host::KeyQueue q;
        link.keys().at_getch(1, q);
        first = q.codes();
        getch_done = 1;
        host::KeyQueue r;
        link.keys().at_getch(1, r);
        second = r.codes();
        getch_done = 2;
    });
    // The frame wanted from the start, and again: both while the program waits.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(eventually([&] { return link.take_frame(seen); }));
        EXPECT_EQ(seen.pixels[0], 9);
        EXPECT_EQ(getch_done.load(), 0);
        EXPECT_TRUE(link.request_frame());
    }
    const std::uint8_t key = 13;
    link.post_keys(&key, 1);
    ASSERT_TRUE(eventually([&] { return getch_done.load() == 1; }));
    link.close();
    program.join();
    EXPECT_EQ(first, (std::vector<std::uint8_t>{13}));
    EXPECT_EQ(second, (std::vector<std::uint8_t>{host::kStopKey}));
}

// Two threads at full speed: the window types keys, asks for and takes frames and pauses
// and steps now and then; every key arrives once and in order, every frame is whole and
// no older than the one before.
TEST(WindowLink, TwoThreadsHammeringItLoseNoKeyAndNoFrame) {
    host::WindowLink link;
    constexpr int kKeys = 3000, kFrames = 300;
    std::vector<std::uint8_t> got;
    std::atomic<std::size_t> got_count{0};
    std::atomic<bool> stop{false};
    std::thread program([&] {
        Shot shot;
        for (std::uint64_t n = 1; !stop.load(); ++n) {
            std::memset(shot.pixels, static_cast<int>(n & 0xFF), sizeof shot.pixels);
            host::KeyQueue q;
            link.keys().at_kbhit(n, q);
            got.insert(got.end(), q.codes().begin(), q.codes().end());
            got_count.store(got.size());
            link.frame(shot.frame(n));
        }
    });
    host::Picture seen;
    std::uint64_t last = 0;
    int taken = 0;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    for (int k = 0; (got_count.load() < kKeys || taken < kFrames) && Clock::now() < deadline; ++k) {
        if (k < kKeys) {
            auto code = static_cast<std::uint8_t>(k % 251);
            link.post_keys(&code, 1);
        }
        if (k % 7 == 0) link.set_paused(true);
        if (k % 7 == 3) link.step();
        if (k % 7 == 5 || k >= kKeys) link.set_paused(false);
        if (link.take_frame(seen)) {
            ++taken;
            // A held frame may come again (the window asks while paused), never an older one.
            if (seen.number < last || seen.pixels[0] != (seen.number & 0xFF) ||
                seen.pixels[pc::kVideoBytes - 1] != (seen.number & 0xFF)) {
                ADD_FAILURE() << "frame " << seen.number << " torn or older than " << last;
                break;
            }
            last = seen.number;
        }
        link.request_frame();
    }
    stop = true;
    link.close();
    program.join();
    EXPECT_GE(taken, kFrames);
    ASSERT_GE(got.size(), static_cast<std::size_t>(kKeys));
    for (int k = 0; k < kKeys; ++k) ASSERT_EQ(got[static_cast<std::size_t>(k)], k % 251) << "key " << k;
}

// --- The title ----------------------------------------------------------------------------------

std::size_t code_points(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(WindowTitle, HoldsTheProgramThePaceAndThePausedFrameInEightyCharacters) {
    const std::string long_caption =
        "Four effects, each until a key: the texture turning and zooming on a full-screen quad, the quad's "
        "texture corners wandering to random targets";
    struct Case {
        host::TitleFigures f;
        const char* want;  // the whole title, or with `start` its beginning
        bool start = false;
    };
    auto figures = [](std::string name, double shown, double pace, double could, bool paused, std::uint64_t at,
                      std::string caption) {
        host::TitleFigures f;
        f.name = std::move(name);
        f.shown = shown;
        f.pace = pace;
        f.could = could;
        f.paused = paused;
        f.paused_at = at;
        f.caption = std::move(caption);
        return f;
    };
    auto counted = [](host::TitleFigures f, std::int64_t bytes) {
        f.video_written = bytes;
        return f;
    };
    const Case cases[] = {
        {figures("shadeline1", 70.2, 70, 15700, false, 0, ""), "shadeline1 - 70 frames/s at 70 (could run 15,700)"},
        {figures("twirl", 1234567, 0, 0, false, 0, ""), "twirl - 1,234,567 frames/s (unlimited)"},
        // A counted run: its could-run figure is the counted build's own, and says so.
        {counted(figures("fullpage", 70, 70, 36900, false, 0, ""), 64000),
         "fullpage - 70 frames/s at 70 (counted: could run 36,900; 64,000 B to video)"},
        {counted(figures("fullpage", 900, 0, 0, false, 0, ""), 0),
         "fullpage - 900 frames/s (counted, unlimited; 0 B to video)"},
        {counted(figures("shadeline1", 70, 70, 136900, false, 0, "the caption gives way"), 64000),
         "shadeline1 - 70 frames/s at 70 (counted: could run 136,900; 64,000 B to video)"},
        {counted(figures("twirl", 0, 70, 2000, true, 364, ""), 64000),
         "twirl - paused at frame 364, at 70 (counted: could run 2,000; 64,000 B to video)"},
        // The frame's bytes give way where the name would not be whole, the counted build's rate never.
        {counted(figures("gouraudclip", 0, 70, 136900, true, 364, ""), 64000),
         "gouraudclip - paused at frame 364, at 70 (counted: could run 136,900)"},
        {counted(figures("twirl", 0, 10000, 999999, true, (std::uint64_t{1} << 53) - 1, ""), 64000),
         "twirl - paused at frame 9007199254740991, at 10,000 (counted: could run 999,999)"},
        {figures("twirl", 70, 70, 0, false, 0, ""), "twirl - 70 frames/s at 70 (could run ?)"},
        {figures("twirl", 0, 70, 9800, true, 364, ""), "twirl - paused at frame 364, at 70 (could run 9,800)"},
        {figures("twirl", 0, 70, 9800, true, 0, ""), "twirl - pausing"},
        {figures("pyramid", 70, 70, 900, false, 0, "the pyramid turns"),
         "pyramid - 70 frames/s at 70 (could run 900) - the pyramid turns"},
        // A caption as far as it fits, cut after a word; none when too little room is left.
        {figures("twirl", 70, 70, 9800, false, 0, long_caption),
         "twirl - 70 frames/s at 70 (could run 9,800) - Four effects, each until a..."},
        {figures("twirl", 0, 10000, 999999999, true, (std::uint64_t{1} << 53) - 1, long_caption),
         "twirl - paused at frame 9007199254740991, at 10,000 (could run 999,999,999)"},
        // A name too long is cut before the figures are.
        {figures(std::string(120, 'n'), 70, 70, 1, false, 0, "x"),
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn... - 70 frames/s at 70 (could run 1)"},
        // Characters, not bytes, and never half of one.
        {figures("twirl", 70, 70, 9800, false, 0, "\xc3\xa9\xc3\xa9 " + std::string(40, 'x') + " yy"),
         "twirl - 70 frames/s at 70 (could run 9,800) - \xc3\xa9\xc3\xa9..."},
        {figures("caf\xc3\xa9", 70, 70, 9800, false, 0, std::string(32, '\xc3') ),
         "caf\xc3\xa9 - 70 frames/s at 70 (could run 9,800) - ", true},
    };
    for (const Case& c : cases) {
        std::string title = host::window_title(c.f);
        SCOPED_TRACE(title);
        EXPECT_LE(code_points(title), host::kTitleMost);
        if (c.start) EXPECT_EQ(title.rfind(c.want, 0), 0u) << "wanted " << c.want;
        else EXPECT_EQ(title, c.want);
    }
}

// The list of the window's own keys is the one the window acts on: each named key, with its
// modifier, maps to what the list says it does; --help and the README list the same keys.
TEST(WindowKeys, TheListedHostKeysAreTheOnesTheWindowActsOn) {
    for (const host::HostKeyRow& row : host::kHostKeys) {
        SCOPED_TRACE(row.name);
        std::string name = row.name;
        std::uint16_t mod = KMOD_NONE;
        for (auto [prefix, m] : {std::pair{"Ctrl+", KMOD_LCTRL}, std::pair{"Alt+", KMOD_LALT}})
            if (name.rfind(prefix, 0) == 0) {
                name.erase(0, std::strlen(prefix));
                mod = static_cast<std::uint16_t>(m);
            }
        SDL_Keycode sym = SDL_GetKeyFromName(name == "Enter" ? "Return" : name.c_str());
        ASSERT_NE(sym, SDLK_UNKNOWN);
        EXPECT_EQ(host::window::map_keydown(sym, mod, row.key == host::HostKey::step).host, row.key);
        EXPECT_NE(host::host_keys_text().find(std::string(row.name) + " " + row.does), std::string::npos);
    }
    // And the README's table of them is the one made from the list.
    auto bytes = testsupport::read_file(testsupport::source_dir() + "/README.md");
    std::string readme(bytes.begin(), bytes.end());
    std::string table = host::host_keys_markdown();
    std::size_t head = readme.find("| key | does |\n");
    ASSERT_NE(head, std::string::npos) << "README.md has no table of the window's keys";
    std::size_t end = readme.find("\n\n", head);
    EXPECT_EQ(readme.substr(head, end - head + 1), table) << "README.md's table of the window's keys differs";
}

}  // namespace
