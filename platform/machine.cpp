// The emulated PC's state and the services the programs call.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "counting.h"
#include "pc.h"

namespace pc {

namespace {

// The keyboard FIFO: a vector and a read position. (A deque allocates as soon as it is
// made, which for this static machine is before main, where running out of memory cannot
// be reported.)
class KeyFifo {
public:
    // The queue is empty when everything stored has been read, which is the state that clear() and
    // a vector never pushed to share.
    bool empty() const { return head_ == codes_.size(); }
    std::size_t size() const { return codes_.size() - head_; }
    void push(std::uint8_t code) { codes_.push_back(code); }
    std::uint8_t pop() {
        // Needs a key in the queue: there is no check here, so getch() tests empty() first.
        std::uint8_t code = codes_[head_++];
        // Reading the last code empties the vector as well, so a queue that is drained now and
        // then starts again at position 0.
        if (head_ == codes_.size()) clear();
        else if (head_ >= 4096 && head_ * 2 >= codes_.size()) {
            // A long backlog sheds its read part only once that is at least 4096 codes and at
            // least half of the vector. With 10000 codes stored this happens at head_ = 5000 and
            // moves the 5000 left, so the codes moved never outnumber those read since the last
            // time.
            codes_.erase(codes_.begin(), codes_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        return code;
    }
    void clear() {
        codes_.clear();
        head_ = 0;
    }

private:
    std::vector<std::uint8_t> codes_;
    // Position of the next code to read, never past the end of codes_. Codes before it have been
    // read and are only waiting to be erased.
    std::size_t head_ = 0;
};

// reset() restores these fields one by one, so a new field needs its own line there, or its value
// carries over from one test to the next.
struct Machine {
    std::uint8_t video[kVideoBytes]{};
    Dac dac;
    int mode = kModeText;
    KeyFifo keys;
    // The single character ungetch() holds, 0..255, or -1 for none. 0 cannot mean none, since it
    // is the first code of an extended key.
    int pushed_back = -1;
    std::uint32_t rand_state = 1;
    std::uint64_t frames = 0;
};

Machine machine;
// Not owned. Null means that the machine runs alone, so each use tests it first and has a fallback
// or skips the call.
HostLink* host = nullptr;

// The VGA's default palette for mode 13h: the 16 EGA colours, 16 greys, then nine
// 24-colour hue wheels (three intensities, three saturations each), then eight blacks.
struct DefaultPalette {
    Rgb entries[256]{};

    DefaultPalette() {
        static const std::uint8_t ega[16][3] = {
            {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
            {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
            {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
            {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
        static const std::uint8_t grey[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                              0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
        // Component levels v0..v4 of each wheel: intensity 3Fh, 1Ch, 10h, each at high,
        // medium and low saturation.
        static const std::uint8_t levels[9][5] = {
            {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
            {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
            {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
        // The wheel, as level numbers of r, g, b: blue, magenta, red, yellow, green, cyan.
        static const std::uint8_t wheel[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                                  {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                                  {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                                  {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
        for (int i = 0; i < 16; ++i) entries[i] = {ega[i][0], ega[i][1], ega[i][2]};
        for (int i = 0; i < 16; ++i) entries[16 + i] = {grey[i], grey[i], grey[i]};
        // Wheel w takes entries 32 + 24w to 55 + 24w. For w = 0, k = 8 the wheel gives levels 4,
        // 0, 0, so entry 40 is 3Fh, 0, 0, pure red; the last one, w = 8, k = 23, is entry 247.
        for (int w = 0; w < 9; ++w)
            for (int k = 0; k < 24; ++k)
                entries[32 + w * 24 + k] = {levels[w][wheel[k][0]], levels[w][wheel[k][1]], levels[w][wheel[k][2]]};
        // 248..255 stay black.
    }
};

}  // namespace

const Rgb (&default_palette())[256] {
    // Built at the first call, so it does not depend on the order in which static objects are
    // made.
    static const DefaultPalette palette;
    return palette.entries;
}

// --- DAC ------------------------------------------------------------------------------

void Dac::set_write_index(std::uint8_t index) {
    write_index_ = index;
    // Selecting an entry starts again at red, even in the middle of a triple; components already
    // written stay in the old entry.
    write_phase_ = 0;
    ++index_writes;
}

void Dac::set_read_index(std::uint8_t index) {
    read_index_ = index;
    read_phase_ = 0;
    ++index_writes;
}

void Dac::write_data(std::uint8_t value) {
    ++data_writes;
    Rgb& e = entries_[write_index_];
    value &= 0x3F;
    if (write_phase_ == 0) e.r = value;
    else if (write_phase_ == 1) e.g = value;
    else e.b = value;
    // Steps for each component, not each entry, so a whole colour advances it by 3 and a frame
    // taken in between can show a half-written entry.
    ++version_;
    if (++write_phase_ == 3) {
        write_phase_ = 0;
        // The cast to 8 bits makes the wrap: after the blue of entry 255 the next write goes to
        // the red of entry 0.
        write_index_ = static_cast<std::uint8_t>(write_index_ + 1);
    }
}

std::uint8_t Dac::read_data() {
    ++data_reads;
    const Rgb& e = entries_[read_index_];
    // Taken before the phase moves on, because after blue the index already points to the next
    // entry.
    std::uint8_t value = read_phase_ == 0 ? e.r : read_phase_ == 1 ? e.g : e.b;
    if (++read_phase_ == 3) {
        read_phase_ = 0;
        read_index_ = static_cast<std::uint8_t>(read_index_ + 1);
    }
    return value;
}

// Leaves the indices, phases and port counters as they are, and counts as one change however many
// entries differ.
void Dac::load(const Rgb (&palette)[256]) {
    std::memcpy(entries_, palette, sizeof entries_);
    ++version_;
}

void Dac::reset() {
    // Assigning a new Dac would put the version back to 1, and a consumer whose copy was made at
    // version 1 would take it for current. The old value is kept and stepped instead.
    std::uint64_t v = version_;
    *this = Dac();
    version_ = v + 1;
}

std::uint8_t* video_memory() { return machine.video; }
Dac& dac() { return machine.dac; }

namespace counting {
Counts work;
int library_depth = 0;
bool counted = false;
}  // namespace counting

namespace {
// Reads of the DAC's index ports (3C7h, 3C8h), which give FFh here; the DAC counts the
// rest of its port traffic itself, so a port access costs the plain build nothing more.
std::uint64_t index_port_reads = 0;
}  // namespace

const Counts& counts() {
    const Dac& d = machine.dac;
    // The port figures are worked out only here, so a reference kept from an earlier call shows
    // old ones until counts() is called again. The other fields are updated where the work
    // happens.
    counting::work.port_writes = d.index_writes + d.data_writes;
    counting::work.port_reads = d.data_reads + index_port_reads;
    return counting::work;
}

bool counted_build() { return counting::counted; }

void outportb(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case kDacWriteIndex: machine.dac.set_write_index(value); break;
        case kDacReadIndex: machine.dac.set_read_index(value); break;
        case kDacData: machine.dac.write_data(value); break;
        default: break;
    }
}

std::uint8_t inportb(std::uint16_t port) {
    // A read with a side effect: it moves the DAC's read phase on, so three reads make one entry.
    if (port == kDacData) return machine.dac.read_data();
    if (port == kDacReadIndex || port == kDacWriteIndex) ++index_port_reads;
    return 0xFF;
}

// --- BIOS video service ------------------------------------------------------------------

static void set_mode(int mode) {
    if (mode == kMode13h) {
        std::memset(machine.video, 0, sizeof machine.video);
        machine.dac.load(default_palette());
    }
    int before = machine.mode;
    machine.mode = mode;
    // Told last, so that the host finds the cleared memory, the new palette and the new mode in
    // place. It is told even when the mode was already set.
    if (host) host->mode_changed(before, mode);
}

void intr(int interrupt, Regs* regs) {
    if (interrupt != 0x10 || regs == nullptr) return;
    // Counts each interrupt 10h request that comes with registers, including those that the switch
    // below ignores.
    ++counting::work.bios_calls;
    if (regs->ax == 0x1A00) {
        regs->set_al(0x1A);
        // Sets BL to 08h and BH to 0 in one store.
        regs->bx = 0x0008;
        return;
    }
    switch (regs->ah()) {
        case 0x00: {
            // Bit 7 of AL asks to keep video memory; the programs never set it.
            int mode = regs->al() & 0x7F;
            // Any other mode number is ignored: the current mode stays and the host hears nothing.
            if (mode == kMode13h || mode == kModeText) set_mode(mode);
            break;
        }
        case 0x0F:
            regs->set_al(static_cast<std::uint8_t>(machine.mode));
            regs->set_ah(machine.mode == kMode13h ? 40 : 80);
            regs->set_bh(0);
            break;
        default: break;
    }
}

int current_mode() { return machine.mode; }

// --- Keyboard --------------------------------------------------------------------------------

int kbhit() {
    // The counter goes first, so the host sees this call's own number, from 1. The queue is looked
    // at only after the host, which may push a key in on_kbhit(); that key is then reported by
    // this same call.
    ++machine.frames;
    if (host) host->on_kbhit(machine.frames);
    return (machine.pushed_back >= 0 || !machine.keys.empty()) ? -1 : 0;
}

int getch() {
    // The pushed-back character comes before the queue, whatever is waiting there.
    if (machine.pushed_back >= 0) {
        int c = machine.pushed_back;
        machine.pushed_back = -1;
        return c;
    }
    if (machine.keys.empty() && host) host->wait_for_key();
    // Tested again because the host may return without a key, and with no host nothing could have
    // come. fail() does not return, so pop() never meets an empty queue.
    if (machine.keys.empty()) fail(2, "getch: no key waiting and none can come");
    std::uint8_t c = machine.keys.pop();
    return c;
}

int ungetch(int c) {
    if (machine.pushed_back >= 0) return EOF;
    // The mask keeps a held character apart from the -1 of an empty slot: ungetch(-1) holds and
    // returns 255.
    machine.pushed_back = c & 0xFF;
    return machine.pushed_back;
}

void push_key(std::uint8_t code) { machine.keys.push(code); }
// Counts codes rather than keys: an extended key that nobody has begun to read adds 2.
std::size_t keys_waiting() { return machine.keys.size() + (machine.pushed_back >= 0 ? 1 : 0); }
std::uint64_t frame_count() { return machine.frames; }

const NamedKey* find_key(std::string_view name) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const NamedKey& key : kNamedKeys) {
        std::string_view known = key.name;
        // Equal lengths keep name[i] in range in the loop below, and rule out a match on a mere
        // prefix.
        if (known.size() != name.size()) continue;
        std::size_t i = 0;
        while (i < known.size() && lower(known[i]) == lower(name[i])) ++i;
        if (i == known.size()) return &key;
    }
    return nullptr;
}

const NamedKey* key_named(std::uint8_t code, bool extended) {
    // Both fields must match: 72 is Up only as an extended code, while a plain 72 is the letter H
    // and has no entry.
    for (const NamedKey& key : kNamedKeys)
        if (key.code == code && key.extended == extended) return &key;
    return nullptr;
}

// --- Run time --------------------------------------------------------------------------------

int rand() {
    // Unsigned arithmetic wraps at 32 bits, which is the mod 2^32. From state 1 the next state is
    // 22695478, and its upper half gives 346 as the first result.
    machine.rand_state = machine.rand_state * 22695477u + 1u;
    return static_cast<int>((machine.rand_state >> 16) & 0x7FFFu);
}

// Only the low 16 bits count, so srand(65537) gives the same sequence as srand(1), which is also
// that of a fresh machine.
void srand(unsigned seed) { machine.rand_state = seed & 0xFFFFu; }

std::int64_t time(std::int64_t* out) {
    std::int64_t now = host ? host->clock() : static_cast<std::int64_t>(std::time(nullptr));
    if (out) *out = now;
    return now;
}

void warn(const std::string& message) {
    if (host) {
        host->warn(message);
        return;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

void warn_data_file(const char* name, const std::string& problem, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The max keeps the slash of a file in the root: "/a.dat" gives "/", "data/a.dat" gives
    // "data".
    const std::string dir =
        slash == std::string::npos ? data_directory(name) : path.substr(0, std::max<std::size_t>(slash, 1));
    warn(std::string(name) + ": warning: " + problem + " (read from " + dir + ")");
}

void reset() {
    std::memset(machine.video, 0, sizeof machine.video);
    // Leaves the entries black; the default palette comes only with the next switch to mode 13h.
    machine.dac.reset();
    machine.mode = kModeText;
    machine.keys.clear();
    machine.pushed_back = -1;
    machine.rand_state = 1;
    machine.frames = 0;
    counting::work = Counts{};
    counting::library_depth = 0;
    index_port_reads = 0;
    // The host is dropped without a mode_changed() call. counting::counted is left alone, since it
    // describes the build and not the run.
    host = nullptr;
}

void attach(HostLink* h) { host = h; }

std::string data_path(const char* name) { return host ? host->data_path(name) : std::string(name); }

std::string data_directory(const char* name) {
    if (host) return host->data_directory(name);
    // Alone, the machine opens a data file by its name, in the current directory.
    char here[4096];
    // Falls back to "." when the directory cannot be had, for instance when its path does not fit
    // the buffer.
    return ::getcwd(here, sizeof here) ? std::string(here) : std::string(".");
}

void fail_data_file(const char* name, const std::string& problem) {
    fail(1, std::string(name) + ": " + problem + " (looked in " + data_directory(name) + ")");
}

}  // namespace pc
