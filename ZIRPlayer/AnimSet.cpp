/*
 * Expands frame ranges into one flat timeline and walks it by a position that names the next
 * entry, so the current frame is the entry before it. After seekTo(2), getCurrentFrame therefore
 * still answers timeline[1] until the position is incremented.
 */
#include "ZIRPlayer/AnimSet.h"

namespace ZIR {

// The span is counted in 64 bits because 0 to 0xFFFFFFFF would wrap to 0 in 32 and pass the limit.
// A range from 5 to 3 has span 3 and appends 5, 4, 3.
bool AnimSet::addPart(const AnimRange& range) {
    uint64_t span = range.from <= range.to ? uint64_t(range.to) - range.from + 1 : uint64_t(range.from) - range.to + 1;
    if (m_timeline.size() + span > MAX_FRAMES) return false;
    m_ranges.push_back(range);
    m_timeline.reserve(m_timeline.size() + size_t(span));
    uint32_t f = range.from;
    for (uint64_t i = 0; i < span; ++i) {
        m_timeline.push_back(f);
        if (range.from <= range.to) ++f; else --f;
    }
    m_framesCount = uint32_t(m_timeline.size());
    return true;
}

uint32_t AnimSet::seekTo(uint32_t index) {
    if (index >= m_framesCount) return NO_FRAME;
    m_position = int32_t(index);
    return m_timeline[index];
}

bool AnimSet::needToSeek() const {
    if (m_position < 1 || size_t(m_position) >= m_timeline.size()) return true;
    return m_timeline[size_t(m_position)] != m_timeline[size_t(m_position) - 1] + 1;
}

uint32_t AnimSet::getCurrentFrame() const {
    if (m_position < 1 || size_t(m_position) > m_timeline.size()) return NO_FRAME;
    return m_timeline[size_t(m_position) - 1];
}

void AnimSet::clear() {
    m_timeline.clear();
    m_ranges.clear();
    m_position = 0;
    m_framesCount = 0;
}

bool VisibilitySet::getVisibility(const std::string& layer) const {
    auto it = m_entries.find(layer);
    return it == m_entries.end() || it->second;
}

void VisibilitySet::setAllVisible() {
    for (auto& e : m_entries) e.second = true;
    ++m_changes;
}

}  // namespace ZIR
