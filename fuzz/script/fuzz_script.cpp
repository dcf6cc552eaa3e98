// Replay-script harness: arbitrary text through the script reader. A script that reads holds
// only events the host can deliver: frames from 1 in order, touch ids and coordinates in range,
// screenshot names that stay inside the output folder; per-frame lookups give every event once.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "HostScript.h"

namespace {
// Aborting makes the fuzzer keep the input as a crash. A line of 0 marks a failure that belongs to
// no single event.
[[noreturn]] void fail(const char* what, int line) {
    std::fprintf(stderr, "fuzz_script: %s (line %d)\n", what, line);
    std::abort();
}

// Path separators are not in the allowed set and a leading dot is refused, so "../a.png" and a
// bare ".png" fail at the first character, while "a.png" passes.
bool safeName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::Script script;
    std::string error;
    if (!script.parse(std::string(reinterpret_cast<const char*>(data), size), error)) {
        if (error.compare(0, 5, "line ") != 0) fail("an error that names no line", 0);
        // Parsing is all or nothing: events read before the bad line must be dropped.
        if (!script.events().empty()) fail("a refused script kept events", 0);
        return 0;
    }
    // Starting at 1 makes a first frame of 0 or below fail the comparison; equal frames pass,
    // since several events may share one.
    long previous = 1;
    size_t delivered = 0;
    for (const host::ScriptEvent& e : script.events()) {
        if (e.frame < previous) fail("events out of frame order", e.line);
        previous = e.frame;
        if (e.line < 1) fail("an event without its line", e.line);
        switch (e.kind) {
            case host::ScriptEvent::Kind::TOUCH_DOWN:
            case host::ScriptEvent::Kind::TOUCH_MOVE:
            case host::ScriptEvent::Kind::TOUCH_UP:
            case host::ScriptEvent::Kind::TOUCH_CANCEL:
                if (e.id < 0 || e.id > 1000) fail("touch id out of range", e.line);
                if (!std::isfinite(e.x) || !std::isfinite(e.y)) fail("touch position not finite", e.line);
                break;
            case host::ScriptEvent::Kind::SCREENSHOT:
                if (!safeName(e.name)) fail("a screenshot name that could leave the output folder", e.line);
                break;
            default:
                break;
        }
    }
    // The loop has proved the order, so previous now holds the highest frame.
    if (!script.events().empty() && script.lastFrame() != previous) fail("last frame is not the highest", 0);
    long last = 0;
    // Sorted frames let one remembered value skip repeats, so each distinct frame is looked up
    // once per flag value. Events in frames 1, 1 and 3 lead to lookups of 1 and 3, whose sizes
    // must total 3; an event returned for both flags would be counted twice.
    for (const host::ScriptEvent& e : script.events()) {
        if (e.frame == last) continue;
        last = e.frame;
        delivered += script.eventsAt(e.frame, true).size() + script.eventsAt(e.frame, false).size();
    }
    if (delivered != script.events().size()) fail("per-frame lookups miss events", 0);
    return 0;
}
