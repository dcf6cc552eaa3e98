/*
 * Loads property lists on a miss and holds one retain on each, given back on reload, release or
 * purge. A null value marks a known path whose dictionary was released; lookups treat it as a
 * miss.
 */
#include "band/PListCache.h"

#include "engine/LegacyObjects.h"

PListCache* PListCache::shared() {
    // Never destroyed: the dictionaries stay valid for callers up to the process's end.
    static PListCache* instance = new PListCache();
    return instance;
}

PListCache::~PListCache() { purge(); }

engine::Dictionary* PListCache::getDictionary(const std::string& path, bool reload) {
    auto it = _cache.find(path);
    if (it != _cache.end() && it->second) {
        if (!reload) return it->second;
        it->second->release();
        it->second = nullptr;
    }
    engine::Dictionary* dict = engine::Dictionary::createWithContentsOfFile(path);
    if (!dict) {
        // A failed reload does not fall back to the old dictionary, which is already released.
        if (it != _cache.end()) _cache.erase(it);
        return nullptr;
    }
    dict->retain();
    _cache[path] = dict;
    return dict;
}

void PListCache::releaseAll() {
    for (auto& entry : _cache) {
        if (entry.second) entry.second->release();
        // Nulled so that a later purge does not release it twice.
        entry.second = nullptr;
    }
}

void PListCache::purge() {
    releaseAll();
    _cache.clear();
}
