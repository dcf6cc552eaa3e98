/*
 * Stores values as text under string keys, in a process-wide map or, with persist set, in the
 * engine's Settings. The typed get and set overloads convert to and from text and meet in readText
 * and writeText, which choose the store. One shared mutex covers both stores: reads share it,
 * writes hold it alone. DataResult wraps a key so that converting it reads the store and assigning
 * to it writes. MetaDataStore records launch times directly in Settings under the same mutex.
 */
#include "DataStorage.h"

#include <cerrno>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "engine/Device.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"

namespace vq {

// Holds the entries written without persist. Persisted ones are not mirrored here, so one key can
// have a different value in each store.
std::map<std::string, std::string> DataStorage::data;
std::shared_mutex DataStorage::mutex;

namespace {

const char* const kTag = "DataStorage";

[[noreturn]] void badText(const std::string& text, const char* type) {
    throw std::invalid_argument("DataStorage: \"" + text + "\" is not " + type);
}

bool hasBlankEdge(const std::string& text) {
    // The empty test must come first, as front() and back() need a character. Leading blanks are
    // refused here because the strto functions would skip them and accept " 5".
    return text.empty() || std::isspace(static_cast<unsigned char>(text.front())) ||
           std::isspace(static_cast<unsigned char>(text.back()));
}

}  // namespace

std::string DataStorage::toText(int value) { return std::to_string(value); }
std::string DataStorage::toText(unsigned value) { return std::to_string(value); }
std::string DataStorage::toText(bool value) { return value ? "1" : "0"; }

std::string DataStorage::toText(float value) {
    // Fixed spellings, because printf may write a NaN with a sign or extra text depending on the
    // platform; strtof reads these back.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[32];
    // Nine significant digits are enough to get the same float back: 0.1f becomes "0.100000001".
    // The longest result has about 15 characters and fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%.*g", 9, static_cast<double>(value));
    return buffer;
}

int DataStorage::toInt(const std::string& text) {
    if (hasBlankEdge(text)) badText(text, "an int");
    // strtoll sets errno on failure but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // end stands on the first character not parsed: "12a" stops at the a, and "abc" stops at its
    // start, so both are refused.
    if (*end != '\0') badText(text, "an int");
    // "3000000000" fits a long long but not an int and fails the bounds; text too large even for a
    // long long is caught by ERANGE.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) throw std::out_of_range("DataStorage: \"" + text + "\" out of int range");
    return static_cast<int>(v);
}

unsigned DataStorage::toUnsigned(const std::string& text) {
    // strtoull accepts a minus sign and wraps the value, so "-18446744073709551615" would come
    // back as 1. Reading text[0] is fine because empty text is refused first.
    if (hasBlankEdge(text) || text[0] == '-') badText(text, "an unsigned");
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (*end != '\0') badText(text, "an unsigned");
    if (errno == ERANGE || v > UINT_MAX) throw std::out_of_range("DataStorage: \"" + text + "\" out of unsigned range");
    return static_cast<unsigned>(v);
}

bool DataStorage::toBool(const std::string& text) {
    if (text == "1" || text == "true") return true;
    if (text == "0" || text == "false") return false;
    // badText does not return, which is why no value follows it. Text such as "yes" or "2" ends
    // here.
    badText(text, "a bool");
}

float DataStorage::toFloat(const std::string& text) {
    if (hasBlankEdge(text)) badText(text, "a float");
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (*end != '\0') badText(text, "a float");
    return v;
}

std::string DataStorage::readText(const std::string& key, bool persist, const std::string& defText, bool* found) {
    // Caller holds the lock (shared or exclusive).
    if (persist) {
        // hasKey is asked separately because a default handed back by getStringForKey looks the
        // same as a stored value.
        engine::Settings* settings = engine::Settings::getInstance();
        *found = settings->hasKey(key);
        return settings->getStringForKey(key, defText);
    }
    // find() rather than operator[], which would insert a missing key while the caller may hold
    // just the shared lock.
    auto it = data.find(key);
    *found = it != data.end();
    return *found ? it->second : defText;
}

void DataStorage::writeText(const std::string& key, const std::string& text, bool persist) {
    // Caller holds the lock exclusively.
    if (persist) {
        engine::Settings* settings = engine::Settings::getInstance();
        settings->setStringForKey(key, text);
        // A failed flush is logged and not passed on to the caller.
        if (!settings->flush()) engine::logPrint(engine::LOG_ERROR, kTag, "flush failed after writing \"%s\"", key.c_str());
    } else {
        data[key] = text;
    }
}

// Body of the typed getters. A missing key returns def itself, without a round trip through text;
// toText(def) is there because readText wants a text default. Stored text that does not parse
// throws from Convert instead of falling back to def, and the lock is released on the way out.
#define VQ_DATASTORAGE_GET(Type, Convert)                                                  \
    {                                                                                      \
        std::shared_lock<std::shared_mutex> lock(mutex);                                   \
        bool found = false;                                                                \
        const std::string text = readText(key, persist, toText(def), &found);              \
        if (!found) return def;                                                            \
        return Convert(text);                                                              \
    }

// The store keeps no types: 1 written as an int reads as true, while 1.5 written as a float throws
// when read as an int.
int DataStorage::get(const std::string& key, bool persist, int def) VQ_DATASTORAGE_GET(int, toInt)
unsigned DataStorage::get(const std::string& key, bool persist, unsigned def) VQ_DATASTORAGE_GET(unsigned, toUnsigned)
bool DataStorage::get(const std::string& key, bool persist, bool def) VQ_DATASTORAGE_GET(bool, toBool)
float DataStorage::get(const std::string& key, bool persist, float def) VQ_DATASTORAGE_GET(float, toFloat)
#undef VQ_DATASTORAGE_GET

std::string DataStorage::get(const std::string& key, bool persist, const std::string& def) {
    std::shared_lock<std::shared_mutex> lock(mutex);
    bool found = false;
    return readText(key, persist, def, &found);
}

// Without this overload a string literal would pick the bool version, since pointer to bool is a
// standard conversion and ranks above building a std::string. set() has a const char* overload for
// the same reason.
std::string DataStorage::get(const std::string& key, bool persist, const char* def) {
    return get(key, persist, std::string(def ? def : ""));
}

// These overloads convert first and leave the locking to the std::string version.
void DataStorage::set(const std::string& key, int value, bool persist) { set(key, toText(value), persist); }
void DataStorage::set(const std::string& key, unsigned value, bool persist) { set(key, toText(value), persist); }
void DataStorage::set(const std::string& key, bool value, bool persist) { set(key, toText(value), persist); }
void DataStorage::set(const std::string& key, float value, bool persist) { set(key, toText(value), persist); }
void DataStorage::set(const std::string& key, const char* value, bool persist) {
    set(key, std::string(value ? value : ""), persist);
}

void DataStorage::set(const std::string& key, const std::string& value, bool persist) {
    // std::shared_mutex is not recursive, so writeText relies on this lock and must not take one
    // itself.
    std::unique_lock<std::shared_mutex> lock(mutex);
    writeText(key, value, persist);
}

std::string DataStorage::getWritablePath() {
    {
        // The path is cached in the map under its own key, and an empty entry counts as missing.
        // The shared lock ends with this block because it cannot be upgraded: asking for the
        // exclusive lock while holding it would deadlock. Two threads may both miss and then each
        // store the engine's answer.
        std::shared_lock<std::shared_mutex> lock(mutex);
        auto it = data.find("__writablePath");
        if (it != data.end() && !it->second.empty()) return it->second;
    }
    std::string path = engine::FileUtils::getInstance()->getWritablePath();
    std::unique_lock<std::shared_mutex> lock(mutex);
    data["__writablePath"] = path;
    return path;
}

void DataStorage::resetMemory() {
    // Persisted values stay. The cached writable path goes too, so the next getWritablePath() asks
    // the engine again.
    std::unique_lock<std::shared_mutex> lock(mutex);
    data.clear();
}

// ---- DataResult ---------------------------------------------------------------------------

DataResult::DataResult(std::string key, bool persist, std::string def)
    : _key(std::move(key)), _persist(persist), _default(std::move(def)) {}
// Kept as a std::string because getString() asks for exactly that type, and any_cast would not
// match a const char*.
DataResult::DataResult(std::string key, bool persist, const char* def)
    : _key(std::move(key)), _persist(persist), _default(std::string(def ? def : "")) {}
DataResult::DataResult(std::string key, bool persist, int def)
    : _key(std::move(key)), _persist(persist), _default(def) {}
DataResult::DataResult(std::string key, bool persist) : _key(std::move(key)), _persist(persist) {}

template <typename T>
T DataResult::defaultAs() const {
    // Without a default, T() gives 0, false or empty text. any_cast wants the exact type and runs
    // before the lookup, so a default of int 5 serves operator int, while operator float throws
    // even if the key is stored.
    if (!_default.has_value()) return T();
    return std::any_cast<T>(_default);  // throws std::bad_any_cast for another type
}

DataResult::operator int() const { return DataStorage::get(_key, _persist, defaultAs<int>()); }
DataResult::operator bool() const { return DataStorage::get(_key, _persist, defaultAs<bool>()); }
DataResult::operator float() const { return DataStorage::get(_key, _persist, defaultAs<float>()); }
std::string DataResult::getString() const { return DataStorage::get(_key, _persist, defaultAs<std::string>()); }

// Assignment writes to the store under this key; the object's key and default stay as they were.
DataResult& DataResult::operator=(int value) {
    DataStorage::set(_key, value, _persist);
    return *this;
}
DataResult& DataResult::operator=(bool value) {
    DataStorage::set(_key, value, _persist);
    return *this;
}
DataResult& DataResult::operator=(const std::string& value) {
    DataStorage::set(_key, value, _persist);
    return *this;
}
DataResult& DataResult::operator=(const char* value) {
    DataStorage::set(_key, value, _persist);
    return *this;
}

// ---- MetaDataStore ------------------------------------------------------------------------

void MetaDataStore::init() { initAt(static_cast<std::time_t>(engine::Device::currentTime())); }

void MetaDataStore::initAt(std::time_t now) {
    // Under the store's lock like every other access, and flushed so the record survives a crash.
    std::unique_lock<std::shared_mutex> lock(DataStorage::mutex);
    // Settings is used directly because DataStorage::set would lock the mutex a second time.
    engine::Settings* settings = engine::Settings::getInstance();
    // Read before the flag is cleared below; a missing flag means first launch.
    const bool first = settings->getBoolForKey("isFirstLaunch", true);
    // A value up to 2147483647 is stored as an int. 2147483648 no longer fits and goes in as a
    // double, which holds whole numbers exactly up to 2^53.
    const auto store = [settings](const char* key, long long value) {
        if (value >= INT_MIN && value <= INT_MAX)
            settings->setIntegerForKey(key, static_cast<int>(value));
        else
            settings->setDoubleForKey(key, static_cast<double>(value));
    };
    store("currentSessionTimestamp", static_cast<long long>(now));
    if (first) {
        // Written on the first launch and left alone later, so on that launch both timestamps are
        // equal.
        store("firstSessionTimestamp", static_cast<long long>(now));
        settings->setBoolForKey("isFirstLaunch", false);
    }
    if (!settings->flush()) engine::logPrint(engine::LOG_ERROR, kTag, "launch times: flush failed");
    engine::logPrint(engine::LOG_DEBUG, kTag, "launch recorded at %lld%s", static_cast<long long>(now),
                     first ? " (first launch)" : "");
}

long long MetaDataStore::getCurrentSessionTimestamp() {
    std::shared_lock<std::shared_mutex> lock(DataStorage::mutex);
    // Asked for as a double because initAt may have stored either form, and a double holds each
    // int exactly. 0 means that no launch was recorded.
    return static_cast<long long>(engine::Settings::getInstance()->getDoubleForKey("currentSessionTimestamp", 0));
}

long long MetaDataStore::getFirstSessionTimestamp() {
    std::shared_lock<std::shared_mutex> lock(DataStorage::mutex);
    return static_cast<long long>(engine::Settings::getInstance()->getDoubleForKey("firstSessionTimestamp", 0));
}

}  // namespace vq
