/*
 * Stateless helpers: progress and repeat counts are read from storage and written back within a
 * call, and band animation paths are looked up through PListCache. The scene change is spread over
 * time: replaceScene lays a cover on the running scene, and an action on that cover later builds
 * and installs the next one. increaseFinishedLevel takes the current level from Shared, stores the
 * count of halves and then passes it on to analytics.
 */
#include "band/AppCommon.h"

#include <limits>
#include <stdexcept>

#include "DataStorage.h"
#include "Shared.h"
#include "band/MenuScene.h"
#include "band/PListCache.h"
#include "band/TransitionLayer.h"
#include "engine/Action.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/FileUtils.h"
#include "engine/LegacyObjects.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "core/platform/VqLocalytics.h"
#include "runner/RunScene.h"
#include "core/sound/SoundsController.h"

namespace {

const char* const kTag = "AppCommon";
const char* const kFinishedLevelKey = "band-finishedLevel";
const char* const kRepeatKeyPrefix = "RepeatingLevel";
const char* const kBandAnimationsFile = "plists/BandAnimations.plist";
// Time from the call of `AppCommon::replaceScene` to the replace, in seconds.
constexpr float kCoverDelay = 0.4f;

// Level 3 gives "RepeatingLevel3". Another prefix would lose touch with the counts already stored.
std::string repeatKey(int level) { return kRepeatKeyPrefix + std::to_string(level); }

}  // namespace

void AppCommon::replaceScene(const SceneFactory& factory) {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    engine::Scene* running = runner->getRunningScene();
    if (!running) {
        // Nothing to cover yet: change at once.
        engine::logPrint(engine::LOG_WARN, kTag, "replaceScene: no running scene, replacing without the cover");
        engine::Scene* next = factory ? factory() : nullptr;
        if (next) runner->replaceScene(next);
        return;
    }
    TransitionLayer* cover = TransitionLayer::create();
    if (!cover) return;
    running->addChild(cover);
    cover->fadeIn();
    // A scene without a "runLayer" child is skipped, because dynamic_cast turns null into null.
    if (auto* run = dynamic_cast<RunScene*>(running->getChildByName("runLayer"))) run->onTransitionExitSoon();

    // The factory is copied because the lambda runs after this function has returned, when the
    // caller's reference may be gone.
    SceneFactory make = factory;
    // The action belongs to the cover, so the cover pointer in the lambda is valid whenever it
    // runs, and a scene torn down earlier takes the pending change with it.
    cover->runAction(engine::Sequence::create(
        engine::DelayTime::create(kCoverDelay), engine::CallFunc::create([cover, make]() {
            engine::Scene* next = make ? make() : nullptr;
            if (!next) {
                // Leave the running scene usable: without the cover it takes touches again.
                engine::logPrint(engine::LOG_WARN, kTag, "replaceScene: the factory gave no scene, staying");
                cover->removeFromParentAndCleanup(true);
                return;
            }
            engine::SceneRunner::getInstance()->replaceScene(next);
        })));
}

int AppCommon::getFinishedLevel() {
    return engine::Settings::getInstance()->getIntegerForKey(kFinishedLevelKey, 0);
}

void AppCommon::increaseFinishedLevel(const std::string& half) {
    const int level = vq::Shared::getLastOpenedLevel(false);
    // Replaying a finished level must not lower the count. With level 3 open and 2 levels
    // finished, "run" stores 5 and leaves the finished number alone, so "band" still passes this
    // test, stores 6 and increments that number.
    if (vq::Shared::getNumberOfFinishedLevel(false) < level) {
        engine::Settings* settings = engine::Settings::getInstance();
        if (half == "run") {
            settings->setIntegerForKey(kFinishedLevelKey, 2 * level - 1);
        } else if (half == "band") {
            settings->setIntegerForKey(kFinishedLevelKey, 2 * level);
            vq::Shared::incrementFinishedLevel(false);
        } else {
            engine::logPrint(engine::LOG_WARN, kTag, "increaseFinishedLevel: unknown half \"%s\"", half.c_str());
        }
    }
    setGameProgressDimension();
}

std::string AppCommon::gameProgressDimension(int finishedHalves) {
    // By the 2L - 1 and 2L rule, 3 is the run half of level 2 and 20 the band half of level 10.
    switch (finishedHalves) {
        case 0: return "Game Started";
        case 3: return "Tutorial Done";
        case 20: return "Game Finished";
        default: return std::string();
    }
}

void AppCommon::setGameProgressDimension() {
    const std::string value = gameProgressDimension(getFinishedLevel());
    if (!value.empty()) vq::VqLocalytics::setDimension(value, 2);
}

std::string AppCommon::getRepeatOfLevel(int level) {
    int count = 0;
    try {
        // The count is parsed from storage and written out again as text, so callers always
        // receive a valid decimal number.
        count = vq::DataStorage::get(repeatKey(level), true, 0);
    } catch (const std::exception&) {
        // A damaged stored value counts as no repeat rather than ending the game.
        engine::logPrint(engine::LOG_WARN, kTag, "stored %s is not a number, read as 0", repeatKey(level).c_str());
    }
    return std::to_string(count);
}

void AppCommon::setRepeatOfLevel(int level, int count) { vq::DataStorage::set(repeatKey(level), count, true); }

void AppCommon::increaseRepeatOfLevel(int level) {
    // stoi cannot throw here, since getRepeatOfLevel returns the text of an int even when the
    // stored value is damaged.
    const int count = std::stoi(getRepeatOfLevel(level));
    // At the largest int the count stays put, because adding 1 would overflow.
    if (count < std::numeric_limits<int>::max()) setRepeatOfLevel(level, count + 1);
}

std::string AppCommon::getFileByLang(const std::string& path) {
    // For "es_MX", "a/b.png" becomes "es_MX/a/b.png"; other languages use the path unchanged.
    return vq::Shared::langString == "es_MX" ? "es_MX/" + path : path;
}

// Each separator closes a part, even an empty one: "a, b" gives "a", "" and "b". Empty text gives
// one empty part, so the result always has at least one element.
std::vector<std::string> AppCommon::getNameParts(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '_') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

std::string AppCommon::getAudioTrackPath(const std::string& level, const std::string& name) {
    return "sounds/levels/" + level + "/tracks/" + name + ".mp3";
}

std::string AppCommon::getBandAnimPath(const std::string& memberName) {
    // A missing entry and one of the wrong type both end in "", which BandBug::init treats as a
    // failed load.
    engine::Dictionary* all = PListCache::shared()->getDictionary(kBandAnimationsFile, false);
    if (!all) return std::string();
    auto* entry = dynamic_cast<engine::Dictionary*>(all->objectForKey(memberName));
    if (!entry) return std::string();
    auto* file = dynamic_cast<engine::String*>(entry->objectForKey("animFile"));
    if (!file || file->getString().empty()) return std::string();
    return "zir/band/" + file->getString() + ".zir";
}

void AppCommon::playClick() { vq::SoundsController::shared()->playEffect("vqsounds/click.mp3", nullptr, 128, false); }

void AppCommon::stopAndReleaseAction(engine::Node* node, engine::Action*& slot) {
    // The slot must own one reference, as BandBug::_idleAction does. Stopping comes before the
    // release, while the pointer is certainly valid, and clearing the slot makes a second call do
    // nothing.
    if (!slot) return;
    if (node && !slot->isDone()) node->stopAction(slot);
    slot->release();
    slot = nullptr;
}

engine::ValueMap AppCommon::getABTestingConfig() {
    return engine::FileUtils::getInstance()->getValueMapFromFile("ABTestingConfig.plist");
}

void goToLevelMap() { AppCommon::replaceScene(MenuScene::createSelectLevelScene); }
