#pragma once
// Frame sequences and layer-visibility sets.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ZIR {

// Two file frame numbers, both inclusive; the range counts down when to < from.
struct AnimRange {
    uint32_t from = 0;
    uint32_t to = 0;
};

// A timeline of file frame numbers built from ranges, and the position of the next entry to show.
class AnimSet {
  public:
    // Longest timeline accepted by addPart (entries), so that a range cannot allocate without bound.
    static constexpr uint32_t MAX_FRAMES = 1u << 22;
    // Value of seekTo past the end.
    static constexpr uint32_t NO_FRAME = 0xFFFFFFFFu;

    AnimSet() = default;
    explicit AnimSet(const AnimRange& range) { addPart(range); }

    // Appends the range and its frames (from up or down to `to`). Returns false, changing nothing,
    // when the timeline would grow beyond MAX_FRAMES.
    bool addPart(const AnimRange& range);
    // Sets the position to `index` and returns timeline[index]; NO_FRAME (nothing changed) when
    // index >= the frame count.
    uint32_t seekTo(uint32_t index);
    // True unless the entry at the position directly follows the previous one in the file.
    bool needToSeek() const;
    // timeline[position - 1]; NO_FRAME when nothing was shown yet.
    uint32_t getCurrentFrame() const;
    int32_t getPosition() const { return m_position; }
    void setPosition(int32_t position) { m_position = position; }
    void incrementPosition() { ++m_position; }
    uint32_t getFramesCount() const { return m_framesCount; }
    const std::vector<uint32_t>& getTimeline() const { return m_timeline; }
    const std::vector<AnimRange>& getAllRanges() const { return m_ranges; }
    void clear();

  private:
    std::vector<uint32_t> m_timeline;
    int32_t m_position = 0;
    uint32_t m_framesCount = 0;
    std::vector<AnimRange> m_ranges;
};

// Visibility of named layers; a layer not listed is visible.
class VisibilitySet {
  public:
    explicit VisibilitySet(const std::string& name = std::string()) : m_name(name) {}
    const std::string& getName() const { return m_name; }
    bool getVisibility(const std::string& layer) const;
    void setVisibility(const std::string& layer, bool visible) {
        m_entries[layer] = visible;
        ++m_changes;
    }
    void setAllVisible();
    const std::map<std::string, bool>& getEntries() const { return m_entries; }
    // Counts the calls that may have changed the set.
    uint32_t getChangeCount() const { return m_changes; }

  private:
    std::string m_name;
    uint32_t m_changes = 0;
    std::map<std::string, bool> m_entries;
};

}  // namespace ZIR
