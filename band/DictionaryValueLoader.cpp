/*
 * Keeps named lists of retained dictionaries and answers a key lookup by walking one list until a
 * dictionary returns a value. The typed getters go through getCCString and that through
 * getCCObject, so an unknown sequence, an absent key and a value of another type all end in the
 * caller's default. Each stored pointer carries one retain taken in addSequence, which is given
 * back when its list is replaced or removed, or when the loader is destroyed.
 */
#include "band/DictionaryValueLoader.h"

#include "engine/LegacyObjects.h"

namespace {

// Gives back one retain per entry, then empties the list so that no released pointer can be
// reached through it again.
void releaseAllOf(std::vector<engine::Dictionary*>& list) {
    for (engine::Dictionary* d : list) d->release();
    list.clear();
}

}  // namespace

DictionaryValueLoader* DictionaryValueLoader::shared() {
    // Never destroyed: values handed out stay valid up to the process's end.
    static DictionaryValueLoader* instance = new DictionaryValueLoader();
    return instance;
}

DictionaryValueLoader::~DictionaryValueLoader() { removeAllSequences(); }

void DictionaryValueLoader::addSequence(const std::string& name, const std::vector<engine::Dictionary*>& dictionaries,
                                        bool replace) {
    auto it = _sequences.find(name);
    if (it != _sequences.end() && !replace) return;
    // Retain the new list before releasing the old one: both may share dictionaries.
    std::vector<engine::Dictionary*> list;
    for (engine::Dictionary* d : dictionaries) {
        if (!d) continue;
        // A dictionary listed twice is retained and stored twice, which keeps the one release per
        // entry balanced.
        d->retain();
        list.push_back(d);
    }
    if (it != _sequences.end()) {
        releaseAllOf(it->second);
        it->second = std::move(list);
    } else {
        _sequences.emplace(name, std::move(list));
    }
}

void DictionaryValueLoader::removeSequence(const std::string& name) {
    auto it = _sequences.find(name);
    if (it == _sequences.end()) return;
    // The list holds raw pointers, so erasing the entry alone would leave the retains behind.
    releaseAllOf(it->second);
    _sequences.erase(it);
}

void DictionaryValueLoader::removeAllSequences() {
    for (auto& entry : _sequences) releaseAllOf(entry.second);
    _sequences.clear();
}

engine::Ref* DictionaryValueLoader::getCCObject(const std::string& sequence, const std::string& key) const {
    auto it = _sequences.find(sequence);
    if (it == _sequences.end()) return nullptr;
    for (engine::Dictionary* d : it->second) {
        // The first hit ends the search whatever its type: a non-string value here hides a string
        // under the same key further down the list.
        if (engine::Ref* value = d->objectForKey(key)) return value;
    }
    return nullptr;
}

engine::String* DictionaryValueLoader::getCCString(const std::string& sequence, const std::string& key) const {
    return dynamic_cast<engine::String*>(getCCObject(sequence, key));
}

bool DictionaryValueLoader::getBool(const std::string& sequence, const std::string& key, bool def) const {
    const engine::String* s = getCCString(sequence, key);
    // The default stands in only for an absent string; a stored string that reads as false is
    // returned as false.
    return s ? s->boolValue() : def;
}

int DictionaryValueLoader::getInt(const std::string& sequence, const std::string& key, int def) const {
    const engine::String* s = getCCString(sequence, key);
    return s ? s->intValue() : def;
}

float DictionaryValueLoader::getFloat(const std::string& sequence, const std::string& key, float def) const {
    const engine::String* s = getCCString(sequence, key);
    return s ? s->floatValue() : def;
}

std::string DictionaryValueLoader::getString(const std::string& sequence, const std::string& key,
                                             const std::string& def) const {
    const engine::String* s = getCCString(sequence, key);
    return s ? s->getString() : def;
}
