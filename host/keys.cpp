/*
 * Parses a key list in one pass, then serves it call by call through a cursor that only moves
 * forward. parse_key_list accepts only strictly rising frames, and key_at relies on that: it
 * compares just the next key with the call number, so a listed call passed over without skip_to
 * would hold back the keys after it. A period, when set, takes the list's place.
 */
#include "keys.h"

#include <utility>

#include "number.h"
#include "options.h"
#include "pc.h"

namespace host {

namespace {

// The names a schedule takes, for its message: "Backspace, Tab, ..., ShiftTab".
std::string key_names() {
    std::string names;
    for (const pc::NamedKey& key : pc::kNamedKeys) names += (names.empty() ? "" : ", ") + std::string(key.name);
    return names;
}

}  // namespace

bool parse_key_list(const std::string& text, KeyList& out, std::string& error) {
    // Filled locally and moved to out at the end, so a failed parse leaves out as it was.
    KeyList list;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = text.find(',', pos);
        const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        const bool last = comma == std::string::npos;
        if (item == "end") {
            if (!last || list.keys.empty()) {
                error = std::string("--keys: \"end\" closes a list of keys (") +
                        (list.keys.empty() ? "it has none" : "it comes last") + ")";
                return false;
            }
            list.ends = true;
            break;
        }
        const std::size_t colon = item.find(':');
        // Without a colon the count is npos and the whole item is the frame number.
        const std::string frame_text = item.substr(0, colon);
        ScheduledKey key;
        Number got = read_number(frame_text, key.frame);
        if (got == Number::too_large || (got == Number::ok && key.frame > kMaxFrame)) {
            error = "--keys frame number " + frame_text + " is too large (at most " + std::to_string(kMaxFrame) + ")";
            return false;
        }
        if (got != Number::ok || key.frame == 0) {
            error =
                "--keys takes frame numbers from 1, each with a key's name if not a Space (100:Up), separated "
                "by commas (got \"" +
                item + "\")";
            return false;
        }
        if (colon != std::string::npos) {
            const std::string name = item.substr(colon + 1);
            const pc::NamedKey* named = pc::find_key(name);
            if (!named) {
                error = "--keys: no key is called \"" + name + "\" (the names: " + key_names() + ")";
                return false;
            }
            key.code = named->code;
            key.extended = named->extended;
        }
        // Equal frames are refused too, since key_at hands over one key a call: in "5,5" the
        // second would never match.
        if (!list.keys.empty() && key.frame <= list.keys.back().frame) {
            error = "--keys frame numbers must rise (" + std::to_string(key.frame) + " follows " +
                    std::to_string(list.keys.back().frame) + ")";
            return false;
        }
        list.keys.push_back(key);
        if (last) break;
        pos = comma + 1;
    }
    out = std::move(list);
    return true;
}

KeySchedule::KeySchedule(KeyList list, std::uint64_t every)
    : list_(std::move(list)), every_(every), active_(!list_.keys.empty() || every > 0) {}

const ScheduledKey* KeySchedule::key_at(std::uint64_t n) {
    // With every_ at 5, calls 5, 10 and 15 return the Space. The pointer is to a member, so it
    // lasts no longer than the schedule.
    if (every_ > 0) return n % every_ == 0 ? &space_ : nullptr;
    if (next_ < list_.keys.size() && list_.keys[next_].frame == n) return &list_.keys[next_++];
    return nullptr;
}

void KeySchedule::skip_to(std::uint64_t n) {
    while (next_ < list_.keys.size() && list_.keys[next_].frame <= n) ++next_;
}

// A schedule with neither keys nor a period is inactive and never exhausted, which keeps
// ScheduleInput from adding Spaces to such a run.
bool KeySchedule::exhausted() const { return active_ && every_ == 0 && next_ >= list_.keys.size(); }

}  // namespace host
