/*
 * Keeps key-value settings in memory, loads them from a property list file and writes them back
 * when `flush` is called. Setters go through `storeLocked`, which counts real changes; comparing
 * that count with the last flushed one tells whether there is anything to write. Keys stored as
 * float are remembered, so that reads and the written file treat them with float precision.
 * `_mutex` guards the table and `_flushMutex` covers a whole write; where both are needed the
 * flush lock is taken first, since mixed orders could deadlock.
 */
#include "engine/Settings.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/PropertyList.h"

namespace engine {

namespace {

const char* const kTag = "engine";

// `word` must be in lower case, since only `s` is folded, and only its ASCII letters. Both have to
// end together: "tru" and "truex" do not equal "true".
bool lowerEquals(const std::string& s, const char* word) {
    size_t i = 0;
    for (; i < s.size() && word[i]; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return i == s.size() && word[i] == '\0';
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Reads a whole small file; false when it does not exist.
bool readWhole(const std::string& path, std::string& out, bool& exists) {
    out.clear();
    exists = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Lets the caller tell a file that is not there from one that cannot be opened.
        exists = errno != ENOENT;
        return false;
    }
    exists = true;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the read before it delivered data, so it is tried again.
            if (errno == EINTR) continue;
            close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// Converts a stored value for the typed reads. False when it does not convert.
bool toBool(const Value& v, bool& out) {
    switch (v.getType()) {
        case Value::Type::BOOLEAN:
        case Value::Type::INTEGER:
        case Value::Type::DOUBLE:
            out = v.asBool();
            return true;
        case Value::Type::STRING: {
            const std::string& s = v.asString();
            if (lowerEquals(s, "true") || s == "1") return out = true, true;
            if (lowerEquals(s, "false") || s == "0" || s.empty()) return out = false, true;
            // Another number: non-zero. The whole text (white space aside) must be the number.
            std::string t = trimmed(s);
            double d = 0;
            size_t consumed = 0;
            // " 2.5 " is trimmed to three characters, all consumed, and gives true; "2 apples"
            // leaves text over and is refused.
            if (valuetext::leadingDouble(t, d, &consumed) && consumed == t.size())
                return out = d != 0.0, true;
            return false;
        }
        default:
            return false;
    }
}

bool toInt(const Value& v, int& out) {
    switch (v.getType()) {
        case Value::Type::BOOLEAN:
        case Value::Type::INTEGER:
            out = v.asInt();
            return true;
        case Value::Type::DOUBLE:
            // NaN has no integer counterpart, so the caller falls back to its default.
            if (std::isnan(v.asDouble())) return false;
            out = v.asInt();
            return true;
        case Value::Type::STRING: {
            int64_t i = 0;
            if (!valuetext::leadingInt64(v.asString(), i)) return false;
            // Goes through Value so that text narrows to int by the same conversion as a stored
            // number.
            out = Value(static_cast<long long>(i)).asInt();
            return true;
        }
        default:
            return false;
    }
}

bool toDouble(const Value& v, double& out) {
    switch (v.getType()) {
        case Value::Type::BOOLEAN:
        case Value::Type::INTEGER:
        case Value::Type::DOUBLE:
            out = v.asDouble();
            return true;
        case Value::Type::STRING:
            // No consumed count is asked for, so text after the number is not checked here, unlike
            // in `toBool`.
            return valuetext::leadingDouble(v.asString(), out);
        default:
            return false;
    }
}

// Removes temporary files that a write killed half-way left beside `path` ("<name>.tmp.XXXXXX").
void removeStaleTemporaries(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // For "/data/settings.plist" the folder is "/data/" and the prefix "settings.plist.tmp.", so
    // neither the file itself nor its ".bad" copy matches.
    std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp.";
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) {
            std::string stale = (slash == std::string::npos ? std::string() : folder) + e->d_name;
            unlink(stale.c_str());
        }
    }
    closedir(d);
}

}  // namespace

// ------------------------------------------------------------------------------------------------

Settings* Settings::getInstance() {
    // Never destroyed: worker threads may still call it while the process exits.
    static Settings* instance = nullptr;
    static std::mutex instanceMutex;
    // Asked for on each call, because the writable folder can change while the program runs.
    std::string path = FileUtils::getInstance()->getWritablePath() + "settings.plist";
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!instance) {
        instance = new Settings(path);
        return instance;
    }
    bool moved;
    {
        // A short look under the table lock alone, so that ordinary calls do not wait for a flush
        // that is busy writing.
        std::lock_guard<std::mutex> tableLock(instance->_mutex);
        moved = instance->_filePath != path;
    }
    if (moved) {
        // The flush lock first, so that a flush in progress finishes with the old file.
        std::lock_guard<std::mutex> flushLock(instance->_flushMutex);
        std::lock_guard<std::mutex> tableLock(instance->_mutex);
        if (instance->_filePath != path) {
            if (instance->_changes != instance->_flushed) {
                logPrint(LOG_DEBUG, kTag,
                         "settings: writable folder changed; unflushed changes of \"%s\" dropped",
                         instance->_filePath.c_str());
            }
            instance->_filePath = path;
            // Replaces the table and resets both counters, so nothing from the old folder carries
            // over into the new file.
            instance->loadLocked();
        }
    }
    return instance;
}

Settings::Settings(const std::string& filePath) : _filePath(filePath) {
    std::lock_guard<std::mutex> lock(_mutex);
    loadLocked();
}

Settings::~Settings() = default;

std::string Settings::getFilePath() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _filePath;
}

// The caller holds `_mutex`. Each failure path leaves the table empty, so reads then give their
// defaults.
void Settings::loadLocked() {
    _table.clear();
    _floatKeys.clear();
    // Equal counters mean clean, so loading alone gives `flush` nothing to do.
    _changes = _flushed = 0;
    removeStaleTemporaries(_filePath);

    std::string text;
    bool exists = false;
    if (!readWhole(_filePath, text, exists)) {
        // A missing file is passed over silently, as there is none before the first flush.
        if (exists)
            logPrint(LOG_ERROR, kTag, "settings: cannot read \"%s\": %s", _filePath.c_str(),
                     std::strerror(errno));
        return;
    }
    Value root;
    std::string error;
    bool ok = plist::parse(text.data(), text.size(), root, &error);
    // Well-formed text with, say, an array at its root cannot serve as a key table, so it is
    // handled like damage.
    if (ok && root.getType() != Value::Type::MAP) {
        ok = false;
        error = "the root is not a dict";
    }
    if (!ok) {
        // Keep the damaged file for inspection rather than deleting it.
        std::string bad = _filePath + ".bad";
        // Renaming replaces a ".bad" file from an earlier load, so only the latest damaged one is
        // kept.
        if (rename(_filePath.c_str(), bad.c_str()) == 0) {
            logPrint(LOG_ERROR, kTag,
                     "settings: \"%s\" is damaged (%s); moved to \"%s\", starting from defaults",
                     _filePath.c_str(), error.c_str(), bad.c_str());
        } else {
            logPrint(
                LOG_ERROR, kTag,
                "settings: \"%s\" is damaged (%s) and cannot be moved aside (%s); starting from defaults",
                _filePath.c_str(), error.c_str(), std::strerror(errno));
        }
        return;
    }
    _table = std::move(root.asValueMap());
}

// The caller holds `_mutex`. Storing what is already there does not count as a change and so
// causes no write.
void Settings::storeLocked(const std::string& key, Value value, bool isFloat) {
    auto it = _table.find(key);
    bool wasFloat = _floatKeys.count(key) != 0;
    // The float mark is compared too: 0.5 stored as float and then as double has an equal value,
    // but reads and flushes go by the mark.
    if (it != _table.end() && it->second == value && wasFloat == isFloat) return;
    _table.set(key, std::move(value));
    if (isFloat) {
        _floatKeys.insert(key);
    } else if (wasFloat) {
        // A mark left behind would cut the new value to float precision on read and flush.
        _floatKeys.erase(key);
    }
    ++_changes;
}

// --- reads ------------------------------------------------------------------------------------------

bool Settings::getBoolForKey(const std::string& key, bool def) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _table.find(key);
    bool out = def;
    // A stored value that does not convert is treated like a missing key.
    if (it != _table.end() && toBool(it->second, out)) return out;
    return def;
}

int Settings::getIntegerForKey(const std::string& key, int def) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _table.find(key);
    int out = def;
    if (it != _table.end() && toInt(it->second, out)) return out;
    return def;
}

float Settings::getFloatForKey(const std::string& key, float def) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _table.find(key);
    double out = 0;
    if (it != _table.end() && toDouble(it->second, out)) return static_cast<float>(out);
    return def;
}

double Settings::getDoubleForKey(const std::string& key, double def) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _table.find(key);
    if (it == _table.end()) return def;
    // A float widened to double keeps its rounding error: 0.1f becomes about 0.1000000015, not
    // 0.1. Going through text gives the same result before and after a restart.
    if (_floatKeys.count(key)) {
        // As after a restart: the double that the float's written text reads as.
        float f = static_cast<float>(it->second.asDouble());
        double d = f;
        // Infinity and NaN skip the text and are returned as they are.
        if (std::isfinite(f)) valuetext::leadingDouble(valuetext::fromFloat(f), d);
        return d;
    }
    double out = 0;
    if (toDouble(it->second, out)) return out;
    return def;
}

std::string Settings::getStringForKey(const std::string& key, const std::string& def) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _table.find(key);
    if (it == _table.end()) return def;
    const Value& v = it->second;
    switch (v.getType()) {
        case Value::Type::STRING:
        case Value::Type::BOOLEAN:
        case Value::Type::INTEGER:
            return v.asString();
        case Value::Type::DOUBLE:
            // Formatted as a float, so the extra digits of the widened double do not show.
            if (_floatKeys.count(key)) return valuetext::fromFloat(static_cast<float>(v.asDouble()));
            return v.asString();
        default:
            // The remaining types, such as a map, have no text form here.
            return def;
    }
}

// --- writes -----------------------------------------------------------------------------------------

void Settings::setBoolForKey(const std::string& key, bool value) {
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, Value(value), false);
}

void Settings::setIntegerForKey(const std::string& key, int value) {
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, Value(value), false);
}

void Settings::setFloatForKey(const std::string& key, float value) {
    std::lock_guard<std::mutex> lock(_mutex);
    // The mark records that only float precision is meant, so that later reads and flushes can
    // honour it.
    storeLocked(key, Value(value), true);
}

void Settings::setDoubleForKey(const std::string& key, double value) {
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, Value(value), false);
}

void Settings::setStringForKey(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(_mutex);
    storeLocked(key, Value(value), false);
}

bool Settings::hasKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    // Says nothing about the type: a typed read of a present key can still give its default.
    return _table.count(key) != 0;
}

void Settings::deleteValueForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    // Deleting an unknown key is not a change. The mark goes with the value, so `_floatKeys` names
    // no key that the table lacks.
    if (_table.erase(key)) {
        _floatKeys.erase(key);
        ++_changes;
    }
}

bool Settings::isDirty() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _changes != _flushed;
}

// --- flush ------------------------------------------------------------------------------------------

bool Settings::flush() {
    // Held through the whole write, so two flushes cannot overlap and leave the older snapshot on
    // disk.
    std::lock_guard<std::mutex> flushLock(_flushMutex);
    ValueMap snapshot;
    std::string path;
    uint64_t changes;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_changes == _flushed) return true;
        changes = _changes;
        path = _filePath;
        // Copied so that `_mutex` is free during the disk write and other threads can go on
        // reading and storing.
        snapshot = _table;
        // Floats are written with float precision, so that they read back as the same float.
        for (const std::string& key : _floatKeys) {
            auto it = snapshot.find(key);
            if (it == snapshot.end()) continue;
            double d = 0;
            float f = static_cast<float>(it->second.asDouble());
            if (std::isfinite(f) && valuetext::leadingDouble(valuetext::fromFloat(f), d))
                it->second = Value(d);
        }
    }
    std::string xml, error;
    // The file is touched only if the table could be turned into XML; `error` serves whichever
    // step fails.
    bool ok = plist::write(Value(std::move(snapshot)), xml, &error) &&
              FileUtils::writeFileAtomic(path, xml.data(), xml.size(), &error);
    if (!ok) {
        logPrint(LOG_ERROR, kTag, "settings: cannot write \"%s\": %s", path.c_str(), error.c_str());
        // `_flushed` is left alone, so the settings stay dirty and a later flush tries again.
        return false;
    }
    // If the snapshot was taken at change 5 and a sixth came during the write, `_flushed` becomes
    // 5 and the next flush writes again.
    std::lock_guard<std::mutex> lock(_mutex);
    // Changes made during the write stay dirty; a rebind during the write cannot happen (it takes
    // the flush lock).
    _flushed = changes;
    return true;
}

}  // namespace engine
