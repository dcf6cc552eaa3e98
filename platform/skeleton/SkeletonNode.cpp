#include "skeleton/SkeletonNode.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Sprite.h"

namespace skeleton {

namespace {

const char* const kTag = "skeleton";
constexpr float kDefaultBox = 100;
// Completions one update may report for a looping entry (a very long frame cannot spin).
constexpr int kMaxCompletionsPerUpdate = 64;

// The largest "time" number anywhere inside `root`, or -1 when there is none. Walks with its own
// stack: the file's nesting depth cannot exhaust the call stack.
double largestTime(const rapidjson::Value& root) {
    double best = -1;
    std::vector<const rapidjson::Value*> pending{&root};
    while (!pending.empty()) {
        const rapidjson::Value* v = pending.back();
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

float boxSide(const rapidjson::Value& skeleton, const char* key) {
    auto m = skeleton.FindMember(key);
    if (m == skeleton.MemberEnd() || !m->value.IsNumber()) return kDefaultBox;
    const double v = m->value.GetDouble();
    return std::isfinite(v) && v > 0 ? static_cast<float>(v) : kDefaultBox;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The page picture named in an atlas text, relative to the atlas's folder; "" when none.
std::string pagePicture(const std::string& atlasText, const std::string& atlasFile) {
    std::istringstream in(atlasText);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line.erase(0, start);
        if (endsWith(line, ".png") || endsWith(line, ".webp")) {
            const size_t slash = atlasFile.rfind('/');
            return slash == std::string::npos ? line : atlasFile.substr(0, slash + 1) + line;
        }
    }
    return std::string();
}

}  // namespace

SkeletonNode* SkeletonNode::createWithJsonFile(const std::string& jsonFile, const std::string& atlasFile,
                                               float scale) {
    auto* node = new SkeletonNode();
    if (node->init() && node->initWith(jsonFile, atlasFile, scale)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool SkeletonNode::initWith(const std::string& jsonFile, const std::string& atlasFile, float scale) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (jsonFile.empty() || !files->isFileExist(jsonFile)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "skeleton file %s missing", jsonFile.c_str());
        return false;
    }
    if (atlasFile.empty() || !files->isFileExist(atlasFile)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "atlas file %s missing", atlasFile.c_str());
        return false;
    }
    const std::string text = files->getStringFromFile(jsonFile);
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        engine::logPrint(engine::LOG_ERROR, kTag, "skeleton file %s is not a JSON object (%s)", jsonFile.c_str(),
                         doc.HasParseError() ? rapidjson::GetParseError_En(doc.GetParseError()) : "top level");
        return false;
    }
    auto animations = doc.FindMember("animations");
    if (animations == doc.MemberEnd() || !animations->value.IsObject()) {
        engine::logPrint(engine::LOG_ERROR, kTag, "skeleton file %s has no \"animations\" object", jsonFile.c_str());
        return false;
    }
    for (auto a = animations->value.MemberBegin(); a != animations->value.MemberEnd(); ++a) {
        if (!a->value.IsObject()) continue;
        Animation animation;
        animation.name = a->name.GetString();
        auto duration = a->value.FindMember("duration");
        double seconds = 0;
        if (duration != a->value.MemberEnd() && duration->value.IsNumber())
            seconds = duration->value.GetDouble();
        else
            seconds = std::max(0.0, largestTime(a->value));
        animation.duration = std::isfinite(seconds) && seconds > 0 ? static_cast<float>(seconds) : 0.0f;
        _animations[animation.name] = animation;
    }

    float width = kDefaultBox, height = kDefaultBox;
    auto box = doc.FindMember("skeleton");
    if (box != doc.MemberEnd() && box->value.IsObject()) {
        width = boxSide(box->value, "width");
        height = boxSide(box->value, "height");
    }
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    width *= scale;
    height *= scale;

    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    const std::string page = pagePicture(files->getStringFromFile(atlasFile), atlasFile);
    if (page.empty()) {
        engine::logPrint(engine::LOG_WARN, kTag, "atlas %s names no page picture", atlasFile.c_str());
    } else if (engine::Sprite* sprite = engine::Sprite::create(page)) {
        const engine::Size size = sprite->getContentSize();
        if (size.width > 0 && size.height > 0) {
            sprite->setScaleX(width / size.width);
            sprite->setScaleY(height / size.height);
        }
        sprite->setPosition(engine::Vec2::ZERO);
        addChild(sprite);
        _page = sprite;
    } else {
        engine::logPrint(engine::LOG_WARN, kTag, "page picture %s cannot be loaded", page.c_str());
    }
    return true;
}

const Animation* SkeletonNode::findAnimation(const std::string& name) const {
    auto it = _animations.find(name);
    return it == _animations.end() ? nullptr : &it->second;
}

TrackEntry* SkeletonNode::makeEntry(int track, const std::string& name, bool loop) {
    const Animation* animation = findAnimation(name);
    if (!animation) {
        engine::logPrint(engine::LOG_ERROR, kTag, "animation not found: %s", name.c_str());
        return nullptr;
    }
    auto entry = std::make_unique<TrackEntry>();
    entry->_animation = *animation;
    entry->_track = track;
    entry->_loop = loop;
    _entries.push_back(std::move(entry));
    return _entries.back().get();
}

TrackEntry* SkeletonNode::setAnimation(int track, const std::string& name, bool loop) {
    TrackEntry* entry = makeEntry(track, name, loop);
    if (!entry) return nullptr;
    Track& t = _tracks[track];
    t.queue.clear();
    t.current = entry;
    return entry;
}

TrackEntry* SkeletonNode::addAnimation(int track, const std::string& name, bool loop, float delay) {
    TrackEntry* entry = makeEntry(track, name, loop);
    if (!entry) return nullptr;
    if (!(delay > 0) || !std::isfinite(delay)) delay = 0;
    entry->_delay = delay;
    Track& t = _tracks[track];
    if (!t.current) {
        entry->_time = -delay;
        t.current = entry;
    } else {
        t.queue.push_back(entry);
    }
    return entry;
}

void SkeletonNode::setTrackCompleteListener(TrackEntry* entry, const CompleteListener& listener) {
    if (entry) entry->_listener = listener;
}

TrackEntry* SkeletonNode::getCurrent(int track) const {
    auto it = _tracks.find(track);
    return it == _tracks.end() ? nullptr : it->second.current;
}

void SkeletonNode::clearTrack(int track) { _tracks.erase(track); }

void SkeletonNode::clearTracks() { _tracks.clear(); }

void SkeletonNode::onEnter() {
    engine::Node::onEnter();
    scheduleUpdateWithPriority(0);
}

void SkeletonNode::onExit() {
    unscheduleUpdate();
    engine::Node::onExit();
}

void SkeletonNode::update(float dt) {
    if (!(dt > 0)) return;
    // A listener may drop the last other reference to this node.
    engine::RefPtr<SkeletonNode> self(this);
    std::vector<int> tracks;
    for (const auto& t : _tracks) tracks.push_back(t.first);
    for (int track : tracks) advance(track, dt * _timeScale);
}

bool SkeletonNode::complete(int trackIndex, TrackEntry* entry) {
    ++entry->_completions;
    // Copies: a listener may replace the listeners it is called through.
    if (CompleteListener own = entry->_listener) own(entry);
    if (getCurrent(trackIndex) != entry) return false;
    if (CompleteListener all = _listener) all(entry);
    return getCurrent(trackIndex) == entry;
}

void SkeletonNode::advance(int trackIndex, float dt) {
    TrackEntry* e = getCurrent(trackIndex);
    if (!e) return;
    const float before = e->_time;
    e->_time += dt;
    if (e->_time < 0) return;  // a delayed start still waiting
    const float from = std::max(before, 0.0f);
    const float d = e->getDuration();

    // The track time at which the first queued entry takes over, once known.
    float handOver = -1;
    auto nextDelay = [&]() -> float {
        auto it = _tracks.find(trackIndex);
        if (it == _tracks.end() || it->second.queue.empty()) return -1;
        return it->second.queue.front()->_delay;
    };

    if (d <= 0) {
        if (e->_completions == 0 && !complete(trackIndex, e)) return;
        const float delay = nextDelay();
        if (delay >= 0 && e->_time >= delay) handOver = delay;
    } else if (e->_loop) {
        const long first = static_cast<long>(std::floor(from / d)) + 1;
        const long last = static_cast<long>(std::floor(e->_time / d));
        for (long k = first; k <= last && k < first + kMaxCompletionsPerUpdate; ++k) {
            if (!complete(trackIndex, e)) return;
            const float delay = nextDelay();
            if (delay >= 0 && static_cast<float>(k) * d >= delay) {
                handOver = static_cast<float>(k) * d;
                break;
            }
        }
    } else {
        if (from < d && e->_time >= d && !complete(trackIndex, e)) return;
        const float delay = nextDelay();
        if (delay >= 0 && e->_time >= std::max(d, delay)) handOver = std::max(d, delay);
    }

    if (handOver < 0) return;
    auto it = _tracks.find(trackIndex);
    if (it == _tracks.end() || it->second.current != e || it->second.queue.empty()) return;
    TrackEntry* next = it->second.queue.front();
    it->second.queue.pop_front();
    it->second.current = next;
    next->_time = std::max(0.0f, e->_time - handOver);
}

}  // namespace skeleton
