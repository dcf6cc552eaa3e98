/*
 * Loads a dictionary of texts into a map at the first lookup and answers later ones from memory.
 * The map sits in one static cache shared by all callers, which reload empties.
 */
#include "share/ShareSettings.h"

#include <map>

#include "engine/LegacyObjects.h"
#include "engine/Log.h"

namespace vq {

namespace {

struct Cache {
    bool loaded = false;
    std::map<std::string, std::string> values;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

}  // namespace

std::string ShareSettings::get(const std::string& key) {
    Cache& c = cache();
    if (!c.loaded) {
        // Set before reading, so a missing file is tried and logged once, not at each lookup.
        c.loaded = true;
        c.values.clear();
        if (engine::Dictionary* dict = engine::Dictionary::createWithContentsOfFile(kFile)) {
            for (const auto& element : *dict) {
                // Entries that are not texts are left out; looking them up gives "".
                if (auto* text = dynamic_cast<const engine::String*>(element.object))
                    c.values[element.key] = text->getString();
            }
        } else {
            engine::logPrint(engine::LOG_WARN, "ShareSettings", "%s missing: sharing has no site settings", kFile);
        }
    }
    auto it = c.values.find(key);
    return it == c.values.end() ? std::string() : it->second;
}

void ShareSettings::reload() { cache() = Cache(); }

}  // namespace vq
