#include "account/AchievementsSended.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include <exception>
#include <map>
#include <sstream>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace vq {

namespace {

const char* const kTag = "Account";
// First member of a current-form archive; the earlier form starts with its map.
const char* const kMagic = "vq-achievement-pairs";
constexpr unsigned kFormat = 1;

using PairList = std::vector<std::pair<std::string, std::string>>;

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

void AchievementPairFile::bind() {
    const std::string path = engine::FileUtils::getInstance()->getWritablePath() + _fileName;
    if (path == _path) return;
    _path = path;
    load();
}

bool AchievementPairFile::loadCurrent(const std::string& text) {
    try {
        std::istringstream in(text);
        boost::archive::text_iarchive archive(in);
        std::string magic;
        unsigned format = 0;
        archive >> magic;
        if (magic != kMagic) return false;
        archive >> format;
        if (format != kFormat) return false;
        PairList pairs;
        archive >> pairs;
        for (auto& p : pairs) _items.insert({std::move(p.first), std::move(p.second)});
        return true;
    } catch (const std::exception&) {
        _items.clear();
        return false;
    }
}

bool AchievementPairFile::loadLegacyArchive(const std::string& text) {
    try {
        std::istringstream in(text);
        boost::archive::text_iarchive archive(in);
        if (_legacy == LegacyValue::pair) {
            std::map<std::string, std::pair<std::string, std::string>> map;
            archive >> map;
            for (auto& e : map) _items.insert({e.second.first, e.second.second});
        } else {
            // The key is the profile id followed by the achievement id; the value the profile id.
            std::map<std::string, std::string> map;
            archive >> map;
            for (auto& e : map) {
                if (e.first.compare(0, e.second.size(), e.second) != 0) {
                    engine::logPrint(engine::LOG_WARN, kTag, "%s: entry without its profile prefix skipped",
                                     _fileName);
                    continue;
                }
                _items.insert({e.second, e.first.substr(e.second.size())});
            }
        }
        return true;
    } catch (const std::exception&) {
        _items.clear();
        return false;
    }
}

bool AchievementPairFile::loadLegacyLines(const std::string& text) {
    // "profile<TAB>achievement" lines, '%', tab and line breaks escaped as %XX.
    if (text.find('\t') == std::string::npos) return false;
    std::istringstream in(text);
    std::string line;
    int bad = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const size_t tab = line.find('\t');
        AchievementQueueItem item;
        if (tab == std::string::npos || !unescapeLine(line.substr(0, tab), item.profileId) ||
            !unescapeLine(line.substr(tab + 1), item.achievementName)) {
            ++bad;
            continue;
        }
        _items.insert(item);
    }
    if (bad) engine::logPrint(engine::LOG_ERROR, kTag, "%s: %d malformed lines skipped", _fileName, bad);
    return true;
}

void AchievementPairFile::load() {
    _items.clear();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    std::vector<unsigned char> bytes;
    if (!files->readFile(_path, bytes) || bytes.empty()) return;
    const std::string text(bytes.begin(), bytes.end());
    if (loadCurrent(text) || loadLegacyArchive(text) || loadLegacyLines(text)) return;
    // Kept aside rather than overwritten by the next save, so nothing is lost without a trace.
    const std::string aside = _path + ".bad";
    const bool moved = files->renameFile(_path, aside);
    engine::logPrint(engine::LOG_ERROR, kTag, "%s is damaged (%zu bytes); starting empty, the file %s",
                     _fileName, bytes.size(), moved ? "was moved to .bad" : "could not be moved aside");
}

bool AchievementPairFile::insert(const AchievementQueueItem& item) {
    return _items.insert(item).second;
}

bool AchievementPairFile::erase(const AchievementQueueItem& item) {
    return _items.erase(item) != 0;
}

size_t AchievementPairFile::eraseProfile(const std::string& profileId) {
    size_t n = 0;
    for (auto it = _items.begin(); it != _items.end();) {
        if (it->profileId == profileId) {
            it = _items.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

void AchievementPairFile::clear() {
    _items.clear();
}

bool AchievementPairFile::save() const {
    std::ostringstream out;
    try {
        boost::archive::text_oarchive archive(out);
        const std::string magic = kMagic;
        const unsigned format = kFormat;
        PairList pairs;
        pairs.reserve(_items.size());
        for (const auto& item : _items) pairs.emplace_back(item.profileId, item.achievementName);
        archive << magic << format << pairs;
    } catch (const std::exception& e) {
        engine::logPrint(engine::LOG_ERROR, kTag, "%s not written: %s", _fileName, e.what());
        return false;
    }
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
    _inFlight.erase(item);
    if (_file.erase(item)) _file.save();
}

bool AchievementsQueue::get(AchievementQueueItem& out) {
    for (const auto& item : _file.items()) {
        if (_inFlight.count(item)) continue;
        _inFlight.insert(item);
        out = item;
        return true;
    }
    return false;
}

void AchievementsQueue::release(const AchievementQueueItem& item) {
    _inFlight.erase(item);
}

bool AchievementsQueue::isQueued(const AchievementQueueItem& item) const {
    return _file.contains(item);
}

size_t AchievementsQueue::getSize() const {
    return _file.items().size();
}

size_t AchievementsQueue::waitingCount() const {
    size_t n = 0;
    for (const auto& item : _file.items())
        if (!_inFlight.count(item)) ++n;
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

bool AchievementsSended::isSended(const AchievementQueueItem& item) const {
    return _file.contains(item);
}

void AchievementsSended::add(const AchievementQueueItem& item) {
    if (_file.insert(item)) _file.save();
}

void AchievementsSended::removeAllAchievementsForUUID(const std::string& profileId) {
    _file.eraseProfile(profileId);
    _file.save();
}

}  // namespace vq
