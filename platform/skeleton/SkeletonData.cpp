/*
 * Turns a JSON skeleton and a text atlas into checked and scaled SkeletonData, and computes bone
 * placements and slot colours at a given time of an animation. loadSkeletonData reads the atlas,
 * bones, slots and animations in that order, because slots refer to regions and bones, and
 * timelines refer to bones and slots by index. The first error stops the load with a message
 * naming the place. Posing relies on what loading established: indexes in range, keys in time
 * order and parents listed before children. After Pose::apply or setToSetup, updateWorld has to
 * run before the world transforms are current.
 */
#include "skeleton/SkeletonData.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace skeleton {

namespace {

using Json = rapidjson::Value;

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The carriage return is included so that atlas files with CRLF line ends read the same; getline
// has already removed the newline.
std::string trim(const std::string& s) {
    const size_t start = s.find_first_not_of(" \t\r");
    if (start == std::string::npos) return std::string();
    const size_t end = s.find_last_not_of(" \t\r");
    return s.substr(start, end - start + 1);
}

// Reads the fields of one object member by member, naming the object in its errors.
class Reader {
public:
    // Keeps references to the object and the error text, so both must outlive the reader. The
    // error text is written on failure only.
    Reader(const Json& object, std::string where, std::string& error)
        : _object(object), _where(std::move(where)), _error(error) {}

    // An optional number (default `fallback`), times `scale`, that must be finite.
    bool number(const char* key, float& out, float fallback, float scale = 1) {
        // The fallback is stored as given and not multiplied by scale. Callers that pass a scale
        // use a fallback of 0, for which this makes no difference.
        out = fallback;
        auto m = _object.FindMember(key);
        if (m == _object.MemberEnd()) return true;
        if (!m->value.IsNumber()) return fail(std::string("\"") + key + "\" is not a number");
        const double v = m->value.GetDouble() * scale;
        // Checked in double after scaling. The limit lies a little below the largest float, about
        // 3.4e38, so the narrowing below cannot overflow to infinity.
        if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return fail(std::string("\"") + key + "\" is not finite");
        out = static_cast<float>(v);
        return true;
    }
    // A required number.
    bool requiredNumber(const char* key, float& out, float scale = 1) {
        if (!_object.HasMember(key)) return fail(std::string("\"") + key + "\" is missing");
        return number(key, out, 0, scale);
    }
    // An index in [low, count); absent gives `fallback` when `optional`.
    bool index(const char* key, int& out, int low, int count, bool optional, int fallback) {
        // out holds the fallback on failure too. A low bound of -1 lets a bone say that it has no
        // parent, and a count of 0 rejects every index from 0 up.
        out = fallback;
        auto m = _object.FindMember(key);
        if (m == _object.MemberEnd()) return optional ? true : fail(std::string("\"") + key + "\" is missing");
        // Rejects numbers written with a fraction, even 2.0, and those that do not fit an int.
        if (!m->value.IsInt()) return fail(std::string("\"") + key + "\" is not an integer");
        const int v = m->value.GetInt();
        if (v < low || v >= count) {
            return fail(std::string("\"") + key + "\" " + std::to_string(v) + " is out of range (" +
                        std::to_string(count) + ")");
        }
        out = v;
        return true;
    }
    // An absent optional text leaves out unchanged, unlike number and index, which store a
    // fallback.
    bool text(const char* key, std::string& out, bool optional) {
        auto m = _object.FindMember(key);
        if (m == _object.MemberEnd()) return optional ? true : fail(std::string("\"") + key + "\" is missing");
        if (!m->value.IsString() || m->value.GetStringLength() == 0)
            return fail(std::string("\"") + key + "\" is not a non-empty string");
        out.assign(m->value.GetString(), m->value.GetStringLength());
        return true;
    }
    bool color(const Json& value, Rgba& out) {
        if (!value.IsArray() || value.Size() != 4) return fail("a colour is not a list of 4 numbers");
        float* parts[] = {&out.r, &out.g, &out.b, &out.a};
        for (rapidjson::SizeType i = 0; i < 4; ++i) {
            if (!value[i].IsNumber()) return fail("a colour is not a list of 4 numbers");
            const double v = value[i].GetDouble();
            // Written as a negated range test so that a NaN would be refused too.
            if (!(v >= 0 && v <= 1)) return fail("a colour value is outside 0 to 1");
            *parts[i] = static_cast<float>(v);
        }
        return true;
    }
    // An optional array member (null when absent); false when present and not an array of at most
    // `limit` entries.
    bool array(const char* key, const Json*& out, int limit, const char* what) {
        out = nullptr;
        auto m = _object.FindMember(key);
        if (m == _object.MemberEnd()) return true;
        if (!m->value.IsArray()) return fail(std::string("\"") + key + "\" is not a list");
        if (m->value.Size() > static_cast<rapidjson::SizeType>(limit)) {
            return fail("too many " + std::string(what) + " (" + std::to_string(m->value.Size()) + ", at most " +
                        std::to_string(limit) + ")");
        }
        // Points into the parsed document, which must stay alive and unchanged while the list is
        // read.
        out = &m->value;
        return true;
    }
    // Returns false so that a caller can report and leave in one statement.
    bool fail(const std::string& why) {
        _error = _where + ": " + why;
        return false;
    }

private:
    const Json& _object;
    std::string _where;
    std::string& _error;
};

// The largest "time" number anywhere inside `root`, or -1 when there is none. Walks with its own
// stack: the file's nesting depth cannot exhaust the call stack.
double largestTime(const Json& root) {
    // The visiting order does not matter, since only the maximum is kept. Times below -1 also end
    // as -1, which the caller treats like any other time that is not positive.
    double best = -1;
    std::vector<const Json*> pending{&root};
    while (!pending.empty()) {
        const Json* v = pending.back();
        pending.pop_back();
        if (v->IsObject()) {
            for (auto m = v->MemberBegin(); m != v->MemberEnd(); ++m) {
                if (m->value.IsNumber() && std::string(m->name.GetString()) == "time")
                    best = std::max(best, m->value.GetDouble());
                else if (m->value.IsObject() || m->value.IsArray())
                    pending.push_back(&m->value);
            }
        } else if (v->IsArray()) {
            for (const auto& item : v->GetArray())
                if (item.IsObject() || item.IsArray()) pending.push_back(&item);
        }
    }
    return best;
}

// ---- atlas ------------------------------------------------------------------------------------

bool parseSize(const std::string& text, std::vector<int>& out, size_t count) {
    // Splits at commas and demands exactly count unsigned whole numbers: " 10, 20" gives 10 and
    // 20, while "-1" or "1.5" is refused.
    out.clear();
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ',')) {
        item = trim(item);
        // Nine digits at most keep the value under 1000000000, so atoi cannot overflow an int.
        if (item.empty() || item.size() > 9 || item.find_first_not_of("0123456789") != std::string::npos) return false;
        out.push_back(std::atoi(item.c_str()));
    }
    return out.size() == count;
}

// Reads line by line, with an order to keep: the page picture must come before the first region,
// and so must "size" when it is given. Other "key: value" lines are ignored, and an empty text is
// a valid atlas without regions.
bool readAtlas(const std::string& text, Atlas& atlas, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    std::set<std::string> names;
    auto fail = [&](const std::string& why) {
        error = "atlas line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = trim(raw);
        if (line.empty()) continue;
        if (line.compare(0, 7, "region ") == 0) {
            // The first colon ends the name, so a name may hold spaces but no colon. "region left
            // arm: 10, 20, 64, 32" gives "left arm" at 10, 20 with size 64 by 32.
            const size_t colon = line.find(':');
            if (colon == std::string::npos) return fail("a region needs \"region NAME: X, Y, W, H\"");
            Region r;
            r.name = trim(line.substr(7, colon - 7));
            std::vector<int> v;
            if (r.name.empty()) return fail("a region without a name");
            if (!parseSize(line.substr(colon + 1), v, 4)) return fail("region " + r.name + " needs X, Y, W, H");
            r.x = v[0];
            r.y = v[1];
            r.width = v[2];
            r.height = v[3];
            // Each number has at most nine digits, so the sums stay below 2000000000 and fit an
            // int before they are compared.
            if (r.width <= 0 || r.height <= 0 || r.x + r.width > kMaxPageSide || r.y + r.height > kMaxPageSide)
                return fail("region " + r.name + " has a bad size");
            // The page bounds can be tested only when the page width is known; otherwise just the
            // general limit above applies.
            if (atlas.width > 0 && (r.x + r.width > atlas.width || r.y + r.height > atlas.height))
                return fail("region " + r.name + " lies outside the page");
            if (!names.insert(r.name).second) return fail("region " + r.name + " is named twice");
            if (atlas.regions.size() >= static_cast<size_t>(kMaxRegions))
                return fail("too many regions (at most " + std::to_string(kMaxRegions) + ")");
            if (atlas.page.empty()) return fail("region " + r.name + " comes before the page picture");
            atlas.regions.push_back(r);
        } else if (endsWith(line, ".png") || endsWith(line, ".webp")) {
            if (!atlas.page.empty()) return fail("a second page picture (an atlas has one page)");
            atlas.page = line;
        } else if (line.find(':') != std::string::npos) {
            const size_t colon = line.find(':');
            if (trim(line.substr(0, colon)) != "size") continue;
            std::vector<int> v;
            if (!parseSize(line.substr(colon + 1), v, 2) || v[0] <= 0 || v[1] <= 0 || v[0] > kMaxPageSide ||
                v[1] > kMaxPageSide)
                return fail("\"size\" needs W, H from 1 to " + std::to_string(kMaxPageSide));
            // Regions read earlier were not checked against this page size, so a late one is
            // refused instead of going back over them.
            if (!atlas.regions.empty()) return fail("\"size\" comes after the regions");
            atlas.width = v[0];
            atlas.height = v[1];
        } else {
            return fail("not a page picture, a region or a \"key: value\" line");
        }
    }
    return true;
}

// ---- skeleton ---------------------------------------------------------------------------------

bool readBones(const Json* list, float scale, SkeletonData& out, std::string& error) {
    if (!list) return true;
    // The full count bounds the parent index, so a bone may name a parent that appears later in
    // the file. The order is worked out after the loop.
    const int count = static_cast<int>(list->Size());
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
        const Json& b = (*list)[static_cast<rapidjson::SizeType>(i)];
        const std::string where = "bone " + std::to_string(i);
        if (!b.IsObject()) {
            error = where + ": not an object";
            return false;
        }
        Reader r(b, where, error);
        BoneData bone;
        // The load scale applies to the lengths x and y. Rotation and the scale factors do not
        // depend on the unit and are taken as they are.
        if (!r.text("name", bone.name, false) || !r.index("parent", bone.parent, -1, count, true, -1) ||
            !r.number("x", bone.x, 0, scale) || !r.number("y", bone.y, 0, scale) ||
            !r.number("rotation", bone.rotation, 0) || !r.number("scaleX", bone.scaleX, 1) ||
            !r.number("scaleY", bone.scaleY, 1))
            return false;
        // A cycle of one bone would also be caught below; testing it here names the problem more
        // directly.
        if (bone.parent == i) return r.fail("is its own parent");
        if (!names.insert(bone.name).second) return r.fail("the name \"" + bone.name + "\" is taken");
        out.bones.push_back(bone);
    }
    // Parents before children; a bone left over is on a cycle (or below one).
    std::vector<int> state(static_cast<size_t>(count), 0);  // 0 unplaced, 1 placed
    out.boneOrder.clear();
    // Each pass places at least one bone unless the rest hang on a cycle, so count passes are
    // enough. With parents 2, -1, 1 for bones 0, 1, 2, the first pass places 1 and 2, the second
    // places 0, and the order is 1, 2, 0.
    for (int pass = 0; pass < count && static_cast<int>(out.boneOrder.size()) < count; ++pass) {
        for (int i = 0; i < count; ++i) {
            if (state[static_cast<size_t>(i)]) continue;
            const int p = out.bones[static_cast<size_t>(i)].parent;
            if (p < 0 || state[static_cast<size_t>(p)]) {
                state[static_cast<size_t>(i)] = 1;
                out.boneOrder.push_back(i);
            }
        }
    }
    if (static_cast<int>(out.boneOrder.size()) < count) {
        for (int i = 0; i < count; ++i) {
            if (state[static_cast<size_t>(i)]) continue;
            // Walk up from an unplaced bone until a bone repeats: that one is on the cycle.
            std::vector<char> seen(static_cast<size_t>(count), 0);
            int b = i;
            // The walk cannot run off the top: an unplaced bone has a parent that is unplaced too,
            // hence never -1. If 3 leads to 4, 4 to 5 and 5 back to 4, starting at 3 marks 3, 4, 5
            // and stops at 4.
            while (!seen[static_cast<size_t>(b)]) {
                seen[static_cast<size_t>(b)] = 1;
                b = out.bones[static_cast<size_t>(b)].parent;
            }
            error = "bone " + std::to_string(b) + " (\"" + out.bones[static_cast<size_t>(b)].name +
                    "\"): its parents lead back to itself";
            return false;
        }
    }
    return true;
}

bool readSlots(const Json* list, float scale, SkeletonData& out, std::string& error) {
    if (!list) return true;
    const int count = static_cast<int>(list->Size());
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
        const Json& s = (*list)[static_cast<rapidjson::SizeType>(i)];
        const std::string where = "slot " + std::to_string(i);
        if (!s.IsObject()) {
            error = where + ": not an object";
            return false;
        }
        Reader r(s, where, error);
        SlotData slot;
        std::string region;
        // The bone index is checked against the bones already loaded, so readBones must have run,
        // and a file without bones cannot have slots.
        if (!r.text("name", slot.name, false) ||
            !r.index("bone", slot.bone, 0, static_cast<int>(out.bones.size()), false, 0) ||
            !r.text("region", region, false) || !r.number("x", slot.x, 0, scale) || !r.number("y", slot.y, 0, scale) ||
            !r.number("rotation", slot.rotation, 0) || !r.number("scaleX", slot.scaleX, 1) ||
            !r.number("scaleY", slot.scaleY, 1))
            return false;
        if (!names.insert(slot.name).second) return r.fail("the name \"" + slot.name + "\" is taken");
        // The region name is resolved to an index once, here. Further use goes by the index and
        // relies on the regions keeping their order.
        slot.region = out.atlas.findRegion(region);
        if (slot.region < 0) return r.fail("the atlas has no region \"" + region + "\"");
        // The colour is optional; without it the slot keeps the default of SlotData.
        auto color = s.FindMember("color");
        if (color != s.MemberEnd() && !r.color(color->value, slot.color)) return false;
        const Region& reg = out.atlas.regions[static_cast<size_t>(slot.region)];
        // The slot's size is the region's pixel size times the load scale: 64 pixels at scale 0.5
        // give 32. The region itself keeps its pixels, as it describes a place in the picture.
        slot.width = static_cast<float>(reg.width) * scale;
        slot.height = static_cast<float>(reg.height) * scale;
        out.slots.push_back(slot);
    }
    return true;
}

// The keys of one timeline: objects with a finite "time" of at least 0, in time order, each read by
// `value`.
template <class V, class ReadValue>
bool readKeys(const Json& owner, const char* key, const std::string& where, std::vector<Key<V>>& out,
              std::string& error, ReadValue value) {
    Reader r(owner, where, error);
    const Json* list = nullptr;
    if (!r.array(key, list, kMaxKeys, "keys")) return false;
    // An absent list is an empty timeline, which Pose::apply skips, so that property keeps its
    // value.
    if (!list) return true;
    float last = 0;
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i) {
        const Json& k = (*list)[i];
        const std::string at = where + " \"" + key + "\" key " + std::to_string(i);
        if (!k.IsObject()) {
            error = at + ": not an object";
            return false;
        }
        Reader kr(k, at, error);
        Key<V> item;
        if (!kr.requiredNumber("time", item.time)) return false;
        if (item.time < 0) return kr.fail("\"time\" is negative");
        // Equal times are allowed and make a jump: at that time keyAt picks the last of the equal
        // keys. The order matters because keyAt does a binary search.
        if (i > 0 && item.time < last) return kr.fail("keys are out of time order");
        last = item.time;
        // The callback gets the raw object besides the reader, because a colour is read from a
        // JSON value and not by its key.
        if (!value(kr, k, item.value)) return false;
        out.push_back(item);
    }
    return true;
}

bool readAnimation(const std::string& name, const Json& a, float scale, const SkeletonData& data, Animation& out,
                   std::string& error) {
    const std::string where = "animation \"" + name + "\"";
    if (!a.IsObject()) {
        error = where + ": not an object";
        return false;
    }
    out.name = name;
    Reader r(a, where, error);
    // A given duration is taken even when keys lie beyond it. Without one, the largest "time" at
    // any depth of the animation decides, including times in members that are not read below.
    if (a.HasMember("duration")) {
        if (!r.number("duration", out.duration, 0)) return false;
        if (out.duration < 0) return r.fail("\"duration\" is negative");
    } else {
        const double t = largestTime(a);
        // largestTime returns a double, so it needs the same limit as Reader::number before it is
        // narrowed to float.
        if (t > 3.0e38) return r.fail("a \"time\" is not finite");
        out.duration = t > 0 ? static_cast<float>(t) : 0.0f;
    }

    const Json* bones = nullptr;
    if (!r.array("bones", bones, kMaxBones, "bone timelines")) return false;
    // An absent list leaves the pointer null, which ends the loop before its size is asked.
    for (rapidjson::SizeType i = 0; bones && i < bones->Size(); ++i) {
        const Json& t = (*bones)[i];
        const std::string at = where + " bone timeline " + std::to_string(i);
        if (!t.IsObject()) {
            error = at + ": not an object";
            return false;
        }
        Reader tr(t, at, error);
        BoneTimeline timeline;
        if (!tr.index("bone", timeline.bone, 0, static_cast<int>(data.bones.size()), false, 0)) return false;
        auto angle = [](Reader& kr, const Json&, float& v) { return kr.requiredNumber("angle", v); };
        // Translations are lengths and take the load scale, with 0 for a missing side. Scale
        // factors default to 1 instead, so a key that gives just x leaves y unchanged.
        auto offset = [scale](Reader& kr, const Json&, Vec2Value& v) {
            return kr.number("x", v.x, 0, scale) && kr.number("y", v.y, 0, scale);
        };
        auto factor = [](Reader& kr, const Json&, Vec2Value& v) {
            return kr.number("x", v.x, 1) && kr.number("y", v.y, 1);
        };
        if (!readKeys(t, "rotation", at, timeline.rotation, error, angle) ||
            !readKeys(t, "translation", at, timeline.translation, error, offset) ||
            !readKeys(t, "scale", at, timeline.scale, error, factor))
            return false;
        out.bones.push_back(std::move(timeline));
    }

    const Json* slots = nullptr;
    if (!r.array("slots", slots, kMaxSlots, "slot timelines")) return false;
    for (rapidjson::SizeType i = 0; slots && i < slots->Size(); ++i) {
        const Json& t = (*slots)[i];
        const std::string at = where + " slot timeline " + std::to_string(i);
        if (!t.IsObject()) {
            error = at + ": not an object";
            return false;
        }
        Reader tr(t, at, error);
        SlotTimeline timeline;
        if (!tr.index("slot", timeline.slot, 0, static_cast<int>(data.slots.size()), false, 0)) return false;
        // A colour key must have its colour, whereas the slot itself may omit it.
        auto color = [](Reader& kr, const Json& k, Rgba& v) {
            auto m = k.FindMember("color");
            if (m == k.MemberEnd()) return kr.fail("\"color\" is missing");
            return kr.color(m->value, v);
        };
        if (!readKeys(t, "color", at, timeline.color, error, color)) return false;
        out.slots.push_back(std::move(timeline));
    }
    return true;
}

// ---- posing -----------------------------------------------------------------------------------

// The index of the last key at or before `time`, or -1 before the first.
template <class V>
int keyAt(const std::vector<Key<V>>& keys, float time) {
    // upper_bound finds the first key later than time, and the one before it is wanted. With keys
    // at 0, 1, 1, 2, time 1 finds index 3 and returns 2; time 0.5 returns 0.
    auto it = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const Key<V>& k) { return t < k.time; });
    return static_cast<int>(it - keys.begin()) - 1;
}

// Where `time` lies between key i and i + 1, from 0 to 1.
template <class V>
float between(const std::vector<Key<V>>& keys, int i, float time) {
    // Needs a key after i, which sample makes sure of. Keys at 1 and 3 give 0.25 for time 1.5. A
    // span of zero gives 1, the later key, and avoids a division by zero.
    const float span = keys[static_cast<size_t>(i) + 1].time - keys[static_cast<size_t>(i)].time;
    return span > 0 ? std::min(1.0f, std::max(0.0f, (time - keys[static_cast<size_t>(i)].time) / span)) : 1.0f;
}

// Plain linear blending, used for angles as well: halfway from 350 to 10 degrees is 180, not 0. A
// turn across the full circle has to be written with angles that go on, such as 350 to 370.
float mix(float a, float b, float t) { return a + (b - a) * t; }

// Needs at least one key. The first value holds before the first key and the last one after the
// last key: with 10 at 0.5 and 30 at 1.5, time 0 gives 10, time 1 gives 20 and time 2 gives 30.
template <class V, class Mix>
V sample(const std::vector<Key<V>>& keys, float time, Mix m) {
    const int i = keyAt(keys, time);
    if (i < 0) return keys.front().value;
    if (i + 1 >= static_cast<int>(keys.size())) return keys.back().value;
    return m(keys[static_cast<size_t>(i)].value, keys[static_cast<size_t>(i) + 1].value, between(keys, i, time));
}

Vec2Value mix2(const Vec2Value& a, const Vec2Value& b, float t) { return {mix(a.x, b.x, t), mix(a.y, b.y, t)}; }

Rgba mix4(const Rgba& a, const Rgba& b, float t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}

// translate(x, y) x rotate(degrees, clockwise) x scale(sx, sy).
engine::AffineTransform local(float x, float y, float degrees, float sx, float sy) {
    const float r = degrees * static_cast<float>(M_PI) / 180.0f;
    const float c = std::cos(r), s = std::sin(r);
    // The first pair is the x axis times sx, the second the y axis times sy, and the offset is not
    // scaled or turned. For 90 degrees with factors 2 and 3 the pairs are about (0, -2) and (3,
    // 0).
    return {c * sx, -s * sx, s * sy, c * sy, x, y};
}

}  // namespace

// Compares names exactly, one by one. In a loaded atlas at most one region can match, because
// readAtlas refuses a repeated name.
int Atlas::findRegion(const std::string& name) const {
    for (size_t i = 0; i < regions.size(); ++i)
        if (regions[i].name == name) return static_cast<int>(i);
    return -1;
}

// Gives the position in bones, the number that parents and timelines use, and not the place in
// boneOrder. The result is -1 for an unknown name.
int SkeletonData::findBone(const std::string& name) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int>(i);
    return -1;
}

int SkeletonData::findSlot(const std::string& name) const {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == name) return static_cast<int>(i);
    return -1;
}

bool loadSkeletonData(const std::string& json, const std::string& atlas, float scale, SkeletonData& out,
                      std::string& error) {
    // Starts from empty, so nothing of an earlier load remains. After a failure out holds the
    // parts read so far and should not be used.
    out = SkeletonData();
    // The negated test also catches NaN. Zero, negative and infinite scales fall back to 1 without
    // an error.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    if (!readAtlas(atlas, out.atlas, error)) return false;

    rapidjson::Document doc;
    // The iterative parser keeps deeply nested input from exhausting the call stack, for the same
    // reason that largestTime has its own stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError()) {
        error = std::string("not JSON (") + rapidjson::GetParseError_En(doc.GetParseError()) + " at byte " +
                std::to_string(doc.GetErrorOffset()) + ")";
        return false;
    }
    if (!doc.IsObject()) {
        error = "the top level is not an object";
        return false;
    }
    auto animations = doc.FindMember("animations");
    // The one required member, though it may be empty; bones and slots may be absent.
    if (animations == doc.MemberEnd() || !animations->value.IsObject()) {
        error = "no \"animations\" object";
        return false;
    }

    auto box = doc.FindMember("skeleton");
    if (box != doc.MemberEnd() && box->value.IsObject()) {
        for (auto side : {std::make_pair("width", &out.width), std::make_pair("height", &out.height)}) {
            auto m = box->value.FindMember(side.first);
            // A side that is missing, not a number or not positive is passed over and keeps its
            // default, where most other bad values fail the load.
            if (m == box->value.MemberEnd() || !m->value.IsNumber()) continue;
            const double v = m->value.GetDouble();
            if (std::isfinite(v) && v > 0) *side.second = static_cast<float>(v);
        }
    }
    out.width *= scale;
    out.height *= scale;
    // Two finite factors can still give a product too large for a float.
    if (!std::isfinite(out.width) || !std::isfinite(out.height)) {
        error = "the skeleton box is not finite";
        return false;
    }

    Reader top(doc, "skeleton file", error);
    const Json* bones = nullptr;
    const Json* slots = nullptr;
    if (!top.array("bones", bones, kMaxBones, "bones") || !top.array("slots", slots, kMaxSlots, "slots")) return false;
    // Bones come first, since the slots check their bone index against them.
    if (!readBones(bones, scale, out, error) || !readSlots(slots, scale, out, error)) return false;

    if (animations->value.MemberCount() > static_cast<rapidjson::SizeType>(kMaxAnimations)) {
        error = "too many animations (at most " + std::to_string(kMaxAnimations) + ")";
        return false;
    }
    for (auto a = animations->value.MemberBegin(); a != animations->value.MemberEnd(); ++a) {
        const std::string name(a->name.GetString(), a->name.GetStringLength());
        // JSON text can repeat a member name and the parser keeps both. Without this test emplace
        // would silently drop the second animation.
        if (out.animations.count(name)) {
            error = "animation \"" + name + "\" is named twice";
            return false;
        }
        Animation animation;
        if (!readAnimation(name, a->value, scale, out, animation, error)) return false;
        out.animations.emplace(name, std::move(animation));
    }
    return true;
}

// ---- Pose -------------------------------------------------------------------------------------

Pose::Pose(const SkeletonData& data) : _data(data), _bones(data.bones.size()), _slotColors(data.slots.size()) {
    // Both steps run here so that a new pose has valid world transforms before an animation is
    // applied.
    setToSetup();
    updateWorld();
}

// Resets the local values and the slot colours but not the world transforms. Use it before
// switching animations, because apply leaves bones and slots without a timeline as the previous
// animation left them.
void Pose::setToSetup() {
    for (size_t i = 0; i < _bones.size(); ++i) {
        const BoneData& b = _data.bones[i];
        BonePose& p = _bones[i];
        p.x = b.x;
        p.y = b.y;
        p.rotation = b.rotation;
        p.scaleX = b.scaleX;
        p.scaleY = b.scaleY;
    }
    for (size_t i = 0; i < _slotColors.size(); ++i) _slotColors[i] = _data.slots[i].color;
}

// Values are derived from the setup and not from the current pose, so applying the same time twice
// changes nothing further. The time is used as it is: it is not wrapped at the duration, so a
// looping caller has to do that. When two timelines name the same bone and property, the later one
// wins.
void Pose::apply(const Animation& animation, float time) {
    for (const BoneTimeline& t : animation.bones) {
        // Guards the index again, in case the animation was loaded with a different skeleton than
        // this pose.
        if (t.bone < 0 || static_cast<size_t>(t.bone) >= _bones.size()) continue;
        const BoneData& setup = _data.bones[static_cast<size_t>(t.bone)];
        BonePose& p = _bones[static_cast<size_t>(t.bone)];
        // Angles are added to the setup: a setup of 30 with keys 0 at time 0 and 90 at time 1
        // gives 30 + 45 = 75 at time 0.5.
        if (!t.rotation.empty()) p.rotation = setup.rotation + sample(t.rotation, time, mix);
        if (!t.translation.empty()) {
            const Vec2Value v = sample(t.translation, time, mix2);
            p.x = setup.x + v.x;
            p.y = setup.y + v.y;
        }
        if (!t.scale.empty()) {
            const Vec2Value v = sample(t.scale, time, mix2);
            // Factors multiply the setup, so a key of 1 keeps it and 1.5 on a setup of 2 gives 3.
            p.scaleX = setup.scaleX * v.x;
            p.scaleY = setup.scaleY * v.y;
        }
    }
    for (const SlotTimeline& t : animation.slots) {
        if (t.slot < 0 || static_cast<size_t>(t.slot) >= _slotColors.size() || t.color.empty()) continue;
        // A colour key replaces the setup colour instead of combining with it.
        _slotColors[static_cast<size_t>(t.slot)] = sample(t.color, time, mix4);
    }
}

void Pose::updateWorld() {
    // boneOrder puts parents first, so the parent's world transform used below was already renewed
    // in this call. In plain index order a child listed before its parent would follow the
    // parent's previous placement.
    for (int i : _data.boneOrder) {
        BonePose& p = _bones[static_cast<size_t>(i)];
        const engine::AffineTransform own = local(p.x, p.y, p.rotation, p.scaleX, p.scaleY);
        const int parent = _data.bones[static_cast<size_t>(i)].parent;
        // A root's own transform is its world transform. Otherwise the parent's is applied on top:
        // a child at x 5 under an unrotated, unscaled root at x 10 ends at 15.
        p.world = parent < 0 ? own : _bones[static_cast<size_t>(parent)].world.concat(own);
    }
}

}  // namespace skeleton
