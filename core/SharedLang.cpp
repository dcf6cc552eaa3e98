// The language members of vq::Shared: the start language, switching languages, the list of
// languages in the info file.
#include <array>
#include <exception>

#include "DataStorage.h"
#include "Debugger.h"
#include "Shared.h"
#include "Translator.h"
#include "core/platform/NativeManager.h"
#include "core/platform/VqLocalytics.h"
#include "core/sound/SoundsController.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"

namespace vq {

namespace {
const char* const kTag = "lang";
// The debug rotation: each launch takes the next code.
const std::array<const char*, 8> kRotation = {"en", "es_MX", "es", "ru", "zh", "fr", "de", "cs"};
}  // namespace

void Shared::initLang() {
    addLangPath("vqlang");
    addLangPath("lang");

    const std::string fallback = "en";
    std::string device;
    const std::vector<std::string> codes = NativeManager::shared()->getListOfLanguageCodes();
    if (!codes.empty()) device = codes.front();

    if (Debugger::flag9) {
        int i = 0;
        try {
            i = DataStorage::get("testLanguageIndex", true, 0);
        } catch (const std::exception&) {
            i = 0;  // a stored text that is not a number restarts the rotation
        }
        if (i < 0 || i >= static_cast<int>(kRotation.size())) i = 0;
        if (!setLang_(kRotation[i])) setLang_(fallback);
        int next = i + 1;
        if (next >= static_cast<int>(kRotation.size())) next = 0;
        DataStorage::set("testLanguageIndex", next, true);
    } else {
        DataStorage::set("testLanguageIndex", 0, true);
        if (Debugger::languageOnOff) {
            if (!setLang_(Debugger::languageText)) setLang_(fallback);
        } else {
            const std::string chosen = engine::Settings::getInstance()->getStringForKey("set-0", "");
            bool ok = !chosen.empty() && setLang_(chosen);
            if (!ok && !device.empty()) ok = setLang_(device);
            if (!ok && device.size() > 2) ok = setLang_(device.substr(0, 2));
            if (!ok) ok = setLang_(fallback);
            if (!ok)
                engine::logPrint(engine::LOG_ERROR, kTag, "no language could be loaded, not even \"en\"");
        }
    }
    initSearchPaths(langString);
}

bool Shared::setLang_(const std::string& lang) {
    // The search paths follow the language, so they are switched before the load and put back when
    // it fails: a failed switch keeps the previous language in every respect.
    const std::string previous = langString;
    const bool previousRtl = rtlActive;
    setLangString(lang);
    const bool ok = tr.setLanguage(lang);
    if (ok) {
        VqLocalytics::setDimension(lang, 7);
    } else {
        langString = previous;
        rtlActive = previousRtl;
        initSearchPaths(previous);
    }
    return ok;
}

void Shared::setLangString(const std::string& lang) {
    rtlActive = rtlAllowed && (lang == "ar" || lang == "he");
    langString = lang;
    initSearchPaths(lang);
    SoundsController* sounds = SoundsController::shared();
    sounds->uncacheAllExcept(sounds->getMusicId());
}

void Shared::addLangPath(const std::string& path) {
    tr.addSearchPath(path);
}

std::vector<std::string> Shared::getAllLanguages() {
    std::vector<std::string> codes;
    engine::ValueMap info = engine::FileUtils::getInstance()->getValueMapFromFile("TovoInfo.plist");
    auto it = info.find("languages");
    if (it != info.end() && it->second.getType() == engine::Value::Type::VECTOR) {
        for (const auto& v : it->second.asValueVector()) codes.push_back(v.asString());
    }
    return codes;
}

}  // namespace vq
