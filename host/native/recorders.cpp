// Recorders of whole runs: an animated GIF (giflib) and a raw stream of frames.
//
// Both record the frames numbered K, 2K, 3K, ... (--every K), each written as it
// arrives, and at the end the end state as one more frame when it differs from the
// last recorded one (pixels or DAC) or when nothing was recorded yet, so that a
// recording always ends on what the program left on the screen.
#include "recorders.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dump.h"
#include "screenshot.h"
#include "session.h"

namespace host {

namespace {

// The frame choice shared by the recorders. A recorded frame covers the program's
// frames (start, end] of the run: frame number m covers (previous end, m].
class SampledRecorder : public Recorder {
public:
    explicit SampledRecorder(std::uint64_t every) : every_(every == 0 ? 1 : every) {}

    void frame(const Frame& f) override {
        if (f.number % every_ == 0 && error_.empty()) {
            record(f, f.number);
            // A recording that cannot go on (a full disk, a reader gone from the pipe) ends
            // the run, which then finishes the others and says why.
            if (!error_.empty()) request_stop(1);
        }
    }

    void finish(const Frame& f) override {
        // The end state lasts until the end of the run, and at least one frame when the
        // program drew it after its last kbhit.
        if (error_.empty() && (!any_ || differs(f))) record(f, std::max(f.number, last_end_ + 1));
        close();
    }

    std::string error() const override { return error_; }

protected:
    virtual void write(const Frame& f, std::uint64_t start, std::uint64_t end) = 0;
    virtual void close() = 0;

    // The last recorded frame (valid once any_ is set).
    const std::uint8_t* last_pixels() const { return last_pixels_; }
    bool any() const { return any_; }

    std::string error_;

private:
    bool differs(const Frame& f) const {
        return std::memcmp(f.pixels, last_pixels_, pc::kVideoBytes) != 0 ||
               std::memcmp(f.dac, last_dac_, sizeof last_dac_) != 0;
    }

    void record(const Frame& f, std::uint64_t end) {
        write(f, last_end_, end);
        std::memcpy(last_pixels_, f.pixels, pc::kVideoBytes);
        std::memcpy(last_dac_, f.dac, sizeof last_dac_);
        last_end_ = end;
        any_ = true;
    }

    std::uint64_t every_;
    std::uint64_t last_end_ = 0;
    bool any_ = false;
    std::uint8_t last_pixels_[pc::kVideoBytes]{};
    pc::Rgb last_dac_[256]{};
};

// --- End captures -------------------------------------------------------------------------------

// --dump and --screenshot: the frame at the end, each its own file, so that one that fails
// leaves the other to be written.
class DumpCapture : public Recorder {
public:
    bool open(const std::string& path, std::string& error) { return dump_.open(path, error); }
    bool wants_frames() const override { return false; }
    void finish(const Frame& frame) override { error_ = dump_.write(frame); }
    std::string error() const override { return error_; }

private:
    DumpFile dump_;
    std::string error_;
};

class ScreenshotCapture : public Recorder {
public:
    bool open(const std::string& path, std::string& error) { return out_.open(path, error); }
    bool wants_frames() const override { return false; }
    void finish(const Frame& frame) override { write_png(out_, frame, error_); }
    std::string error() const override { return error_; }

private:
    outfile::OutputFile out_;
    std::string error_;
};

// --- Raw stream ----------------------------------------------------------------------------------

class RawRecorder : public SampledRecorder {
public:
    explicit RawRecorder(std::uint64_t every) : SampledRecorder(every) {}

    // Opens path ("-": standard output). False with a one-line message when it cannot be.
    bool open(const std::string& path, std::string& error) {
        path_ = path;
        if (path == "-") {
            file_ = stdout;
        } else {
            if (!out_.open(path, error)) return false;
            file_ = out_.stream();
            if (!file_) {
                error = "cannot create " + path + ": out of memory";
                return false;
            }
        }
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        return true;
    }

protected:
    void write(const Frame& f, std::uint64_t, std::uint64_t) override {
        if (!file_) return;
        std::uint8_t dac_bytes[768];
        pack_dac(f.dac, dac_bytes);
        if (std::fwrite(f.pixels, 1, pc::kVideoBytes, file_) != static_cast<std::size_t>(pc::kVideoBytes) ||
            std::fwrite(dac_bytes, 1, sizeof dac_bytes, file_) != sizeof dac_bytes)
            fail_now();
    }

    void close() override {
        if (!file_) return;
        if (file_ == stdout) {
            if (std::fflush(stdout) != 0 && error_.empty())
                error_ = "cannot write " + shown() + ": " + std::strerror(errno);
        } else if (error_.empty()) {
            out_.commit(error_);
        } else {
            out_.discard();
        }
        file_ = nullptr;
    }

private:
    std::string shown() const { return path_ == "-" ? "the raw stream to standard output" : path_; }

    void fail_now() {
        error_ = "cannot write " + shown() + ": " + std::strerror(errno);
        if (file_ != stdout) out_.discard();
        file_ = nullptr;
    }

    std::string path_;
    outfile::OutputFile out_;  // unless standard output
    std::FILE* file_ = nullptr;
};

// --- Animated GIF ---------------------------------------------------------------------------------

class GifRecorder : public SampledRecorder {
public:
    GifRecorder(std::uint64_t every, double fps, std::string path)
        : SampledRecorder(every), fps_(fps > 0 ? fps : kWindowFps), path_(std::move(path)) {}
    // A run that did not finish leaves no GIF, and the old file as it was.
    ~GifRecorder() override { abandon(); }

    // Creates the file. False with a one-line message when it cannot be.
    bool open(std::string& error) {
        if (!out_.open(path_, error)) return false;
        int fd = out_.release();
        int code = 0;
        gif_ = EGifOpenFileHandle(fd, &code);
        if (!gif_) {
            ::close(fd);
            out_.discard();
            const char* why = GifErrorString(code);
            error = "cannot create " + path_ + ": " + (why ? why : "giflib failed");
            return false;
        }
        return true;
    }

protected:
    void write(const Frame& f, std::uint64_t start, std::uint64_t end) override {
        if (!gif_) return;
        GifColorType palette[256];
        for (int i = 0; i < 256; ++i)
            palette[i] = {pc::dac_to_8bit(f.dac[i].r), pc::dac_to_8bit(f.dac[i].g), pc::dac_to_8bit(f.dac[i].b)};

        errno = 0;
        if (!started_) {
            std::memcpy(global_, palette, sizeof global_);
            if (!check(put_screen()) || !check(put_loop())) return;
            started_ = true;
        }

        // The whole frame when the colours changed (a decoder keeps the colours, not the
        // indices, of what a frame does not cover); else the rectangle of changed pixels.
        int left = 0, top = 0, right = pc::kScreenWidth - 1, bottom = pc::kScreenHeight - 1;
        if (any() && std::memcmp(palette, previous_, sizeof palette) == 0 &&
            !changed_rect(f.pixels, last_pixels(), left, top, right, bottom)) {
            right = left;  // nothing changed: one pixel keeps the frame on the timeline
            bottom = top;
        }
        std::memcpy(previous_, palette, sizeof previous_);

        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        gcb.DelayTime = delay(start, end);
        GifByteType ext[4];
        std::size_t len = EGifGCBToExtension(&gcb, ext);
        if (!check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext))) return;

        ColorMapObject* local = nullptr;
        if (std::memcmp(palette, global_, sizeof palette) != 0) {
            local = GifMakeMapObject(256, palette);
            if (!local) {
                error_ = "cannot write " + path_ + ": out of memory";
                abandon();
                return;
            }
        }
        // giflib 5.2 forgets, without freeing, the previous image's own colour map when an
        // image without one follows: free it first.
        if (!local && gif_->Image.ColorMap) {
            GifFreeMapObject(gif_->Image.ColorMap);
            gif_->Image.ColorMap = nullptr;
        }
        int w = right - left + 1, h = bottom - top + 1;
        bool ok = check(EGifPutImageDesc(gif_, left, top, w, h, false, local));
        GifFreeMapObject(local);
        if (!ok) return;
        GifPixelType row[pc::kScreenWidth];
        for (int y = top; y <= bottom; ++y) {
            std::memcpy(row, f.pixels + y * pc::kScreenWidth + left, static_cast<std::size_t>(w));
            if (!check(EGifPutLine(gif_, row, w))) return;
        }
    }

    void close() override {
        if (!gif_) return;
        int code = 0;
        errno = 0;
        // A run that recorded nothing (it failed first) still leaves a readable file.
        if (!started_ && error_.empty()) {
            if (check(put_screen())) started_ = true;
            if (!gif_) return;
        }
        if (!started_) {
            abandon();
            return;
        }
        bool closed = EGifCloseFile(gif_, &code) == GIF_OK;
        gif_ = nullptr;
        if (!closed && error_.empty()) describe(code);
        if (error_.empty()) out_.commit(error_);
        else out_.discard();
    }

private:
    // Hundredths of a second from the start of the run to the end of program frame n.
    std::int64_t centiseconds(std::uint64_t n) const {
        return static_cast<std::int64_t>(std::llround(static_cast<double>(n) * 100.0 / fps_));
    }

    // Rounded on the whole timeline, so that the rounding is carried from frame to frame
    // and the delays add up to it. A delay beyond the format's 16 bits is cut to 655.35 s.
    int delay(std::uint64_t start, std::uint64_t end) const {
        std::int64_t d = centiseconds(end) - centiseconds(start);
        return static_cast<int>(std::clamp<std::int64_t>(d, 0, 65535));
    }

    int put_screen() {
        ColorMapObject* map = GifMakeMapObject(256, global_);
        if (!map) return GIF_ERROR;
        EGifSetGifVersion(gif_, true);
        int r = EGifPutScreenDesc(gif_, pc::kScreenWidth, pc::kScreenHeight, 8, 0, map);
        GifFreeMapObject(map);
        return r;
    }

    // NETSCAPE2.0: loop for ever.
    int put_loop() {
        static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType loop[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK) return GIF_ERROR;
        if (EGifPutExtensionBlock(gif_, sizeof app, app) != GIF_OK) return GIF_ERROR;
        if (EGifPutExtensionBlock(gif_, sizeof loop, loop) != GIF_OK) return GIF_ERROR;
        return EGifPutExtensionTrailer(gif_);
    }

    static bool changed_rect(const std::uint8_t* a, const std::uint8_t* b, int& left, int& top, int& right,
                             int& bottom) {
        int y0 = 0, y1 = pc::kScreenHeight - 1;
        auto row_same = [&](int y) {
            return std::memcmp(a + y * pc::kScreenWidth, b + y * pc::kScreenWidth, pc::kScreenWidth) == 0;
        };
        while (y0 <= y1 && row_same(y0)) ++y0;
        if (y0 > y1) {
            left = top = 0;
            return false;
        }
        while (row_same(y1)) --y1;
        int x0 = pc::kScreenWidth, x1 = -1;
        for (int y = y0; y <= y1; ++y) {
            const std::uint8_t* ra = a + y * pc::kScreenWidth;
            const std::uint8_t* rb = b + y * pc::kScreenWidth;
            for (int x = 0; x < x0; ++x)
                if (ra[x] != rb[x]) {
                    x0 = x;
                    break;
                }
            for (int x = pc::kScreenWidth - 1; x > x1; --x)
                if (ra[x] != rb[x]) {
                    x1 = x;
                    break;
                }
        }
        left = x0;
        top = y0;
        right = x1;
        bottom = y1;
        return true;
    }

    bool check(int result) {
        if (result == GIF_OK) return true;
        describe(gif_ ? gif_->Error : 0);
        abandon();
        return false;
    }

    void describe(int code) {
        const char* why = errno != 0 ? std::strerror(errno) : GifErrorString(code);
        error_ = "cannot write " + path_ + ": " + (why ? why : "write failed");
    }

    // A GIF that cannot be finished is dropped, the old file left as it was.
    void abandon() {
        if (gif_) {
            int code = 0;
            EGifCloseFile(gif_, &code);
            gif_ = nullptr;
        }
        out_.discard();
    }

    double fps_;
    std::string path_;
    outfile::OutputFile out_;
    GifFileType* gif_ = nullptr;
    bool started_ = false;
    GifColorType global_[256]{};
    GifColorType previous_[256]{};
};

}  // namespace

bool add_recorders(const Options& options, std::vector<std::unique_ptr<Recorder>>& out,
                   std::vector<std::string>& errors) {
    std::string error;
    if (!options.dump.empty()) {
        auto dump = std::make_unique<DumpCapture>();
        if (dump->open(options.dump, error)) out.push_back(std::move(dump));
        else errors.push_back(error);
    }
    if (!options.screenshot.empty()) {
        auto shot = std::make_unique<ScreenshotCapture>();
        if (shot->open(options.screenshot, error)) out.push_back(std::move(shot));
        else errors.push_back(error);
    }
    if (!options.record_gif.empty()) {
        // The timeline of a paced run is its pace, so that the GIF plays as the run went.
        double fps = options.gif_fps > 0 ? options.gif_fps : pace_of(options);
        // Made before its file, so that running out of memory here leaves no file behind.
        auto gif = std::make_unique<GifRecorder>(options.every, fps, options.record_gif);
        if (gif->open(error)) out.push_back(std::move(gif));
        else errors.push_back(error);
    }
    if (!options.record_raw.empty()) {
        auto raw = std::make_unique<RawRecorder>(options.every);
        if (raw->open(options.record_raw, error)) out.push_back(std::move(raw));
        else errors.push_back(error);
    }
    return errors.empty();
}

}  // namespace host
