#pragma once
// The key-value settings store, persisted as an XML property list dictionary in
// <writable folder>/settings.plist. Every call is safe from any thread: one mutex guards the table,
// and flushes are serialised and write a snapshot taken under that lock.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

#include "engine/Value.h"

namespace engine {

class Settings {
  public:
    // The process's store, bound to <writable folder>/settings.plist of the file utilities. When the
    // writable folder has changed since the last call (host set-up, a fresh folder per test), the
    // store rebinds to the new file: the unflushed table of the old file is dropped and the new file
    // is read.
    static Settings* getInstance();

    // A store of its own reading `filePath` (a missing file gives an empty table). A file that does
    // not parse is renamed to `filePath` + ".bad", logged, and the store starts empty.
    explicit Settings(const std::string& filePath);
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
    // Does not flush.
    ~Settings();

    // Typed reads: the stored value converted to the asked type, or `def` when the key is absent or
    // the value does not convert. Cross-type rules:
    // - bool: as int/float/double 1 or 0, as string "true"/"false";
    // - int: as bool non-zero, as float/double its value, as string its decimal text;
    // - float/double: as int truncated toward zero (saturated; NaN gives def), as bool non-zero, as
    //   string the shortest round-trip text (floats with at most 9 significant digits);
    // - string: as bool "true"/"1" (any case) true, "false"/"0"/"" false, another number non-zero,
    //   otherwise def; as int a leading integer (none gives def); as float/double a leading number
    //   (none gives def).
    // An explicitly stored "" reads back as "" (absent and empty differ).
    bool getBoolForKey(const std::string& key, bool def = false) const;
    int getIntegerForKey(const std::string& key, int def = 0) const;
    float getFloatForKey(const std::string& key, float def = 0.0f) const;
    double getDoubleForKey(const std::string& key, double def = 0.0) const;
    std::string getStringForKey(const std::string& key, const std::string& def = std::string()) const;

    // Store the value and its type in memory at once; visible to every later read from any thread.
    // Persisted only by flush().
    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setFloatForKey(const std::string& key, float value);
    void setDoubleForKey(const std::string& key, double value);
    void setStringForKey(const std::string& key, const std::string& value);

    bool hasKey(const std::string& key) const;
    void deleteValueForKey(const std::string& key);

    // Writes the whole table when it changed since the last successful flush: a temporary file,
    // fsync, rename over the old file, fsync of the folder. So a kill at any moment leaves the old
    // or the new file. Returns true when the file holds the table (also when nothing changed);
    // false on failure, logged, with the table kept dirty.
    bool flush();
    // True when the table has changes not yet written.
    bool isDirty() const;

    std::string getFilePath() const;

  private:
    friend struct SettingsAccess;
    void loadLocked();
    void storeLocked(const std::string& key, Value value, bool isFloat);

    std::string _filePath;
    mutable std::mutex _mutex;  // guards the table, the change counters and the file path binding
    std::mutex _flushMutex;     // serialises flushes
    // Values are BOOLEAN, INTEGER, DOUBLE or STRING (other kinds only from a hand-made file).
    ValueMap _table;
    // Keys stored through setFloatForKey: read and written with float precision.
    std::unordered_set<std::string> _floatKeys;
    uint64_t _changes = 0;  // bumped by every change
    uint64_t _flushed = 0;  // value of _changes that the file holds
};

}  // namespace engine
