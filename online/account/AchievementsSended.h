#pragma once
// The two persistent achievement stores of the writable folder, both keyed by the pair
// {profile id, achievement id}:
//   - `AchievementsQueue` ("achievements.dat"): achievements whose upload failed for a reason worth
//     retrying; an entry stays until a resend succeeds or the server refuses it for good;
//   - `AchievementsSended` ("achievementsSended.dat"): achievements already counted on this
//     device per profile, so that their points count once.
// Files are Boost.Serialization text archives, written through a temporary file and a rename, so
// a kill during a write leaves the old or the new file. Files written in the earlier form (a map
// keyed by the profile id and achievement id joined without a separator, or lines of
// "profile<TAB>achievement") are still read and are rewritten in the current form on the next
// change. Main thread only.

#include <cstddef>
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

namespace detail {

// A set of pairs mirrored in one file of the writable folder.
class AchievementPairFile {
  public:
    enum class LegacyValue { pair, profile };

    AchievementPairFile(const char* fileName, LegacyValue legacy) : _fileName(fileName), _legacy(legacy) {}

    // Binds to the file in the current writable folder; reloads when that folder changed.
    void bind();
    bool contains(const AchievementQueueItem& item) const { return _items.count(item) != 0; }
    // Inserts unless present. Returns true when it was inserted.
    bool insert(const AchievementQueueItem& item);
    bool erase(const AchievementQueueItem& item);
    size_t eraseProfile(const std::string& profileId);
    void clear();
    // Writes the whole set. False (logged) when the file cannot be written; memory stays correct.
    bool save() const;
    const std::set<AchievementQueueItem>& items() const { return _items; }
    const std::string& path() const { return _path; }

  private:
    void load();
    bool loadCurrent(const std::string& text);
    bool loadLegacyArchive(const std::string& text);
    bool loadLegacyLines(const std::string& text);

    const char* _fileName;
    LegacyValue _legacy;
    std::string _path;
    std::set<AchievementQueueItem> _items;
};

}  // namespace detail

class AchievementsQueue {
  public:
    // The one queue, loaded from "achievements.dat" on first use (and again when the writable
    // folder changed, as in a fresh test folder).
    static AchievementsQueue* shared();

    // Queues the pair (an existing entry stays) and saves.
    void add(const AchievementQueueItem& item);
    // Removes the pair and saves; nothing happens (no write) when it is not queued.
    void remove(const AchievementQueueItem& item);
    // The smallest entry that is not being resent, now marked as being resent. The entry stays in
    // the queue (and in the file) until `remove`; `release` unmarks it. False when every entry is
    // being resent (or none is queued).
    bool get(AchievementQueueItem& out);
    // Ends the resend mark of the pair (its resend finished without removing it).
    void release(const AchievementQueueItem& item);
    bool isQueued(const AchievementQueueItem& item) const;
    bool isInFlight(const AchievementQueueItem& item) const { return _inFlight.count(item) != 0; }
    size_t getSize() const;
    // Entries not being resent.
    size_t waitingCount() const;
    // Removes every entry and saves.
    void empty();
    // The queued pairs, in order.
    const std::set<AchievementQueueItem>& items() const { return _file.items(); }

  private:
    AchievementsQueue() : _file("achievements.dat", detail::AchievementPairFile::LegacyValue::pair) {}
    detail::AchievementPairFile _file;
    std::set<AchievementQueueItem> _inFlight;  // in memory only: a restart resends them
};

class AchievementsSended {
  public:
    // The one record, loaded from "achievementsSended.dat" on first use (and again when the
    // writable folder changed, as in a fresh test folder).
    static AchievementsSended* shared();

    bool isSended(const AchievementQueueItem& item) const;
    // Records the pair (a second add changes nothing) and saves.
    void add(const AchievementQueueItem& item);
    // Forgets every pair of the profile and saves.
    void removeAllAchievementsForUUID(const std::string& profileId);
    size_t size() const { return _file.items().size(); }

  private:
    AchievementsSended()
        : _file("achievementsSended.dat", detail::AchievementPairFile::LegacyValue::profile) {}
    detail::AchievementPairFile _file;
};

}  // namespace vq
