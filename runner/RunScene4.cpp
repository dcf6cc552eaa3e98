/*
 * Generates an endless-style course block by block instead of reading a placed layout. The
 * constructor loads the level's and part's settings; update then adds a block each time the
 * leading member has covered the current gap. Blocks come from `blockQueue` first and from a
 * random draw when it is empty; timed extras, the conductor's loops and some blocks themselves add
 * to that queue. Cannon and member blocks place invisible lines that act only when triggerCallback
 * gets them. A queued "end" block stops the generation and places the course's end.
 */
#include "runner/RunScene4.h"

#include "Debugger.h"
#include "MathUtils.h"
#include "VisibleRect.h"
#include "band/AppCommon.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "runner/Cannon.h"
#include "runner/RunBug.h"
#include "runner/RunConductor.h"
#include "runner/RunVehicle.h"
#include "runner/Trigger.h"

namespace {

const char* const kTag = "RunScene4";

// The settings a part runs on when its entry is missing or incomplete (a fault of the data file,
// logged): wide gaps, low obstacles, no extras.
constexpr float kDefaultGapMin = 700, kDefaultGapMax = 900;
constexpr float kDefaultDangerMin = 0, kDefaultDangerMax = 0.2f, kDefaultMaxSpeed = 3;

// The result points into `map`, so it is usable only while that map lives and the entry stays in
// it; a missing key gives null.
const engine::Value* find(const engine::ValueMap& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

const char* const RunScene4::kSettingsFile = "runner-levels/level4/settings.plist";

engine::Scene* RunScene4::scene(int level, int part) { return sceneWith(new RunScene4(level, part)); }

RunScene4::RunScene4(int level, int part) : RunScene(level, part), random(Math::RandomRange) {
    // Queued blocks go before random ones, so this fixes how the course opens.
    if (vq::Debugger::flag6) {
        blockQueue = {"vehicle"};
    } else {
        blockQueue = {"stars", "stars"};
    }
    readSettings();
}

// An empty source puts Math::RandomRange back, so `random` does not become an empty function.
void RunScene4::setRandomSource(RandomSource source) { random = source ? std::move(source) : Math::RandomRange; }

void RunScene4::readSettings() {
    // The defaults go in first, so each early return below, and each missing key, leaves a usable
    // value behind.
    gapRangeMin = kDefaultGapMin;
    gapRangeMax = kDefaultGapMax;
    dangerMin = kDefaultDangerMin;
    dangerMax = kDefaultDangerMax;
    maxSpeed = kDefaultMaxSpeed;
    const engine::ValueMap file = engine::FileUtils::getInstance()->getValueMapFromFile(kSettingsFile);
    const engine::Value* levelEntry = find(file, std::to_string(level));
    if (!levelEntry || levelEntry->getType() != engine::Value::Type::MAP) {
        engine::logPrint(engine::LOG_ERROR, kTag, "%s has no level %d; the course runs on defaults", kSettingsFile,
                         level);
        return;
    }
    // Kept in a member because `file` dies with this method, and `partEntry` below points into
    // this copy.
    levelSettings = levelEntry->asValueMap();
    if (const engine::Value* b = find(levelSettings, "bpm")) {
        bpm = b->asFloat();
    } else {
        engine::logPrint(engine::LOG_ERROR, kTag, "%s: level %d has no \"bpm\"", kSettingsFile, level);
    }
    const engine::Value* partEntry = find(levelSettings, std::to_string(part));
    if (!partEntry || partEntry->getType() != engine::Value::Type::MAP) {
        engine::logPrint(engine::LOG_ERROR, kTag, "%s: level %d has no part %d; the course runs on defaults",
                         kSettingsFile, level, part);
        return;
    }
    partSettings = partEntry->asValueMap();
    auto real = [this](const char* key, float& out) {
        if (const engine::Value* v = find(partSettings, key)) {
            out = v->asFloat();
        } else {
            engine::logPrint(engine::LOG_ERROR, kTag, "%s: level %d part %d has no \"%s\"", kSettingsFile, level,
                             part, key);
        }
    };
    real("gapRangeMin", gapRangeMin);
    real("gapRangeMax", gapRangeMax);
    real("dangerMin", dangerMin);
    real("dangerMax", dangerMax);
    real("maxSpeed", maxSpeed);
    if (const engine::Value* v = find(partSettings, "canGoOverMaxSpeed")) canGoOverMaxSpeed = v->asBool();
    if (const engine::Value* v = find(partSettings, "extras")) extras = v->asValueVector();
    // The draw in update expects the smaller bound first: 900 and 700 in the file become 700 to
    // 900.
    if (gapRangeMax < gapRangeMin) std::swap(gapRangeMin, gapRangeMax);
}

bool RunScene4::init() {
    if (!RunScene::init()) return false;
    maxRunTime = conductor ? conductor->getMaxRunTime() : 0;
    return true;
}

void RunScene4::onEnter() {
    RunScene::onEnter();
    if (conductor) conductor->setGeneratorLoopCallback([this](const std::string& name) { onLoopCallback(name); });
    // A cannon that cannot be made leaves its slot untouched, so users of both pointers test them
    // for null. Both cannons report their shots to the same onBulletShot.
    for (Cannon** slot : {&cannon, &cannon2}) {
        Cannon* c = Cannon::create();
        if (!c) continue;
        c->setAnchorPoint(engine::Vec2(0, 0.5f));
        c->setPosition(VisibleRect::rightBottom());
        c->setShotCallback([this](float y) { onBulletShot(y); });
        effectsNode->addChild(c, -10);
        *slot = c;
    }
}

void RunScene4::onLoopCallback(const std::string& name) {
    // The leader already runs in front, so its loop brings no new member.
    if (name == leaderName()) return;
    queueBlock("char " + name);
}

bool RunScene4::cannonShooting() const {
    return (cannon && cannon->isShooting()) || (cannon2 && cannon2->isShooting());
}

float RunScene4::blockX() const {
    RunChar* main = getMainChar();
    // One screen width plus three seconds of running ahead. With the member at 1000, a width of
    // 1024 and 200 pixels a second, the block goes to 1000 + 1024 + 600 = 2624.
    return (main ? main->getPositionX() : 0) + VisibleRect::getVisibleRect().size.width + 3 * pixelsPerSecond;
}

void RunScene4::update(float dt) {
    RunScene::update(dt);
    if (!generating || !running || inputLocked) return;
    RunChar* main = getMainChar();
    if (!main) return;
    const float x = main->getPositionX();
    // With the last block at 1000 and a gap of 800, the next comes in the first frame beyond 1800.
    // The real x is stored, so the overshoot is not taken off the next gap.
    if (x - lastBlockX > gap) {
        lastBlockX = x;
        // Must be drawn before addNewBlock, because a "char" block shortens this new gap.
        gap = float(draw(int(gapRangeMin), int(gapRangeMax)));
        addNewBlock();
    }
}

void RunScene4::addNewBlock() {
    // While a cannon shoots no block is placed and the queue stays as it is, but the extras and
    // the end below are still checked.
    if (!cannonShooting()) {
        std::string name;
        if (blockQueue.empty()) {
            // A draw of 84 still gives an obstacle, 85 gives stars.
            name = draw(1, 100) <= 84 ? "danger" : "stars";
        } else {
            name = blockQueue.front();
            blockQueue.pop_front();
        }
        createBlock(name);
    }
    engine::ValueVector pending;
    for (const engine::Value& e : extras) {
        const engine::ValueMap& extra = e.asValueMap();
        const engine::Value* after = find(extra, "afterTime");
        const engine::Value* name = find(extra, "name");
        // An extra with "afterTime" 20 is queued at the first block after 20 on the run clock and
        // leaves the list; until then it stays pending. An entry without a time or a name is
        // dropped. The queue was read above, so a due extra is placed at a later block at the
        // earliest.
        if (after && name && after->asFloat() < runClock) {
            queueBlock(name->asString());
        } else if (after && name) {
            pending.push_back(e);
        }
    }
    extras = std::move(pending);
    // Goes to the back of the queue, so blocks already waiting are placed first. It may be queued
    // several times, but the first one created turns `generating` off.
    if (runClock > maxRunTime - kEndLead) queueBlock("end");
}

void RunScene4::createBlock(const std::string& name) {
    const std::vector<std::string> parts = AppCommon::getNameParts(name);
    const std::string kind = parts.empty() ? std::string() : parts[0];
    const float x0 = blockX();
    if (kind == "stars") {
        placeStars();
    } else if (kind == "danger") {
        placeDanger();
    } else if (kind == "vehicle") {
        placeVehicle();
    } else if (kind == "cannon") {
        if (LineTrigger* line = LineTrigger::create()) {
            // The line keeps the block's full name, because triggerCallback reads its second part
            // to choose between one cannon and two.
            line->setName(name);
            line->setPosition(x0, 0);
            line->setVisible(false);
            addToCourse(line, false);
        }
        queueBlock("stars");
        queueBlock("stars");
    } else if (kind == "char" && parts.size() > 1) {
        const std::string member = parts[1];
        if (LineTrigger* line = LineTrigger::create()) {
            line->setName("char_" + member);
            line->setPosition(x0, 0);
            line->setVisible(false);
            addToCourse(line, false);
        }
        if (auto* waiting = dynamic_cast<RunChar*>(getTarget("target_char_" + member))) {
            ZIz::Point* p = waiting->getPoint();
            // The waiting member is moved to a quarter of a screen before its line, 256 for a
            // width of 1024. `prevX` moves too, so the jump leaves no difference between the two.
            p->x = p->prevX = x0 - 0.25f * VisibleRect::getVisibleRect().size.width;
        } else {
            engine::logPrint(engine::LOG_WARN, kTag, "no member \"%s\" waits for its line", member.c_str());
        }
        // The next block comes sooner: a gap of 900 becomes 600.
        gap /= 1.5f;
    } else if (kind == "end") {
        // update tests this flag, so no further block is made and the rest of the queue is left
        // unused.
        generating = false;
        placeCourseEnd(x0);
    }
}

void RunScene4::placeStars() {
    const float x0 = blockX();
    const std::vector<engine::Vec2>& pattern = starPos[size_t(draw(0, int(starPos.size()) - 1))];
    const float y0 = float(draw(300, 450));
    for (const engine::Vec2& offset : pattern) {
        Collectible* star = Collectible::create(0, speed);
        if (!star) continue;
        star->setPosition(x0 + offset.x, y0 + offset.y);
        addToCourse(star, true);
        // Counts only stars that were really made, so the total matches what is on the course.
        ++starsTotal;
    }
}

void RunScene4::placeDanger() {
    RunChar* main = getMainChar();
    if (!main) return;
    const float x0 = blockX();
    DangerTrigger* danger = DangerTrigger::create(level);
    if (!danger) return;
    danger->setAnchorPoint(engine::Vec2(0, 0));
    danger->setName("danger");
    // Above the middle the obstacle hangs from the top.
    const bool hanging = main->getPositionY() + main->getContentSize().height / 2 > 384;
    danger->setFlipY(hanging);
    const float h = danger->getContentSize().height;
    float y, free;
    // With h 400 and a range of 0 to 0.2, a standing obstacle gets y from 0 to 80 and a hanging
    // one from 688 to 768. The free height is the middle of the remaining space: y 40 gives (40 +
    // 200 + 768) / 2 = 504, and hanging at 728 gives (728 - 200) / 2 = 264.
    if (hanging) {
        y = 768 + drawReal(-h * dangerMin, -h * dangerMax);
        free = (y - h / 2) / 2;
    } else {
        y = drawReal(h * dangerMin, h * dangerMax);
        free = (y + h / 2 + 768) / 2;
    }
    danger->setPosition(x0, y);
    addToCourse(danger, false);
    // In the free lane: a boost now and then (less often the faster the run), else a row of stars.
    const bool boostAllowed = speed - speedReserve < maxSpeed || canGoOverMaxSpeed;
    // At speed 2 the limit is 20, so draws 1 to 19 give a boost; from speed 6 on the limit is 0 or
    // less and none comes. A boost takes the place of the stars.
    if (float(draw(1, 100)) < 30 - 5 * speed && boostAllowed) {
        if (BoostTrigger* boost = BoostTrigger::create(speed)) {
            boost->setPosition(x0, free);
            addToCourse(boost, true);
        }
        return;
    }
    const int n = draw(2, 4);
    for (int i = 1; i <= n; ++i) {
        Collectible* star = Collectible::create(0, speed);
        if (!star) continue;
        const float w = star->getContentSize().width;
        // With three stars 50 wide the step is 80 and the row starts from x0 - 144, which puts
        // them at x0 - 64, x0 + 16 and x0 + 96.
        star->setPosition(x0 - 0.6f * float(n) * (w + 30) + float(i) * (w + 30), free);
        addToCourse(star, true);
        ++starsTotal;
    }
}

void RunScene4::placeVehicle() {
    // With a vehicle already there the block is used up without placing anything.
    if (vehicle) return;
    std::string kind = "submarine";
    if (level != 4) {
        const int d = draw(1, 100);
        // Draws 1 to 19 give the car, 20 to 49 the dino and 50 to 100 the plane.
        kind = d < 20 ? "car" : d < 50 ? "dino" : "plane";
    }
    VehicleTrigger* pickup = VehicleTrigger::create(kind);
    if (!pickup) return;
    pickup->setName("vehicle_" + kind);
    pickup->setPosition(blockX(), float(draw(300, 500)));
    addToCourse(pickup, true, 150);
    queueBlock("stars");
    queueBlock("stars");
}

void RunScene4::onBulletShot(float y) {
    RunChar* main = getMainChar();
    if (!main) return;
    CannonBullet* bullet = CannonBullet::create();
    if (!bullet) return;
    // triggerCallback knows a hit by this name.
    bullet->setName("bullet");
    // With the member at 1000 and a width of 1024 the bullet starts at 1834.
    bullet->setPosition(main->getPositionX() + VisibleRect::getVisibleRect().size.width - 190, y);
    addToCourse(bullet, false);
}

void RunScene4::triggerCallback(Trigger* trigger) {
    if (!trigger) return;
    // Keeps the trigger alive through the fail scenario and the base's dispatch.
    engine::RefPtr<Trigger> hold(trigger);
    const std::vector<std::string> parts = AppCommon::getNameParts(trigger->getName());
    const std::string kind = parts.empty() ? std::string() : parts[0];
    // A line reached while a cannon still shoots starts nothing new, but the base gets it all the
    // same.
    if (kind == "cannon" && !cannonShooting() && cannon && cannon2) {
        if (parts.size() > 1 && parts[1] == "2") {
            cannon->startShootingAtY(150);
            cannon2->startShootingAtY(700);
        } else if (RunChar* main = getMainChar()) {
            cannon->startShootingAtTarget(main);
        }
    } else if (kind == "bullet") {
        // Both cannons stop before the crash plays, so neither goes on shooting into it.
        if (cannon) cannon->stopShooting();
        if (cannon2) cannon2->stopShooting();
        doFailScenario();
    }
    RunScene::triggerCallback(trigger);
}

void RunScene4::onGamePause() {
    for (Cannon* c : {cannon, cannon2})
        if (c) c->pauseAnim();
    // Only bullets have their own update stopped here; onGameResume has to restart the same ones,
    // or they would hang in the air.
    for (Trigger* t : triggers)
        if (dynamic_cast<CannonBullet*>(t)) t->unscheduleUpdate();
    RunScene::onGamePause();
}

void RunScene4::onGameResume() {
    // The base goes on only once a crash or a boarding is over; the cannons wait with it.
    if (failRunning || vehicleBoarding) return;
    for (Cannon* c : {cannon, cannon2})
        if (c) c->resumeAnim();
    for (Trigger* t : triggers)
        if (dynamic_cast<CannonBullet*>(t)) t->scheduleUpdate();
    RunScene::onGameResume();
}
