/*
 * Turns the text of a replay script into a list of events sorted by frame and hands out the events
 * of one frame on request. Parsing splits each line into words, looks up the verb in a table and
 * checks the arguments by that verb's rules. Events gather in a local list that replaces the
 * stored one only when the whole text is good; after a failed parse or load the script is empty,
 * so nothing of an earlier script survives. The lookup by frame relies on the sorted order that
 * parsing leaves behind.
 */
#include "HostScript.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/EventKeyboard.h"

namespace host {
namespace {

using Kind = ScriptEvent::Kind;

// Accepts the text only when strtol consumes all of it and the number lies in lo..hi, so "12x" is
// refused. errno is cleared first because strtol sets it on overflow but does not reset it on
// success. On failure `value` keeps what it had.
bool toLong(const std::string& text, long lo, long hi, long& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    value = v;
    return true;
}

// Works like toLong, with one more check: strtof also reads "inf" and "nan", which must not become
// touch positions.
bool toFloat(const std::string& text, float& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    float v = std::strtof(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    value = v;
    return true;
}

struct Verb {
    const char* word;
    Kind kind;
};

const Verb kVerbs[] = {
    {"touch-down", Kind::TOUCH_DOWN}, {"touch-move", Kind::TOUCH_MOVE}, {"touch-up", Kind::TOUCH_UP},
    {"touch-cancel", Kind::TOUCH_CANCEL}, {"key", Kind::KEY}, {"key-down", Kind::KEY_DOWN},
    {"key-up", Kind::KEY_UP}, {"background", Kind::BACKGROUND}, {"foreground", Kind::FOREGROUND},
    {"screenshot", Kind::SCREENSHOT}, {"quit", Kind::QUIT},
};

}  // namespace

bool parseScriptKey(const std::string& word, int& code) {
    using KeyCode = engine::EventKeyboard::KeyCode;
    struct Named {
        const char* word;
        KeyCode code;
    };
    static const Named kNames[] = {
        {"back", KeyCode::KEY_BACK},         {"left", KeyCode::KEY_DPAD_LEFT},
        {"right", KeyCode::KEY_DPAD_RIGHT},  {"up", KeyCode::KEY_DPAD_UP},
        {"down", KeyCode::KEY_DPAD_DOWN},    {"center", KeyCode::KEY_DPAD_CENTER},
        {"centre", KeyCode::KEY_DPAD_CENTER}, {"enter", KeyCode::KEY_ENTER},
    };
    for (const Named& n : kNames) {
        if (word == n.word) {
            code = static_cast<int>(n.code);
            return true;
        }
    }
    long v = 0;
    if (!toLong(word, 0, 100000, v)) return false;
    code = static_cast<int>(v);
    return true;
}

// The name becomes part of a file path. Without slashes it cannot point into another folder, and
// the rule for the first character also excludes "..". The cast is needed because isalnum is
// undefined for negative char values.
bool isSafeShotName(const std::string& name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

bool Script::parse(const std::string& text, std::string& error) {
    std::vector<ScriptEvent> events;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Returns false so that a caller can report and leave in one statement. It holds `lineNo` by
    // reference and therefore names the line being read at the time of the call.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        _events.clear();
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        // The comment is cut off before the line is split, so a '#' ends the event even inside a
        // word. A line left without words is skipped but still counted, which keeps the reported
        // line numbers right.
        size_t hash = raw.find('#');
        if (hash != std::string::npos) raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string t; words >> t;) w.push_back(t);
        if (w.empty()) continue;

        ScriptEvent e;
        e.line = lineNo;
        if (!toLong(w[0], 1, LONG_MAX, e.frame)) return fail("bad frame \"" + w[0] + "\" (a number from 1)");
        if (w.size() < 2) return fail("an event is missing after the frame");
        auto verb = std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](const Verb& v) { return w[1] == v.word; });
        if (verb == std::end(kVerbs)) return fail("unknown event \"" + w[1] + "\"");
        e.kind = verb->kind;
        // Words after the frame and the verb: "5 touch-down 0 10 20" has five words, hence three
        // arguments, at w[2] to w[4].
        const size_t args = w.size() - 2;
        switch (e.kind) {
            case Kind::TOUCH_DOWN:
            case Kind::TOUCH_MOVE:
            case Kind::TOUCH_UP:
            case Kind::TOUCH_CANCEL: {
                if (args != 3) return fail(w[1] + " needs ID X Y");
                long id = 0;
                if (!toLong(w[2], 0, 1000, id)) return fail("bad touch id \"" + w[2] + "\" (0..1000)");
                if (!toFloat(w[3], e.x) || !toFloat(w[4], e.y))
                    return fail("bad touch position \"" + w[3] + " " + w[4] + "\"");
                e.id = static_cast<int>(id);
                break;
            }
            case Kind::KEY:
            case Kind::KEY_DOWN:
            case Kind::KEY_UP:
                if (args != 1) return fail(w[1] + " needs one key code");
                if (!parseScriptKey(w[2], e.keyCode)) return fail("bad key \"" + w[2] + "\"");
                break;
            case Kind::SCREENSHOT: {
                if (args != 1) return fail("screenshot needs one name");
                if (!isSafeShotName(w[2]))
                    return fail("bad screenshot name \"" + w[2] + "\" (letters, digits, '_', '-', '.')");
                e.name = w[2];
                // "menu" becomes "menu.png" and "menu.png" stays as it is. The comparison is
                // case-sensitive, so "menu.PNG" becomes "menu.PNG.png".
                const std::string ext = ".png";
                if (e.name.size() < ext.size() || e.name.compare(e.name.size() - ext.size(), ext.size(), ext) != 0)
                    e.name += ext;
                break;
            }
            case Kind::BACKGROUND:
            case Kind::FOREGROUND:
            case Kind::QUIT:
                if (args != 0) return fail(w[1] + " takes no arguments");
                break;
        }
        events.push_back(std::move(e));
    }
    // Script lines may name frames in any order. The sort must be stable to keep file order within
    // a frame, and eventsAt needs it for its binary search.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    _events = std::move(events);
    return true;
}

bool Script::loadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read script \"" + path + "\"";
        _events.clear();
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!parse(text.str(), error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::vector<const ScriptEvent*> Script::eventsAt(long frame, bool beforeStep) const {
    std::vector<const ScriptEvent*> out;
    // Jumps to the first event whose frame is not below the one asked for; the loop then ends at
    // the first event of another frame. The returned pointers lead into `_events` and hold only
    // until the next parse or load.
    auto first = std::lower_bound(_events.begin(), _events.end(), frame,
                                  [](const ScriptEvent& e, long f) { return e.frame < f; });
    for (auto it = first; it != _events.end() && it->frame == frame; ++it)
        if (it->isBeforeStep() == beforeStep) out.push_back(&*it);
    return out;
}

}  // namespace host
