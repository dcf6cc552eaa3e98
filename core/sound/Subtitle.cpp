/*
 * Shows the entries of a subtitle file as a chain of timed actions on the target node. onEnter
 * reads and parses the file, then showNext runs one sequence for one entry: wait, add the label,
 * hold it, remove it, call showNext again. The chain ends when _next reaches _count. An entry's
 * times only set how long it is held; its start is not waited for. The sequence runs on the target
 * but its last step uses the layer, so onExit has to stop the target's actions.
 */
#include "Subtitle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"

namespace vq {

namespace {

// A function-local static is built on first use, so a maker can be installed at any point, even
// during static initialisation.
subtitle::LabelMaker& labelMaker() {
    static subtitle::LabelMaker maker;
    return maker;
}

// The removal step finds the label by this tag, so other children of the target must not use it.
constexpr int kLabelTag = 0x5b7;
constexpr int kLabelZOrder = 100;

}  // namespace

void subtitle::setLabelMaker(LabelMaker maker) { labelMaker() = std::move(maker); }

subtitle* subtitle::create(const std::string& fileName, engine::Node* target) {
    auto* layer = new subtitle();
    if (!layer->initWith(fileName, target)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool subtitle::initWith(const std::string& fileName, engine::Node* target) {
    if (!LayerColor::init()) return false;
    _target = target;
    // Balanced by the release in the destructor. If init fails above, _target is still null and
    // the destructor releases nothing.
    if (_target) _target->retain();
    _fileName = fileName;
    return true;
}

subtitle::~subtitle() {
    if (_target) _target->release();
}

std::vector<SubtitleEntry> subtitle::parse(const std::string& data) {
    // Lines without their CR, so CRLF files read like LF files.
    std::vector<std::string> lines;
    bool endsWithBreak = false;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        // A last line without a break is kept as a line too. A single final break adds no empty
        // line: "a\n" gives just "a", so the last entry needs two breaks to be closed.
        if (end == std::string::npos) {
            lines.push_back(data.substr(start));
            endsWithBreak = false;
            break;
        }
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        endsWithBreak = true;
        start = end + 1;
    }
    (void)endsWithBreak;

    std::vector<SubtitleEntry> entries;
    std::vector<std::string> block;
    auto finish = [&] {
        if (block.empty()) return;  // a further empty line
        SubtitleEntry e;
        float h1 = 0, m1 = 0, s1 = 0, ms1 = 0, h2 = 0, m2 = 0, s2 = 0, ms2 = 0;
        // The size test comes first because block[1] needs two lines. sscanf returns the number of
        // fields it converted, and all eight are required; a blank in the format matches any
        // amount of white space, including none.
        if (block.size() < 2 || std::sscanf(block[1].c_str(), "%f : %f : %f , %f --> %f : %f : %f , %f", &h1, &m1,
                                             &s1, &ms1, &h2, &m2, &s2, &ms2) != 8) {
            engine::logPrint(engine::LOG_WARN, "main", "subtitle entry %zu has no readable times; skipped",
                             entries.size() + 1);
            block.clear();
            return;
        }
        // "00:01:02,500" gives 60 + 2 + 0.5 = 62.5 seconds. The last field counts thousandths, so
        // "2,5" is 2.005.
        e.start = h1 * 3600 + m1 * 60 + s1 + ms1 / 1000;
        e.end = h2 * 3600 + m2 * 60 + s2 + ms2 / 1000;
        if (block.size() > 2) e.text = block[2];
        entries.push_back(std::move(e));
        block.clear();
    };
    for (const auto& line : lines) {
        if (line.empty()) {
            finish();
        } else {
            block.push_back(line);
        }
    }
    // An entry without its closing empty line is not counted.
    return entries;
}

void subtitle::onEnter() {
    LayerColor::onEnter();
    auto* files = engine::FileUtils::getInstance();
    const auto bytes = files->getDataFromFile(files->fullPathForFilename(_fileName));
    _entries = parse(std::string(bytes.begin(), bytes.end()));
    _count = int(_entries.size());
    // A layer that is entered again starts from the first entry.
    _next = 0;
    engine::logPrint(engine::LOG_DEBUG, "main", "konec nacitani souboru!");
    for (int i = 0; i < _count; ++i) {
        engine::logPrint(engine::LOG_DEBUG, "main", "timeOUt: %f, %f, %i", double(_entries[i].start),
                         double(_entries[i].end), i);
        engine::logPrint(engine::LOG_DEBUG, "main", "sub: %s", _entries[i].text.c_str());
    }
    showNext();
}

void subtitle::onExit() {
    if (_target) _target->stopAllActions();
    _entries.clear();
    _count = 0;
    LayerColor::onExit();
}

void subtitle::showNext() {
    if (!_target || _next >= _count) return;
    const SubtitleEntry entry = _entries[size_t(_next)];
    engine::logPrint(engine::LOG_DEBUG, "main", "ININ: %f, %f, %i", double(entry.start), double(entry.end), _next);
    engine::logPrint(engine::LOG_DEBUG, "main", "sub: %s", entry.text.c_str());
    // Advanced before the sequence is built, so the showNext at its end takes the following entry.
    ++_next;
    // The time on screen is the whole seconds of the difference (cut before the absolute value).
    const float shown = float(std::abs(int(entry.end - entry.start)));
    engine::Node* target = _target;
    auto makeLabel = engine::CallFunc::create([target, text = entry.text] {
        engine::Node* label = nullptr;
        if (labelMaker()) label = labelMaker()(text, "vqfonts/VARodEvur-Regular.ttf", "", 28.0f);
        if (!label) {
            label = engine::Node::create();
            if (!label) return;
            label->setName("subtitle");
        }
        auto* runner = engine::SceneRunner::getInstance();
        const engine::Vec2 origin = runner->getVisibleOrigin();
        const engine::Size size = runner->getVisibleSize();
        // Centred, two label heights above the bottom edge: with origin 0, width 960 and height 30
        // the position is (480, 60).
        label->setPosition(origin.x + size.width / 2, origin.y + 2 * label->getContentSize().height);
        target->addChild(label, kLabelZOrder, kLabelTag);
    });
    auto removeLabel = engine::CallFunc::create([target] {
        if (engine::Node* label = target->getChildByTag(kLabelTag)) label->removeFromParentAndCleanup(true);
    });
    auto next = engine::CallFunc::create([this] { showNext(); });
    // An entry from 1.5 to 4.2 is held for int(2.7) = 2 seconds after the 0.1 second wait.
    _target->runAction(engine::Sequence::create(engine::DelayTime::create(0.1f), makeLabel,
                                                engine::DelayTime::create(shown), removeLabel, next));
}

}  // namespace vq
