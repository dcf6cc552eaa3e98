#pragma once
// The persistent record of which achievements were already counted for which profile, in
// "achievementsSended.dat" of the writable folder. Main thread.

#include <set>
#include <string>
#include <tuple>
#include <utility>

namespace vq {

struct AchievementQueueItem {
    std::string profileId;
    std::string achievementName;
    bool operator<(const AchievementQueueItem& o) const {
        return std::tie(profileId, achievementName) < std::tie(o.profileId, o.achievementName);
    }
    bool operator==(const AchievementQueueItem& o) const {
        return profileId == o.profileId && achievementName == o.achievementName;
    }
};

class AchievementsSended {
public:
    // The one record, loaded from the writable folder on first use (and again when the writable
    // folder changed, as in a fresh test folder).
    static AchievementsSended* shared();

    bool isSended(const AchievementQueueItem& item) const;
    // Records the pair (a second add changes nothing) and saves at once.
    void add(const AchievementQueueItem& item);
    // Forgets every pair of the profile and saves.
    void removeAllAchievementsForUUID(const std::string& profileId);
    size_t size() const { return _items.size(); }

private:
    AchievementsSended() = default;
    void load();
    bool save() const;

    std::string _file;
    std::set<AchievementQueueItem> _items;
};

}  // namespace vq
