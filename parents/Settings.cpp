#include "parents/Settings.h"

#include "engine/Log.h"

namespace vq {

int Settings::_shown = 0;

Settings* Settings::create() {
    auto* settings = new Settings();
    settings->autorelease();
    return settings;
}

void Settings::show() {
    ++_shown;
    engine::logPrint(engine::LOG_INFO, "Settings", "settings dialog not available");
}

}  // namespace vq
