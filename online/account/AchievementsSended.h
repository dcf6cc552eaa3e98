#pragma once
// The two persistent achievement stores of the writable folder, both keyed by the record key (the
// profile id immediately followed by the achievement id):
//   - `AchievementsQueue` ("achievements.dat"): achievements whose upload failed for a reason worth
//     retrying; an entry stays until a resend succeeds or the server refuses it for good;
//   - `AchievementsSended` ("achievementsSended.dat"): achievements already counted on this
//     device per profile, so that their points count once.
// Files are Boost.Serialization text archives of one map (the queue: key to the pair of profile
// id and achievement id; the record: key to the profile id), written through a temporary file
// and a rename, so a kill during a write leaves the old or the new file. Two earlier forms are
// still read (an archive of the list of pairs, and lines of "profile<TAB>achievement") and are
// rewritten in the map form as soon as they are read. Main thread only.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace vq {

struct AchievementQueueItem {
    std::string profileId;
    std::string achievementName;
    // The record key: both ids joined without a separator.
    std::string key() const { return profileId + achievementName; }
    bool operator<(const AchievementQueueItem& o) const {
        return std::tie(profileId, achievementName) < std::tie(o.profileId, o.achievementName);
    }
    bool operator==(const AchievementQueueItem& o) const {
        return profileId == o.profileId && achievementName == o.achievementName;
    }
};

namespace detail {

// A map from record key to item mirrored in one file of the writable folder.
class AchievementRecordFile {
  public:
    // What the file keeps of an entry besides its key: the pair (queue) or the profile id (record).
    enum class Form { pair, profile };
    using Entries = std::map<std::string, AchievementQueueItem>;

    AchievementRecordFile(const char* fileName, Form form) : _fileName(fileName), _form(form) {}

    // Binds to the file in the current writable folder; reloads when that folder changed.
    void bind();
    bool contains(const AchievementQueueItem& item) const { return _entries.count(item.key()) != 0; }
    // Inserts under the item's key unless the key is there (the first entry stays). True when
    // inserted.
    bool insert(const AchievementQueueItem& item);
    bool erase(const AchievementQueueItem& item) { return _entries.erase(item.key()) != 0; }
    // Erases every entry whose profile id is `profileId`.
    size_t eraseProfile(const std::string& profileId);
    void clear() { _entries.clear(); }
    // Writes the whole map. False (logged) when the file cannot be written; memory stays correct.
    bool save() const;
    // In key order.
    const Entries& entries() const { return _entries; }
    const std::string& path() const { return _path; }

  private:
    void load();
    bool loadMap(const std::string& text);
    bool loadPairList(const std::string& text);
    bool loadLines(const std::string& text);

    const char* _fileName;
    Form _form;
    std::string _path;
    Entries _entries;
};

}  // namespace detail

class AchievementsQueue {
  public:
    // The one queue, loaded from "achievements.dat" on first use (and again when the writable
    // folder changed, as in a fresh test folder).
    static AchievementsQueue* shared();

    // Queues the pair unless its key is queued (that entry stays), and saves in both cases.
    void add(const AchievementQueueItem& item);
    // Removes the key and saves; nothing happens (no write) when it is not queued.
    void remove(const AchievementQueueItem& item);
    // The entry with the smallest key that is not being resent, now marked as being resent. The
    // entry stays in the queue (and in the file) until `remove`; `release` unmarks it. False when
    // every entry is being resent (or none is queued).
    bool get(AchievementQueueItem& out);
    // Ends the resend mark of the key (its resend finished without removing it).
    void release(const AchievementQueueItem& item);
    bool isQueued(const AchievementQueueItem& item) const { return _file.contains(item); }
    bool isInFlight(const AchievementQueueItem& item) const { return _inFlight.count(item.key()) != 0; }
    size_t getSize() const { return _file.entries().size(); }
    // Entries not being resent.
    size_t waitingCount() const;
    // Removes every entry and saves.
    void empty();

  private:
    AchievementsQueue() : _file("achievements.dat", detail::AchievementRecordFile::Form::pair) {}
    detail::AchievementRecordFile _file;
    std::set<std::string> _inFlight;  // keys, in memory only: a restart resends them
};

class AchievementsSended {
  public:
    // The one record, loaded from "achievementsSended.dat" on first use (and again when the
    // writable folder changed, as in a fresh test folder).
    static AchievementsSended* shared();

    bool isSended(const AchievementQueueItem& item) const { return _file.contains(item); }
    // Records the key unless present, and saves in both cases.
    void add(const AchievementQueueItem& item);
    // Forgets every entry of the profile and saves.
    void removeAllAchievementsForUUID(const std::string& profileId);
    size_t size() const { return _file.entries().size(); }

  private:
    AchievementsSended() : _file("achievementsSended.dat", detail::AchievementRecordFile::Form::profile) {}
    detail::AchievementRecordFile _file;
};

}  // namespace vq
