// What the host asks of its platform side, for the browser: the page backend, the
// final-frame hand-over to the page, and no PNG writer.
#include <cstring>

#include "backend.h"
#include "host.h"
#include "page.h"

namespace webhost {
namespace {

// Hands the page the final frame, laid out as --dump writes it.
class PageCapture : public pc::Recorder {
public:
    void finish(const pc::Frame& frame) override {
        static std::uint8_t dump[pc::kVideoBytes + 768];
        std::memcpy(dump, frame.pixels, pc::kVideoBytes);
        for (int i = 0; i < 256; ++i) {
            dump[pc::kVideoBytes + i * 3] = frame.dac[i].r;
            dump[pc::kVideoBytes + i * 3 + 1] = frame.dac[i].g;
            dump[pc::kVideoBytes + i * 3 + 2] = frame.dac[i].b;
        }
        page_final_frame(dump, sizeof dump);
    }
};

}  // namespace
}  // namespace webhost

namespace pc {

std::unique_ptr<Backend> make_window_backend(const Options&, const char*, std::string& error) {
    if (!webhost::page_present()) {
        error = "no page to draw on here: run with --headless and --keys or --frames";
        return nullptr;
    }
    return std::make_unique<webhost::PageBackend>();
}

bool add_recorders(const Options& options, std::vector<std::unique_ptr<Recorder>>& out, std::string& error) {
    if (!options.record_gif.empty() || !options.record_raw.empty()) {
        error = "--record and --record-raw are not available in the browser build";
        return false;
    }
    if (webhost::page_present()) out.push_back(std::make_unique<webhost::PageCapture>());
    return true;
}

bool write_png(const std::string&, const Frame&, std::string& error) {
    error = "--screenshot is not available in the browser build (the page has a screenshot button)";
    return false;
}

}  // namespace pc
