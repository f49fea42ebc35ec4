/// \file
/// The emulated PC that every program runs on: video memory, the VGA DAC behind its
/// I/O ports, the BIOS video service, the DOS keyboard calls and the C run time's
/// rand/srand/time. Programs call these exactly as they would on the real machine.
///
/// All state is one process-wide machine (the programs are single-threaded and
/// stateful by design), touched only on the program's thread. Tests call reset() to
/// start from a fresh machine.
///
/// Where this machine differs from the hardware, on purpose:
///   - the DAC keeps the low 6 bits of a data write (the real DAC ignores the top two);
///     its read-back gives those 6 bits, and the read and write indices are separate
///     state machines sharing nothing but the entries;
///   - mode 13h clears video memory and loads the default palette; mode 3 leaves
///     video memory alone (there is no text buffer to show);
///   - ports other than 3C7h, 3C8h and 3C9h read FFh and ignore writes;
///   - time() is the host's clock, so that a run can be repeated exactly.
///
/// The machine knows nothing of windows or files: whatever runs it (the host) attaches
/// a HostLink and hears of every kbhit, mode switch and key read through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pc {

/// The screen of mode 13h: 320 x 200 pixels, one byte (a palette index) each.
///@{
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
///@}
inline constexpr int kVideoBytes = kScreenWidth * kScreenHeight;  ///< 64000

/// I/O ports of the DAC.
///@{
inline constexpr std::uint16_t kDacReadIndex = 0x3C7;
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;
///@}

/// Video modes the BIOS service knows.
///@{
inline constexpr int kModeText = 0x03;
inline constexpr int kMode13h = 0x13;
///@}

/// One DAC entry: 6-bit intensities as the DAC holds them.
struct Rgb {
    /// red, green and blue, 0..63
    ///@{
    std::uint8_t r, g, b;
    ///@}
};

/// A 6-bit DAC intensity as 8 bits, by bit replication (v << 2 | v >> 4): 0 -> 0, 63 -> 255.
/// The one widening used everywhere (screen, screenshots, recordings, converters).
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
    v &= 0x3F;
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

/// The VGA DAC: 256 entries, a write index and a read index, each with a red/green/blue
/// phase; the index advances after the blue access and wraps from 255 to 0. Data
/// writes keep the low 6 bits, as the 6-bit DAC does.
class Dac {
public:
    /// Port 3C8h: select the entry that the next data writes go to (phase red).
    void set_write_index(std::uint8_t index);
    /// Port 3C7h: select the entry that the next data reads come from (phase red).
    void set_read_index(std::uint8_t index);
    /// Port 3C9h written: one component of the current write entry.
    void write_data(std::uint8_t value);
    /// Port 3C9h read: one component of the current read entry.
    std::uint8_t read_data();

    /// Direct access for the BIOS and the host (not port traffic).
    ///@{
    const Rgb* entries() const { return entries_; }
    void load(const Rgb (&palette)[256]);
    ///@}

    /// Advances whenever an entry may have changed, so that each consumer (window,
    /// recorders) can tell whether its own converted copy is stale.
    std::uint64_t version() const { return version_; }

    /// Counters for tests: port writes to 3C8h/3C7h and data writes/reads on 3C9h.
    ///@{
    std::uint64_t index_writes = 0;
    std::uint64_t data_writes = 0;
    std::uint64_t data_reads = 0;
    ///@}

    /// Back to the power-on state (all entries black, indices and counters at 0); the
    /// version still advances.
    void reset();

private:
    Rgb entries_[256]{};
    std::uint8_t write_index_ = 0, write_phase_ = 0;
    std::uint8_t read_index_ = 0, read_phase_ = 0;
    std::uint64_t version_ = 1;
};

/// The standard VGA default 256-colour palette, as mode 13h loads it into the DAC.
const Rgb (&default_palette())[256];

/// The 64000 bytes of video memory at A000:0000.
std::uint8_t* video_memory();
/// The DAC of the machine.
Dac& dac();

/// Port I/O. Only the three DAC ports do anything; other ports read 0xFF and ignore writes.
///@{
void outportb(std::uint16_t port, std::uint8_t value);
std::uint8_t inportb(std::uint16_t port);
///@}

/// The register block of the run time's intr(). Byte halves are read and written through
/// the accessors so that the 16-bit fields stay the one source of truth.
struct Regs {
    /// The 16-bit registers.
    ///@{
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0, flags = 0;
    ///@}

    /// AL, AH, BL and BH: read.
    ///@{
    std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
    std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
    ///@}
    /// AL, AH, BL and BH: written, the other half of the register kept.
    ///@{
    void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00u) | v); }
    void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FFu) | (v << 8)); }
    void set_bl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00u) | v); }
    void set_bh(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0x00FFu) | (v << 8)); }
    ///@}
};

/// Software interrupt. Interrupt 10h is the BIOS video service:
///   AH = 00h set mode AL (13h: clear video memory, load the default palette; 03h: text);
///   AH = 0Fh AL = current mode, AH = columns (40 or 80), BH = page 0;
///   AX = 1A00h AL = 1Ah, BL = 08h (VGA, analogue colour), BH = 00h.
/// Unknown requests and other interrupts leave the registers as they are.
void intr(int interrupt, Regs* regs);

/// The current BIOS video mode (what function 0Fh reports).
int current_mode();

// --- The keyboard -----------------------------------------------------------------------
// getch reads a plain key as one code, its character or control code, and an extended key
// (the cursor, editing and function keys) as two: kExtendedKey, then the key's scan code.
// kbhit reports the key from its first code on. kNamedKeys lists them all.

/// A plain key: getch reads this code alone.
///@{
inline constexpr std::uint8_t kKeyBackspace = 8;
inline constexpr std::uint8_t kKeyTab = 9;
inline constexpr std::uint8_t kKeyEnter = 13;
inline constexpr std::uint8_t kKeyEscape = 27;
inline constexpr std::uint8_t kKeySpace = 32;
///@}

/// What getch reads first for an extended key; the next getch reads its scan code.
inline constexpr std::uint8_t kExtendedKey = 0;
/// The scan code of an extended key: what getch reads after kExtendedKey.
///@{
inline constexpr std::uint8_t kScanShiftTab = 15;
inline constexpr std::uint8_t kScanF1 = 59;
inline constexpr std::uint8_t kScanF2 = 60;
inline constexpr std::uint8_t kScanF3 = 61;
inline constexpr std::uint8_t kScanF4 = 62;
inline constexpr std::uint8_t kScanF5 = 63;
inline constexpr std::uint8_t kScanF6 = 64;
inline constexpr std::uint8_t kScanF7 = 65;
inline constexpr std::uint8_t kScanF8 = 66;
inline constexpr std::uint8_t kScanF9 = 67;
inline constexpr std::uint8_t kScanF10 = 68;
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPageUp = 73;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPageDown = 81;
inline constexpr std::uint8_t kScanInsert = 82;
inline constexpr std::uint8_t kScanDelete = 83;
inline constexpr std::uint8_t kScanF11 = 133;
inline constexpr std::uint8_t kScanF12 = 134;
///@}

/// A key by its name: what getch reads for it.
struct NamedKey {
    const char* name;   ///< as a user writes it: "Escape", "Up", "F1"
    std::uint8_t code;  ///< the character, or for an extended key its scan code
    bool extended;      ///< read as kExtendedKey, then code
};

/// Every named key, the one list that key names are read from and written with (key
/// schedules, key logs, the page):
/// - plain: Backspace 8, Tab 9, Enter 13, Escape 27, Space 32;
/// - extended, 0 then: F1..F10 59..68, Home 71, Up 72, PageUp 73, Left 75, Right 77,
///   End 79, Down 80, PageDown 81, Insert 82, Delete 83, F11 133, F12 134, ShiftTab 15.
///
/// A window keeps F9, F10, F12, and F11 while paused, for itself: those reach a program
/// only from a key schedule or a replay. A window gives Shift+Tab as ShiftTab.
inline constexpr NamedKey kNamedKeys[] = {
    {"Backspace", kKeyBackspace, false},
    {"Tab", kKeyTab, false},
    {"Enter", kKeyEnter, false},
    {"Escape", kKeyEscape, false},
    {"Space", kKeySpace, false},
    {"F1", kScanF1, true},
    {"F2", kScanF2, true},
    {"F3", kScanF3, true},
    {"F4", kScanF4, true},
    {"F5", kScanF5, true},
    {"F6", kScanF6, true},
    {"F7", kScanF7, true},
    {"F8", kScanF8, true},
    {"F9", kScanF9, true},
    {"F10", kScanF10, true},
    {"Home", kScanHome, true},
    {"Up", kScanUp, true},
    {"PageUp", kScanPageUp, true},
    {"Left", kScanLeft, true},
    {"Right", kScanRight, true},
    {"End", kScanEnd, true},
    {"Down", kScanDown, true},
    {"PageDown", kScanPageDown, true},
    {"Insert", kScanInsert, true},
    {"Delete", kScanDelete, true},
    {"F11", kScanF11, true},
    {"F12", kScanF12, true},
    {"ShiftTab", kScanShiftTab, true},
};

/// The key of kNamedKeys called name, ASCII letters in either case ("up", "UP"), or nullptr.
const NamedKey* find_key(std::string_view name);
/// The named key that reads as code (after kExtendedKey when extended), or nullptr.
const NamedKey* key_named(std::uint8_t code, bool extended);

/// DOS console: -1 (AL = FFh sign-extended) when a key waits, else 0. Every call is one
/// frame of the running program: the host sees it (scripted keys, recording, display).
int kbhit();
/// The pushed-back character if any, else the next key (0..255), waiting for one in a
/// window. In headless mode with nothing waiting or scheduled it ends the program with
/// an error rather than hang. An extended key reads as 0, its second code left waiting.
int getch();
/// Pushes c back so that the next getch returns it; returns c, or EOF when one is already held.
int ungetch(int c);

/// The run time's generator: state = state * 22695477 + 1 (mod 2^32), result bits 16..30.
int rand();
/// state = seed (16 bits, upper half zero).
void srand(unsigned seed);
/// Calendar time in seconds: the host's --clock value, or the real time. 64 bits in every
/// build (a browser's long has 32), so that a clock past 2038 reads the same everywhere.
std::int64_t time(std::int64_t* out);

/// Keys waiting in the keyboard FIFO (the host and tests feed it).
///@{
void push_key(std::uint8_t code);
std::size_t keys_waiting();
///@}

/// The number of kbhit calls so far.
std::uint64_t frame_count();

/// The work the running program has done since the machine was reset: what a frame of it
/// costs, counted exactly. The DAC ports and the BIOS are counted in every build. Video
/// memory and the library calls are counted only by a counted build of the program (see
/// counted_build()), where its own code and the drawing libraries' are compiled to report
/// every load, store and block copy they make; elsewhere they stay 0.
struct Counts {
    std::uint64_t video_written = 0;  ///< bytes stored to video memory, each store counted
    std::uint64_t video_read = 0;     ///< bytes loaded from video memory
    std::uint64_t port_writes = 0;    ///< outportb to 3C7h, 3C8h or 3C9h
    std::uint64_t port_reads = 0;     ///< inportb from 3C7h, 3C8h or 3C9h
    std::uint64_t bios_calls = 0;     ///< intr(0x10, ...)
    std::uint64_t library_calls = 0;  ///< the program's calls of the drawing libraries' public functions
};
/// The counts so far (reset() sets them to 0).
const Counts& counts();
/// True in a counted build, whose video memory and library calls are counted.
bool counted_build();

/// Where programs find their data files: the path the host chooses for name (name itself
/// with no host attached).
std::string data_path(const char* name);
/// For messages: the place where the data file name was found by its last data_path(), or
/// every place looked when it was in none or never looked up (the current directory with no
/// host attached).
std::string data_directory(const char* name);

/// Ends the running program: the display goes back to text mode, the host prints
/// `message` as one line on stderr and exits with `status`. Never returns.
[[noreturn]] void fail(int status, const std::string& message);

/// Ends the program for a data file that cannot be used: "<name>: <problem> (looked in <dir>)".
[[noreturn]] void fail_data_file(const char* name, const std::string& problem);

/// Thrown by fail() (natively; see run_until_fail): unwinds the program to the host, which
/// restores text mode and reports.
struct ProgramExit : std::runtime_error {
    /// The exit status and the one line the host prints.
    ProgramExit(int status_, const std::string& message) : std::runtime_error(message), status(status_) {}
    int status;  ///< the run's exit status
};

/// Calls body(context) so that a fail() within it ends there, as the host runs a program:
/// true when body returned; false when fail() ended it, with status and message set to what
/// fail() was given. Natively fail() throws ProgramExit, which this catches. The browser
/// build catches no C++ exception (catching would make every module a sixth bigger): there
/// fail() unwinds the wasm stack to here through JavaScript, no destructor of the frames in
/// between runs, and running out of memory within body is fail(1, "out of memory"). A
/// fail() with no call of this under way prints its message and exits with its status.
bool run_until_fail(void (*body)(void*), void* context, int& status, std::string& message);

/// What the machine tells whoever runs it. Every call comes on the program's thread.
class HostLink {
public:
    virtual ~HostLink() = default;
    /// At every kbhit call, after the frame counter advanced to n.
    virtual void on_kbhit(std::uint64_t n) = 0;
    /// The BIOS set a mode (after the machine changed it).
    virtual void mode_changed(int before, int after) = 0;
    /// getch found the FIFO empty: put a key in it, or return and let getch fail.
    virtual void wait_for_key() = 0;
    /// What time() reports.
    virtual std::int64_t clock() = 0;
    /// See data_path() and data_directory().
    ///@{
    virtual std::string data_path(const char* name) = 0;
    virtual std::string data_directory(const char* name) = 0;
    ///@}
    /// A warning from the program (see warn()): the host writes it as one line on stderr.
    virtual void warn(const std::string& message) = 0;
};

/// Attaches the host (null: none; the machine then runs alone, as in the unit tests).
void attach(HostLink* host);
/// A warning that does not stop the program (a data file shorter than its format, say): the
/// host writes it as one line on stderr, after the program's name as a failure line has it
/// ("NAME: message"); with no host attached, the message as it is.
void warn(const std::string& message);
/// The warning for a data file that is read as it is but holds less than its format:
/// "<name>: warning: <problem> (read from <the directory of path>)"; a path without a
/// directory (the name itself, with no host) is read from data_directory(name).
void warn_data_file(const char* name, const std::string& problem, const std::string& path);

/// A fresh machine: video memory and DAC zeroed, text mode, empty key queue, rand state 1,
/// frame count 0, no host attached. For tests.
void reset();

}  // namespace pc
