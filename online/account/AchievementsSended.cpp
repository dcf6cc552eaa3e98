/*
 * Keeps achievement entries in memory as maps that mirror files in the writable folder. Both
 * stores are reached through shared(), which binds the file first and so loads it on first use or
 * after a folder change. Changes go to the map, and save() then writes the whole map out again.
 * load() tries the forms one after another and rewrites an earlier form at once. The queue also
 * holds marks in memory: get() marks an entry and passes over it until release() ends the mark or
 * remove() drops the entry.
 */
#include "account/AchievementsSended.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include <exception>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace vq {

namespace {

const char* const kTag = "Account";
// First member of an archive of the earlier list form.
const char* const kListMagic = "vq-achievement-pairs";
constexpr unsigned kListFormat = 1;

using PairMap = std::map<std::string, std::pair<std::string, std::string>>;
using ProfileMap = std::map<std::string, std::string>;

// Turns each %XX back into one byte: "%09" gives 0 * 16 + 9 = 9, a tab. Only capital hex digits
// count, so "%0a" fails. On false, out holds just the part before the bad escape.
bool unescapeLine(const std::string& text, std::string& out) {
    out.clear();
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int hi = digit(text[i + 1]), lo = digit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace

namespace detail {

// _path starts empty, so the first call loads. Later calls for the same folder return early and
// leave the entries in memory alone, including changes whose save failed.
void AchievementRecordFile::bind() {
    const std::string path = engine::FileUtils::getInstance()->getWritablePath() + _fileName;
    if (path == _path) return;
    _path = path;
    load();
}

bool AchievementRecordFile::insert(const AchievementQueueItem& item) {
    return _entries.emplace(item.key(), item).second;
}

size_t AchievementRecordFile::eraseProfile(const std::string& profileId) {
    size_t n = 0;
    for (auto it = _entries.begin(); it != _entries.end();) {
        // Compares the stored profile id, not the start of the key: keys have no separator, so a
        // prefix test for profile "1" would also hit keys of profile "12".
        if (it->second.profileId == profileId) {
            it = _entries.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

// Reads the map form that save() writes for the same _form. Boost throws on text it cannot parse;
// the entries are then cleared so that load() can try the next form.
bool AchievementRecordFile::loadMap(const std::string& text) {
    try {
        std::istringstream in(text);
        boost::archive::text_iarchive archive(in);
        if (_form == Form::pair) {
            PairMap map;
            archive >> map;
            for (auto& e : map) _entries.emplace(e.first, AchievementQueueItem{e.second.first, e.second.second});
        } else {
            ProfileMap map;
            archive >> map;
            for (auto& e : map) {
                // The achievement id is what follows the profile id in the key; a key that does
                // not begin with its profile id is kept as it is (it still answers for that key).
                const bool prefixed = e.first.compare(0, e.second.size(), e.second) == 0;
                // The key "p1gold" with profile "p1" gives the achievement id "gold", from
                // substr(2).
                _entries.emplace(e.first,
                                 AchievementQueueItem{e.second, prefixed ? e.first.substr(e.second.size()) : e.first});
            }
        }
        return true;
    } catch (const std::exception&) {
        _entries.clear();
        return false;
    }
}

bool AchievementRecordFile::loadPairList(const std::string& text) {
    try {
        std::istringstream in(text);
        boost::archive::text_iarchive archive(in);
        std::string magic;
        unsigned format = 0;
        // Marker and number are checked before the list is read, so a refusal here leaves the
        // entries untouched.
        archive >> magic;
        if (magic != kListMagic) return false;
        archive >> format;
        if (format != kListFormat) return false;
        std::vector<std::pair<std::string, std::string>> pairs;
        archive >> pairs;
        for (auto& p : pairs) insert({std::move(p.first), std::move(p.second)});
        return true;
    } catch (const std::exception&) {
        _entries.clear();
        return false;
    }
}

bool AchievementRecordFile::loadLines(const std::string& text) {
    // "profile<TAB>achievement" lines, '%', tab and line breaks escaped as %XX.
    if (text.find('\t') == std::string::npos) return false;
    std::istringstream in(text);
    std::string line;
    int bad = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Split before unescaping, so a "%09" inside an id is not taken for the separator.
        const size_t tab = line.find('\t');
        AchievementQueueItem item;
        if (tab == std::string::npos || !unescapeLine(line.substr(0, tab), item.profileId) ||
            !unescapeLine(line.substr(tab + 1), item.achievementName)) {
            ++bad;
            continue;
        }
        insert(item);
    }
    if (bad) engine::logPrint(engine::LOG_ERROR, kTag, "%s: %d malformed lines skipped", _fileName, bad);
    return true;
}

void AchievementRecordFile::load() {
    _entries.clear();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    std::vector<unsigned char> bytes;
    if (!files->readFile(_path, bytes) || bytes.empty()) return;
    const std::string text(bytes.begin(), bytes.end());
    // The list form goes first: its marker tells it apart for sure, while a map read over it
    // could take its members for entries.
    const bool earlier = loadPairList(text);
    if (!earlier && loadMap(text)) return;
    if (earlier || loadLines(text)) {
        // Read once in an earlier form: from now on the file holds the map form.
        engine::logPrint(engine::LOG_INFO, kTag, "%s: %zu entries rewritten in the current form", _fileName,
                         _entries.size());
        save();
        return;
    }
    // Kept aside rather than overwritten by the next save, so nothing is lost without a trace.
    const std::string aside = _path + ".bad";
    const bool moved = files->renameFile(_path, aside);
    engine::logPrint(engine::LOG_ERROR, kTag, "%s is damaged (%zu bytes); starting empty, the file %s",
                     _fileName, bytes.size(), moved ? "was moved to .bad" : "could not be moved aside");
}

// Writes all entries each time, so a save that works also brings in changes an earlier failed one
// left out. The profile form drops the achievement id, which loadMap() cuts out of the key again.
bool AchievementRecordFile::save() const {
    std::ostringstream out;
    try {
        boost::archive::text_oarchive archive(out);
        if (_form == Form::pair) {
            PairMap map;
            for (const auto& e : _entries) map.emplace(e.first, std::make_pair(e.second.profileId, e.second.achievementName));
            archive << map;
        } else {
            ProfileMap map;
            for (const auto& e : _entries) map.emplace(e.first, e.second.profileId);
            archive << map;
        }
    } catch (const std::exception& e) {
        engine::logPrint(engine::LOG_ERROR, kTag, "%s not written: %s", _fileName, e.what());
        return false;
    }
    // The archive ended with the try block, so out holds its complete text by now.
    if (!engine::FileUtils::getInstance()->writeStringToFile(out.str(), _path)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "%s could not be written", _path.c_str());
        return false;
    }
    return true;
}

}  // namespace detail

// ---- AchievementsQueue ----------------------------------------------------------------------

AchievementsQueue* AchievementsQueue::shared() {
    static AchievementsQueue instance;
    // A copy, as bind() may change the path. Marks belong to the old folder's entries; kept after
    // a change, they would make get() pass over equal keys in the new file.
    const std::string before = instance._file.path();
    instance._file.bind();
    if (instance._file.path() != before) instance._inFlight.clear();
    return &instance;
}

void AchievementsQueue::add(const AchievementQueueItem& item) {
    _file.insert(item);
    _file.save();
}

void AchievementsQueue::remove(const AchievementQueueItem& item) {
    // The mark goes together with the entry, so a key queued again later is free to be sent.
    _inFlight.erase(item.key());
    if (_file.erase(item)) _file.save();
}

bool AchievementsQueue::get(AchievementQueueItem& out) {
    for (const auto& entry : _file.entries()) {
        // The set insert both tests and marks: false means the key is already being resent. With
        // "a" and "b" queued and none released, the first call gives "a", the second "b", and the
        // third returns false with out untouched.
        if (!_inFlight.insert(entry.first).second) continue;
        out = entry.second;
        return true;
    }
    return false;
}

// The entry keeps its place in key order, so a get() straight after may hand out the same one.
void AchievementsQueue::release(const AchievementQueueItem& item) {
    _inFlight.erase(item.key());
}

size_t AchievementsQueue::waitingCount() const {
    size_t n = 0;
    for (const auto& entry : _file.entries())
        if (!_inFlight.count(entry.first)) ++n;
    return n;
}

void AchievementsQueue::empty() {
    _file.clear();
    _inFlight.clear();
    _file.save();
}

// ---- AchievementsSended ---------------------------------------------------------------------

AchievementsSended* AchievementsSended::shared() {
    static AchievementsSended instance;
    instance._file.bind();
    return &instance;
}

void AchievementsSended::add(const AchievementQueueItem& item) {
    _file.insert(item);
    _file.save();
}

void AchievementsSended::removeAllAchievementsForUUID(const std::string& profileId) {
    // Saves even when nothing matched; the count of erased entries is not used.
    _file.eraseProfile(profileId);
    _file.save();
}

}  // namespace vq
