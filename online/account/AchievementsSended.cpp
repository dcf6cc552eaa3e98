#include "account/AchievementsSended.h"

#include <sstream>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace vq {

namespace {

const char* const kFileName = "achievementsSended.dat";

// One pair per line: profile, a tab, name; '%', tab and line breaks escaped as %XX.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            static const char* hex = "0123456789ABCDEF";
            out += '%';
            out += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

bool unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = digit(text[i + 1]), lo = digit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace

AchievementsSended* AchievementsSended::shared() {
    static AchievementsSended instance;
    const std::string file = engine::FileUtils::getInstance()->getWritablePath() + kFileName;
    if (file != instance._file) {
        instance._file = file;
        instance.load();
    }
    return &instance;
}

void AchievementsSended::load() {
    _items.clear();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!files->isFileExist(_file)) return;
    std::istringstream in(files->getStringFromFile(_file));
    std::string line;
    int bad = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const size_t tab = line.find('\t');
        AchievementQueueItem item;
        if (tab == std::string::npos || !unescape(line.substr(0, tab), item.profileId) ||
            !unescape(line.substr(tab + 1), item.achievementName)) {
            ++bad;
            continue;
        }
        _items.insert(item);
    }
    if (bad) engine::logPrint(engine::LOG_ERROR, "Account", "%s: %d malformed lines skipped", _file.c_str(), bad);
}

bool AchievementsSended::save() const {
    std::string text;
    for (const auto& item : _items) text += escape(item.profileId) + "\t" + escape(item.achievementName) + "\n";
    if (!engine::FileUtils::getInstance()->writeStringToFile(text, _file)) {
        engine::logPrint(engine::LOG_ERROR, "Account", "%s could not be written", _file.c_str());
        return false;
    }
    return true;
}

bool AchievementsSended::isSended(const AchievementQueueItem& item) const { return _items.count(item) != 0; }

void AchievementsSended::add(const AchievementQueueItem& item) {
    if (_items.insert(item).second) save();
}

void AchievementsSended::removeAllAchievementsForUUID(const std::string& profileId) {
    for (auto it = _items.begin(); it != _items.end();) {
        if (it->profileId == profileId)
            it = _items.erase(it);
        else
            ++it;
    }
    save();
}

}  // namespace vq
