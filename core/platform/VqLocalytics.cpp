/*
 * Turns analytics calls into static method calls on the host's bridge class and keeps a play timer
 * on the engine's scheduler. Events with attributes are gathered into a string map that goes
 * through one helper; the other calls pass their arguments straight on. The timer calls work on
 * one shared LocalyticsUpdater, which the scheduler drives once per frame between start and stop,
 * and its unit count outlives the stop so that it can be read afterwards. The Flurry helpers at
 * the end build dictionaries and print them.
 */
#include "VqLocalytics.h"

#include "JniCall.h"
#include "engine/LegacyObjects.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Scheduler.h"

const char* LocalyticsPakageName = "com/vodaduzodiza/localytics/LocalyticsBridge";

namespace vq {

namespace {

EngineStaticMethodLookup bridge() { return EngineStaticMethodLookup(LocalyticsPakageName, "EngineJNI"); }

// The signature text must match the C++ arguments in order and type, because the host method is
// found by name and signature together. The same holds for every call below.
void sendEvent(const std::string& event, const JniStringMap& attributes) {
    callStaticVoid(bridge(), "tagEvent", "(Ljava/lang/String;Ljava/util/Map;)V", event, attributes);
}

}  // namespace

VqLocalytics* VqLocalytics::shared() {
    static VqLocalytics* instance = new VqLocalytics();
    return instance;
}

void VqLocalytics::screenFlow(const std::string& screen) {
    callStaticVoid(bridge(), "screenFlow", "(Ljava/lang/String;)V", screen);
}

void VqLocalytics::tagEvent(const std::string& event) {
    callStaticVoid(bridge(), "tagEvent", "(Ljava/lang/String;)V", event);
}

void VqLocalytics::tagEvent(const std::string& event, const std::string& key, const std::string& text) {
    sendEvent(event, {{key, text}});
}

void VqLocalytics::tagEvent(const std::string& event, const std::string& key) { sendEvent(event, {{key, ""}}); }

void VqLocalytics::tagEvent(const std::string& event, const std::string& key, int value) {
    sendEvent(event, {{key, std::to_string(value)}});
}

void VqLocalytics::tagEvent(const std::string& event, const std::map<std::string, std::string>& attributes) {
    sendEvent(event, attributes);
}

// Flattens the dictionary into the string map the bridge takes.
void VqLocalytics::tagEvent(const std::string& event, const engine::Dictionary* attributes) {
    JniStringMap map;
    if (attributes) {
        for (const auto& element : *attributes) {
            // The cast gives null for another type, so an entry that is neither String nor Integer
            // leaves no key in the map.
            if (auto* s = dynamic_cast<const engine::String*>(element.object)) {
                map[element.key] = s->getString();
            } else if (auto* i = dynamic_cast<const engine::Integer*>(element.object)) {
                map[element.key] = std::to_string(i->getValue());
            }
        }
    }
    sendEvent(event, map);
}

void VqLocalytics::setDimension(const std::string& value, int index) {
    callStaticVoid(bridge(), "setDimension", "(Ljava/lang/String;I)V", value, index);
}

void VqLocalytics::rmDimension(int index) { callStaticVoid(bridge(), "rmDimension", "(I)V", index); }

void VqLocalytics::runTimeEvent() { LocalyticsUpdater::shared()->_runTimeEvent(); }

// Stopping leaves the count alone, so a second call without a new start returns the same text.
std::string VqLocalytics::endTimeEvent() {
    LocalyticsUpdater* updater = LocalyticsUpdater::shared();
    updater->_endTimeEvent();
    return std::to_string(updater->_resTime());
}

// Sends the units as an integer beside the key, not as an attribute map. A run too short for one
// unit sends nothing, but the timer is stopped all the same.
void VqLocalytics::NonendTimeEvent(const std::string& event, const std::string& key) {
    LocalyticsUpdater* updater = LocalyticsUpdater::shared();
    updater->_endTimeEvent();
    const int units = updater->_resTime();
    if (units > 0)
        callStaticVoid(bridge(), "tagEvent", "(Ljava/lang/String;Ljava/lang/String;I)V", event, key, units);
}

void VqLocalytics::splashScreenStarted() { tagEvent("Splash screen started"); }

void VqLocalytics::incrementValue(const std::string&, Localytics_Scope) {}

void VqLocalytics::setValues(const std::string&, const std::vector<std::string>&) {}

namespace localyticsjni {

// These pass key and text as separate strings, where the class methods above build a map.
void tagEvent(const std::string& event, const std::string& key) {
    callStaticVoid(bridge(), "tagEvent", "(Ljava/lang/String;Ljava/lang/String;)V", event, key);
}

void tagEvent(const std::string& event, const std::string& key, const std::string& text) {
    callStaticVoid(bridge(), "tagEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", event, key, text);
}

// Calls the bridge's own timer method; LocalyticsUpdater is neither started nor read here.
void runTimeEvent() { callStaticVoid(bridge(), "runTimeEvent", "()V"); }

void endTimeEvent() { callStaticVoid(bridge(), "endTimeEvent", "()V"); }

}  // namespace localyticsjni

}  // namespace vq

// ---- LocalyticsUpdater ---------------------------------------------------------------------------

LocalyticsUpdater* LocalyticsUpdater::shared() {
    static LocalyticsUpdater* instance = new LocalyticsUpdater();
    return instance;
}

// At most one unit is counted per call, and the comparison is strict. With steps of 0.5 the sum
// 10.0 does not count yet, 10.5 does, so 25 seconds give 2 units. A single step of 35 also gives
// 1.
void LocalyticsUpdater::update(float seconds) {
    _total += seconds;
    if (_total > 10.0f) {
        ++_units;
        _total = 0;
    }
}

// Ending first drops a registration left from an earlier start, so the updater is never scheduled
// twice. Without a scheduler the counters are zero and the timer stays stopped.
void LocalyticsUpdater::_runTimeEvent() {
    _endTimeEvent();
    _units = 0;
    _total = 0;
    engine::Scheduler* scheduler = engine::SceneRunner::getInstance()->getScheduler();
    if (!scheduler) return;
    scheduler->retain();
    _scheduler = scheduler;
    scheduler->scheduleUpdate(this, 0, false);
}

// Does nothing when the timer is not running, so repeated stops do not release the scheduler
// twice.
void LocalyticsUpdater::_endTimeEvent() {
    if (!_scheduler) return;
    // The scheduler it was put on, even after a main-scheduler swap.
    _scheduler->unscheduleUpdate(this);
    // Balances the retain made at the start. It comes after unscheduling because it may drop the
    // last reference.
    _scheduler->release();
    _scheduler = nullptr;
}

// ---- FlurryAnalytics -------------------------------------------------------------------------------

void FlurryAnalytics::logEvent(const std::string& event, const std::string& key, const std::string& text, bool timed) {
    engine::Dictionary* dict = engine::Dictionary::create();
    dict->setObject(engine::String::create(text), key);
    // Both dictionary forms have empty bodies in the header, so the event ends there.
    if (timed) logEvent(event, dict, true);
    else logEvent(event, dict);
}

void FlurryAnalytics::endTimedEvent(const std::string& event, const std::string& key, const std::string& text) {
    engine::Dictionary* dict = engine::Dictionary::create();
    dict->setObject(engine::String::create(text), key);
    endTimedEvent(event, dict);
}

void FlurryAnalytics::debugPrintParameters(const engine::Dictionary* parameters) {
    if (!parameters) {
        engine::logPrint(engine::LOG_DEBUG, "engine", "Flurry::debugPrintParameters: NULL");
        return;
    }
    for (const auto& element : *parameters) {
        // Declared inside the loop so that a value of another type prints as empty text, not as
        // the previous entry's.
        std::string text;
        if (auto* s = dynamic_cast<const engine::String*>(element.object)) text = s->getString();
        else if (auto* i = dynamic_cast<const engine::Integer*>(element.object)) text = std::to_string(i->getValue());
        engine::logPrint(engine::LOG_DEBUG, "engine", "Flurry::debugPrintParameters: \"%s\" -> \"%s\"",
                         element.key.c_str(), text.c_str());
    }
}
