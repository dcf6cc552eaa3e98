#pragma once
// The one key-value store that every subsystem and several threads use. Every value is kept as
// text: ints in decimal, bools "1"/"0", floats "%.9g" ("nan", "inf", "-inf"). With `persist` the
// entry lives in the engine's settings store and is flushed at once; otherwise in an in-memory
// map for the run of the process. One reader-writer lock covers every access of this class and
// of `MetaDataStore`, so any thread may call it.

#include <any>
#include <ctime>
#include <map>
#include <shared_mutex>
#include <string>

namespace vq {

class DataStorage {
public:
    // Writes `value` under `key` (persistent: settings store + flush; else the in-memory map).
    static void set(const std::string& key, int value, bool persist);
    static void set(const std::string& key, unsigned value, bool persist);
    static void set(const std::string& key, bool value, bool persist);
    static void set(const std::string& key, float value, bool persist);
    static void set(const std::string& key, const std::string& value, bool persist);
    static void set(const std::string& key, const char* value, bool persist);

    // The stored value converted to the type of `def`, or `def` when the key holds nothing (an
    // explicitly stored "" is a value). A stored text that does not convert throws
    // std::invalid_argument (std::out_of_range when out of the type's range).
    static int get(const std::string& key, bool persist, int def);
    static unsigned get(const std::string& key, bool persist, unsigned def);
    static bool get(const std::string& key, bool persist, bool def);
    static float get(const std::string& key, bool persist, float def);
    static std::string get(const std::string& key, bool persist, const std::string& def);
    static std::string get(const std::string& key, bool persist, const char* def);

    // The engine's writable folder (with its trailing separator), cached in memory under
    // "__writablePath" on first call.
    static std::string getWritablePath();

    // The text forms of the store (also used to write the settings store's defaults).
    static std::string toText(int value);
    static std::string toText(unsigned value);
    static std::string toText(bool value);
    static std::string toText(float value);
    // Strict conversions: the whole text must be the number (leading/trailing blanks refused).
    static int toInt(const std::string& text);
    static unsigned toUnsigned(const std::string& text);
    // "1"/"0" (also "true"/"false", as the settings store renders its own bools).
    static bool toBool(const std::string& text);
    static float toFloat(const std::string& text);

    // Drops every in-memory entry, as a new process would start (tests).
    static void resetMemory();

private:
    friend class MetaDataStore;
    static std::string readText(const std::string& key, bool persist, const std::string& defText, bool* found);
    static void writeText(const std::string& key, const std::string& text, bool persist);

    static std::map<std::string, std::string> data;
    static std::shared_mutex mutex;
};

// A handle for one access: {key, persist flag, typed default}. Reading converts with the handle's
// default when it holds the wanted type, the type's zero when the handle has none; a default of
// another type throws std::bad_any_cast before any access. Assigning writes with the flag.
class DataResult {
public:
    DataResult(std::string key, bool persist, std::string def);
    DataResult(std::string key, bool persist, const char* def);
    DataResult(std::string key, bool persist, int def);
    explicit DataResult(std::string key, bool persist = true);

    operator int() const;
    operator bool() const;
    operator float() const;
    std::string getString() const;

    DataResult& operator=(int value);
    DataResult& operator=(bool value);
    DataResult& operator=(const std::string& value);
    DataResult& operator=(const char* value);

    const std::string& key() const { return _key; }
    bool persist() const { return _persist; }

private:
    template <typename T>
    T defaultAs() const;

    std::string _key;
    bool _persist;
    std::any _default;
};

// The times of the first and of the current launch, in whole seconds since 1970, in the settings
// store ("firstSessionTimestamp", "currentSessionTimestamp", "isFirstLaunch").
class MetaDataStore {
public:
    // Once at start-up: records this launch (and the first one when none is recorded) and flushes.
    static void init();
    // As `init` with a given time (tests).
    static void initAt(std::time_t now);
    // 0 when absent.
    static long long getCurrentSessionTimestamp();
    static long long getFirstSessionTimestamp();
};

}  // namespace vq
