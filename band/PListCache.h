#pragma once
// Property-list dictionaries cached by file path for the whole run, so a level file read once is
// served from memory on every later entry to that level. Main thread only.

#include <map>
#include <string>

namespace engine {
class Dictionary;
}

class PListCache {
public:
    // The process's cache, made on first use and kept until the process ends.
    static PListCache* shared();

    PListCache() = default;
    // Releases every cached dictionary.
    ~PListCache();
    PListCache(const PListCache&) = delete;
    PListCache& operator=(const PListCache&) = delete;

    // The dictionary of the property-list file `path` (through the file utilities' search), read
    // once and then served from the cache; `reload` reads the file again. Null when the file
    // cannot be read as a dictionary; the path's earlier entry is then forgotten. The cache owns
    // the dictionary (the caller retains it to keep it past a reload or `releaseAll`).
    engine::Dictionary* getDictionary(const std::string& path, bool reload);

    // Releases every cached dictionary; the paths stay known and are read again on next use.
    void releaseAll();
    // `releaseAll` and forgets every path.
    void purge();

    // True when `path` has an entry (released or not).
    bool contains(const std::string& path) const { return _cache.count(path) != 0; }
    size_t size() const { return _cache.size(); }

private:
    std::map<std::string, engine::Dictionary*> _cache;  // values retained, or null once released
};
