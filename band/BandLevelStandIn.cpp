/*
 * Chooses the layer class for a band level number, and fills a level that has no class of its own
 * from the "objects" dictionary of its level file. The base initialisation has to come first,
 * because it registers the "level" plus number sequence from which the objects are then read. Each
 * entry goes through one chain of cases, and whatever that makes is named, placed and added to the
 * content node. Toys are registered as loop owners as well as glow owners, bells and touch areas
 * as glow owners alone.
 */
#include "band/BandLevelStandIn.h"

#include <cstdlib>

#include "VisibleRect.h"
#include "band/AppCommon.h"
#include "band/BandSceneForest.h"
#include "band/BandSceneKitchen1.h"
#include "band/BandSceneKitchen2.h"
#include "band/BandScenePicnic1.h"
#include "band/BandScenePicnic2.h"
#include "band/BandSceneRiver.h"
#include "band/BandSceneRoom.h"
#include "band/DictionaryValueLoader.h"
#include "band/LoopingEffect.h"
#include "band/TouchableArea.h"
#include "band/YATouchableSprite.h"
#include "engine/LegacyObjects.h"
#include "engine/Log.h"

namespace {

constexpr int kObjectZ = 15;
constexpr int kObjectPriority = 25;
constexpr float kBellSwing = 15;

// An absent key and a value that is not a string both give an empty string, which init takes as
// "not given".
std::string text(engine::Dictionary* d, const char* key) {
    auto* s = dynamic_cast<engine::String*>(d->objectForKey(key));
    return s ? s->getString() : std::string();
}

// Numbers are stored as text: "12.5" gives 12.5, while absent or unreadable text gives 0.
float number(engine::Dictionary* d, const char* key) {
    const std::string t = text(d, key);
    return t.empty() ? 0.0f : float(std::atof(t.c_str()));
}

}  // namespace

BandScene* newBandLevel(int level) {
    switch (level) {
        case 1:
            return new BandSceneForest1(level);
        case 2:
            return new BandSceneForest2(level);
        case 3:
            return new BandSceneRiver1(level);
        case 4:
            return new BandSceneRiver2(level);
        case 5:
            return new BandScenePicnic1(level);
        case 6:
            return new BandScenePicnic2(level);
        case 7:
            return new BandSceneKitchen1(level);
        case 8:
            return new BandSceneKitchen2(level);
        case 9:
            return new BandSceneRoom1(level);
        case 10:
            return new BandSceneRoom2(level);
        default:
            return new BandLevelStandIn(level);
    }
}

bool BandLevelStandIn::init() {
    if (!BandScene::init()) return false;
    const std::string n = std::to_string(getLevelNum());
    auto* objects = dynamic_cast<engine::Dictionary*>(
        DictionaryValueLoader::shared()->getCCObject("level" + n, "objects"));
    // A level without objects is still a valid level, so this counts as success.
    if (!objects) return true;
    for (const std::string& key : objects->keys()) {
        auto* entry = dynamic_cast<engine::Dictionary*>(objects->objectForKey(key));
        if (!entry) continue;
        // An entry with x = -100 and y = 50 lies 100 to the left of the centre and 50 above it.
        const engine::Vec2 at = VisibleRect::center() + engine::Vec2(number(entry, "x"), number(entry, "y"));
        engine::Node* made = nullptr;
        // The first key present decides: an entry with both "animation" and "picture" becomes a
        // toy, and if the toy cannot be made the picture is not tried instead.
        if (!text(entry, "animation").empty()) {
            if (LoopingEffect* toy =
                    LoopingEffect::create(getAnimationFolder() + text(entry, "animation"), 1.0f, 0)) {
                toy->setAudioFile(AppCommon::getAudioTrackPath(n, text(entry, "audioFile")));
                toy->setTouchPriority(kObjectPriority);
                addLoopOwner(toy);
                addGlowOwner(toy);
                made = toy;
            }
        } else if (!text(entry, "picture").empty()) {
            if (Dingalidong* bell =
                    Dingalidong::create(getPictureFolder() + text(entry, "picture"), kBellSwing)) {
                if (!text(entry, "sound").empty())
                    bell->setTouchSounds({getEffectsFolder() + text(entry, "sound")});
                bell->setTouchPriority(kObjectPriority);
                addGlowOwner(bell);
                made = bell;
            }
        } else if (number(entry, "width") > 0 && number(entry, "height") > 0) {
            if (TouchableArea* area = TouchableArea::create()) {
                area->setContentSize(engine::Size(number(entry, "width"), number(entry, "height")));
                area->setTouchPriority(kObjectPriority);
                area->swallows = true;
                addGlowOwner(area);
                made = area;
            }
        }
        if (!made) {
            engine::logPrint(engine::LOG_ERROR, "BandLevelStandIn", "level %s: object \"%s\" not made",
                             n.c_str(), key.c_str());
            continue;
        }
        made->setName(key);
        made->setPosition(at);
        getContentNode()->addChild(made, kObjectZ);
    }
    return true;
}
