#pragma once
// Named sequences of dictionaries with first-hit lookup: a lookup asks the dictionaries in list
// order and the first that has the key wins, so a level's own data overrides shared defaults
// placed after it. Sequences are kept for the whole run. Main thread only.

#include <map>
#include <string>
#include <vector>

namespace engine {
class Dictionary;
class Ref;
class String;
}  // namespace engine

class DictionaryValueLoader {
public:
    // The process's loader, made on first use and kept until the process ends.
    static DictionaryValueLoader* shared();

    DictionaryValueLoader() = default;
    // Releases every sequence's dictionaries.
    ~DictionaryValueLoader();
    DictionaryValueLoader(const DictionaryValueLoader&) = delete;
    DictionaryValueLoader& operator=(const DictionaryValueLoader&) = delete;

    // Stores `dictionaries` (retained, in order; null entries are skipped) under `name`. When the
    // name exists, nothing changes unless `replace` is set: the first registration then stays.
    void addSequence(const std::string& name, const std::vector<engine::Dictionary*>& dictionaries, bool replace);
    // Release and forget.
    void removeSequence(const std::string& name);
    void removeAllSequences();
    bool containsSequence(const std::string& name) const { return _sequences.count(name) != 0; }

    // The value of `key` in the first dictionary of the sequence that holds it; null when the
    // sequence does not exist or no dictionary holds the key. Owned by the dictionary.
    engine::Ref* getCCObject(const std::string& sequence, const std::string& key) const;
    // That value when it is a string value, else null.
    engine::String* getCCString(const std::string& sequence, const std::string& key) const;

    // Readings of the string value (property-list numbers and bools arrive as string values); the
    // default when there is no string value.
    bool getBool(const std::string& sequence, const std::string& key, bool def) const;
    int getInt(const std::string& sequence, const std::string& key, int def) const;
    float getFloat(const std::string& sequence, const std::string& key, float def) const;
    std::string getString(const std::string& sequence, const std::string& key, const std::string& def) const;

private:
    std::map<std::string, std::vector<engine::Dictionary*>> _sequences;  // dictionaries retained
};
