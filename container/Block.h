#pragma once
// The blocks of a KDX container: a six-byte header (payload size, type, id), then a payload that
// is raw data or, for the group forms, further blocks. Little-endian throughout.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "container/FileReader.h"

namespace KDX {

// On-disk header: unsigned 32-bit payload size, 8-bit type, 8-bit id.
struct Header {
    uint32_t size = 0;
    uint8_t type = 0;
    uint8_t id = 0;
};
constexpr uint32_t HEADER_SIZE = 6;

// Block types.
enum BlockType : uint8_t {
    TYPE_BLOCK = 0,
    TYPE_GROUP = 1,
    TYPE_MAPPED_GROUP = 2,
    TYPE_NAMED_GROUP = 3,
    TYPE_DATA = 4,
    TYPE_HASHED_MAPPED_GROUP = 5,
};

// True for the types whose payload holds child blocks (1, 2, 3, 5).
inline bool isGroupType(uint8_t type) { return type == 1 || type == 2 || type == 3 || type == 5; }

// Length of the hash text of a type-5 group.
constexpr uint32_t HASH_TEXT_SIZE = 64;
// Deepest nesting of groups that the tree builder accepts; deeper files fail with BAD_LAYOUT.
constexpr int MAX_TREE_DEPTH = 64;

class Serializable {
  public:
    virtual ~Serializable() = default;
    // Writes the object (header and payload).
    virtual void serialize(std::ostream& out) { (void)out; }
    // Reads the object; the header first when `withHeader`, else the reader stands on the first
    // payload byte and the header was set before.
    virtual void deserialize(FileReader& reader, bool withHeader) {
        (void)reader;
        (void)withHeader;
    }
};

// A header-only block (type 0 unless set).
class Block : public Serializable {
  public:
    Block() = default;
    void serialize(std::ostream& out) override;
    // Reads the header when `withHeader`; a plain block has no payload of its own to read.
    void deserialize(FileReader& reader, bool withHeader) override;
    ~Block() override = default;
    // A deep copy, owned by the caller.
    virtual Block* copy() const;
    // Copies all six header fields.
    virtual void setHeader(const Header& header) { m_header = header; }
    virtual Header& getHead() { return m_header; }
    // Payload size in bytes; the data and group forms recompute it from their content first.
    virtual uint32_t getSize() { return m_header.size; }

    const Header& header() const { return m_header; }

  protected:
    void writeHeader(std::ostream& out) const;
    Header m_header;
};

// Type 4: raw bytes.
class BlockData : public Block {
  public:
    BlockData() { m_header.type = TYPE_DATA; }
    void serialize(std::ostream& out) override;
    // Reads exactly the payload size in bytes; BAD_LAYOUT when the file holds fewer.
    void deserialize(FileReader& reader, bool withHeader) override;
    Block* copy() const override;
    // Also sizes the data to the header's payload size.
    void setHeader(const Header& header) override;
    uint32_t getSize() override;

    // First byte, null when empty.
    uint8_t* getData() { return m_data.empty() ? nullptr : m_data.data(); }
    // Grows the data by n bytes and returns the first new byte.
    uint8_t* addData(size_t n);
    void resize(size_t n) { m_data.resize(n); }
    std::vector<uint8_t>& bytes() { return m_data; }

  private:
    std::vector<uint8_t> m_data;
};

// Type 1: owns an ordered list of children.
class BlockGroup : public Block {
  public:
    BlockGroup() { m_header.type = TYPE_GROUP; }
    ~BlockGroup() override;
    BlockGroup(const BlockGroup&) = delete;
    BlockGroup& operator=(const BlockGroup&) = delete;
    void serialize(std::ostream& out) override;
    // Builds every child (KDX::Exception BAD_BLOCK_TYPE for a type that cannot be built,
    // BAD_LAYOUT for blocks that overrun their group or nest deeper than MAX_TREE_DEPTH).
    void deserialize(FileReader& reader, bool withHeader) override;
    Block* copy() const override;
    uint32_t getSize() override;
    virtual std::vector<Block*>& getBlocks() { return m_blocks; }
    // Destroys every child.
    virtual void clear();
    // Appends; the group takes ownership.
    void addBlock(Block* block) { m_blocks.push_back(block); }

  protected:
    void copyChildrenTo(BlockGroup& target) const;
    uint64_t childrenSize();
    std::vector<Block*> m_blocks;
};

// Types 2 and 5: a group with a table of child offsets (and for type 5 a SHA-256 text of it).
class BlockMappedGroup : public BlockGroup {
  public:
    explicit BlockMappedGroup(bool hashed = false) {
        m_header.type = hashed ? TYPE_HASHED_MAPPED_GROUP : TYPE_MAPPED_GROUP;
    }
    void serialize(std::ostream& out) override;
    Block* copy() const override;
    uint32_t getSize() override;
    void clear() override;

    // Reads the hash (type 5), the count and the offsets; the reader stands on the first payload
    // byte. BAD_LAYOUT when the table does not fit in the payload.
    virtual void readMap(FileReader& reader);
    virtual void writeMap(std::ostream& out);
    virtual void readHash(FileReader& reader);
    virtual void writeHash(std::ostream& out);
    // Seeks to child k's header. False (reader untouched) when k is not below the table's length;
    // BAD_LAYOUT when the stored offset points outside the group. Needs readMap first.
    virtual bool seekTo(FileReader& reader, uint32_t k);
    virtual const std::vector<uint32_t>& getMap() const { return m_map; }
    virtual uint32_t getBlocksLeft() const { return m_blocksLeft; }
    // The SHA-256 text computed from the table (on read or write).
    virtual const std::string& getHash() const { return m_hash; }
    // The hash text stored in the file.
    virtual const std::string& getReadedHash() const { return m_readHash; }

    // False when the header was set to a plain group type (a container root whose file is a plain
    // group): then it is written as one, without a table.
    bool isMapped() const {
        return m_header.type == TYPE_MAPPED_GROUP || m_header.type == TYPE_HASHED_MAPPED_GROUP;
    }
    // Where the children area begins and ends in the file (set by readMap).
    uint64_t childrenStart() const { return m_childrenStart; }
    uint64_t childrenEnd() const { return m_childrenEnd; }

  private:
    void rebuildMap();
    std::vector<uint32_t> m_map;
    uint64_t m_childrenStart = 0;
    uint64_t m_childrenEnd = 0;
    uint32_t m_blocksLeft = 0;
    std::string m_hash;
    std::string m_readHash;
};

// Type 3: a group with a name (16-bit length, bytes, no terminator).
class BlockNamedGroup : public BlockGroup {
  public:
    BlockNamedGroup() { m_header.type = TYPE_NAMED_GROUP; }
    void serialize(std::ostream& out) override;
    Block* copy() const override;
    uint32_t getSize() override;
    virtual void setName(const std::string& name) { m_name = name; }
    virtual const std::string& getName() const { return m_name; }
    // Reads the name; BAD_LAYOUT when it does not fit in the payload.
    virtual void readName(FileReader& reader);
    virtual void writeName(std::ostream& out);

  private:
    std::string m_name;
};

// The reading factory.
struct BlockProvider {
    // A new block for the header (type 1 group, 2 and 5 mapped group, 3 named group, 4 data sized to
    // the payload), owned by the caller; null for any other type.
    static Block* getBlockByHeader(const Header& header);
};

struct DataProvider {
    static void read(FileReader& reader, uint8_t& byte);
    static void skipg(FileReader& reader, uint64_t n) { reader.seekg(reader.tellg() + n); }
    static void skipp(std::ostream& out, std::streamoff n) { out.seekp(n, std::ios::cur); }
};

// Reads a six-byte header at the reader's position.
Header readHeader(FileReader& reader);

}  // namespace KDX
