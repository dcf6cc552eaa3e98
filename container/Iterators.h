#pragma once
// Walkers over the children of a group whose header has just been read (the reader stands on the
// group's first payload byte). Every child header is checked to lie inside the group, and the group
// inside the file, so a damaged file fails with Exception BAD_LAYOUT instead of reading elsewhere.

#include <cstdint>
#include <string>
#include <vector>

#include "container/Block.h"
#include "container/FileReader.h"

namespace KDX {

// Builds a block object for each child on demand and adds it to the group.
class BlockGroupIterator {
  public:
    // Reads the group's offset table (types 2, 5) or name (type 3), then the first child header.
    BlockGroupIterator(FileReader& reader, BlockGroup& group);

    bool eob() const { return m_atEnd; }
    // The current child's block, created on first access (Exception BAD_BLOCK_TYPE when its type
    // cannot be built) and owned by the group.
    Block* getBlock();
    Block& operator*() { return *getBlock(); }
    Block* operator->() { return getBlock(); }
    // The current child's header, without building anything.
    const Header& header() const { return m_header; }
    // File position of the current child's header.
    uint64_t headerPosition() const { return m_headerPosition; }
    BlockGroupIterator& operator++();
    void operator++(int) { ++*this; }

  private:
    void readChildHeader();
    FileReader& m_reader;
    BlockGroup& m_group;
    uint64_t m_end = 0;
    uint64_t m_next = 0;
    uint64_t m_headerPosition = 0;
    Header m_header;
    Block* m_block = nullptr;
    bool m_atEnd = false;
};

// The same walk from a header alone; builds nothing.
class BlockHeaderGroupIterator {
  public:
    // Reads the hash and table (types 2, 5) or name (type 3) of the group, then the first child
    // header. The group's payload must lie inside the file (BAD_LAYOUT otherwise).
    BlockHeaderGroupIterator(FileReader& reader, const Header& header);

    bool eob() const { return m_atEnd; }
    const Header& operator*() const { return m_header; }
    const Header* operator->() const { return &m_header; }
    BlockHeaderGroupIterator& operator++();
    void operator++(int) { ++*this; }
    // Reads the next header without seeking to the current child's end first (only when the
    // reader already stands there).
    BlockHeaderGroupIterator& unsafeInc();
    // Seeks to the end of the whole group.
    void skip();
    const std::vector<uint32_t>& getMap() const { return m_map; }
    const std::string& getName() const { return m_name; }
    // First byte after the current child's header, and first byte after the child.
    uint64_t payloadPosition() const { return m_headerPosition + HEADER_SIZE; }
    uint64_t childEnd() const { return m_next; }
    // First byte after the group.
    uint64_t groupEnd() const { return m_end; }

  private:
    void readChildHeader();
    FileReader& m_reader;
    uint64_t m_end = 0;
    uint64_t m_next = 0;
    uint64_t m_headerPosition = 0;
    Header m_header;
    std::vector<uint32_t> m_map;
    std::string m_name;
    bool m_atEnd = false;
};

}  // namespace KDX
