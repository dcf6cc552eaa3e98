/*
 * Sizes, writes, reads and copies the tree of container blocks. On writing, the data and group
 * forms first have getSize recompute their header sizes from the content, children included, then
 * put out the header, any table or name, and the payload. On reading, getBlockByHeader makes a
 * block for a header and deserialize fills it, with groups walking their children through
 * BlockGroupIterator. Groups own their children through raw pointers and delete them. The reading
 * methods compare stored sizes with the file or the enclosing payload before taking memory for
 * them.
 */
#include "container/Block.h"

#include <limits>

#include "container/Bytes.h"
#include "container/Exception.h"
#include "container/Iterators.h"
#include "core/SHA256.h"

namespace KDX {

namespace {

// Kept per thread, so trees built at the same time on different threads don't add to each other's
// depth.
thread_local int t_depth = 0;

// Counts the nesting of groups being built; deeper than MAX_TREE_DEPTH fails.
struct DepthGuard {
    DepthGuard() {
        if (++t_depth > MAX_TREE_DEPTH) {
            // A constructor that throws gets no destructor call, so the increment is undone here.
            // With a limit of 64, the 65th nested group throws and the count stays at 64.
            --t_depth;
            throw Exception(Exception::BAD_LAYOUT, "blocks nested too deeply");
        }
    }
    ~DepthGuard() { --t_depth; }
};

// Sizes are summed in 64 bits and narrowed only here, so an oversized total throws instead of
// wrapping. 4294967295 still passes, 4294967296 does not.
uint32_t checkedSize(uint64_t size) {
    if (size > std::numeric_limits<uint32_t>::max()) throw Exception(Exception::BAD_LAYOUT, "block larger than 4 GiB");
    return uint32_t(size);
}

}  // namespace

Header readHeader(FileReader& reader) {
    uint8_t b[HEADER_SIZE];
    readExact(reader, b, HEADER_SIZE, "block header");
    Header h;
    // The bytes 10 01 00 00 (hex) give 0x110, which is 272.
    h.size = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    h.type = b[4];
    h.id = b[5];
    return h;
}

void DataProvider::read(FileReader& reader, uint8_t& byte) { byte = readU8(reader, "byte"); }

// --- Block ---------------------------------------------------------------------------------------

void Block::writeHeader(std::ostream& out) const {
    writeU32(out, m_header.size);
    writeU8(out, m_header.type);
    writeU8(out, m_header.id);
}

void Block::serialize(std::ostream& out) { writeHeader(out); }

void Block::deserialize(FileReader& reader, bool withHeader) {
    if (withHeader) m_header = readHeader(reader);
}

Block* Block::copy() const {
    Block* b = new Block();
    b->m_header = m_header;
    return b;
}

// --- BlockData -----------------------------------------------------------------------------------

void BlockData::setHeader(const Header& header) {
    m_header = header;
    m_data.resize(header.size);
}

uint32_t BlockData::getSize() {
    // addData, resize and bytes change the data without touching the header, so the size in it can
    // be stale until this runs.
    m_header.size = checkedSize(m_data.size());
    return m_header.size;
}

uint8_t* BlockData::addData(size_t n) {
    size_t old = m_data.size();
    m_data.resize(old + n);
    // The pointer is valid only until the data grows again, since the vector may move its storage.
    // With 10 bytes held, addData(4) returns the address of index 10.
    return m_data.data() + old;
}

void BlockData::serialize(std::ostream& out) {
    getSize();
    writeHeader(out);
    if (!m_data.empty()) out.write(reinterpret_cast<const char*>(m_data.data()), std::streamsize(m_data.size()));
}

void BlockData::deserialize(FileReader& reader, bool withHeader) {
    if (withHeader) m_header = readHeader(reader);
    // Must come before the resize, or a damaged size could ask for up to 4 GiB of memory.
    if (m_header.size > reader.remaining()) throw Exception(Exception::BAD_LAYOUT, "data block runs past the end of the file");
    m_data.resize(m_header.size);
    if (m_header.size) readExact(reader, m_data.data(), m_header.size, "data block");
}

Block* BlockData::copy() const {
    BlockData* b = new BlockData();
    b->m_header = m_header;
    b->m_data = m_data;
    return b;
}

// --- BlockGroup ----------------------------------------------------------------------------------

BlockGroup::~BlockGroup() {
    for (Block* b : m_blocks) delete b;
}

void BlockGroup::clear() {
    for (Block* b : m_blocks) delete b;
    m_blocks.clear();
}

uint64_t BlockGroup::childrenSize() {
    uint64_t sum = 0;
    // getSize also refreshes the child's own header, and recurses through child groups. Data
    // children of 10 and 0 bytes count as 16 and 6, together 22.
    for (Block* b : m_blocks) sum += uint64_t(b->getSize()) + HEADER_SIZE;
    return sum;
}

uint32_t BlockGroup::getSize() {
    m_header.size = checkedSize(childrenSize());
    return m_header.size;
}

void BlockGroup::serialize(std::ostream& out) {
    getSize();
    writeHeader(out);
    for (Block* b : m_blocks) b->serialize(out);
}

void BlockGroup::deserialize(FileReader& reader, bool withHeader) {
    if (withHeader) m_header = readHeader(reader);
    // Lives until the loop below is done, so child groups deserialized inside it count as one
    // level deeper.
    DepthGuard guard;
    BlockGroupIterator it(reader, *this);
    while (!it.eob()) {
        // The child's header has already been consumed, hence false; the reader stands on the
        // child's payload.
        it.getBlock()->deserialize(reader, false);
        ++it;
    }
}

void BlockGroup::copyChildrenTo(BlockGroup& target) const {
    target.m_header = m_header;
    // The copied size is dropped because getSize works it out again from the copied children.
    target.m_header.size = 0;
    for (const Block* b : m_blocks) target.m_blocks.push_back(b->copy());
}

Block* BlockGroup::copy() const {
    BlockGroup* g = new BlockGroup();
    copyChildrenTo(*g);
    return g;
}

// --- BlockMappedGroup ----------------------------------------------------------------------------

void BlockMappedGroup::rebuildMap() {
    // Offsets count from the first child's header, not from the start of the group. Children with
    // payloads of 10, 0 and 3 bytes get the offsets 0, 16 and 22.
    m_map.clear();
    uint64_t offset = 0;
    for (Block* b : m_blocks) {
        m_map.push_back(checkedSize(offset));
        offset += uint64_t(b->getSize()) + HEADER_SIZE;
    }
}

uint32_t BlockMappedGroup::getSize() {
    if (!isMapped()) return BlockGroup::getSize();
    // Adds four bytes per offset and four for the count. Payloads of 10, 0 and 3 bytes make 31 +
    // 12 + 4 = 47, or 111 with the hash text. The number of blocks is used rather than the table's
    // length, so the result is right even before rebuildMap.
    uint64_t sum = childrenSize() + 4 * uint64_t(m_blocks.size()) + 4;
    if (m_header.type == TYPE_HASHED_MAPPED_GROUP) sum += HASH_TEXT_SIZE;
    m_header.size = checkedSize(sum);
    return m_header.size;
}

void BlockMappedGroup::clear() {
    BlockGroup::clear();
    m_map.clear();
}

void BlockMappedGroup::readHash(FileReader& reader) {
    m_readHash.assign(HASH_TEXT_SIZE, '\0');
    readExact(reader, &m_readHash[0], HASH_TEXT_SIZE, "hash text");
}

// Hashes the offsets as the little-endian bytes they have in the file, leaving out the count and
// the children. The table must be up to date, so serialize calls rebuildMap first.
void BlockMappedGroup::writeHash(std::ostream& out) {
    std::vector<uint8_t> table;
    table.reserve(m_map.size() * 4);
    for (uint32_t v : m_map) {
        for (int i = 0; i < 4; ++i) table.push_back(uint8_t(v >> (8 * i)));
    }
    m_hash = SHA256()(table.data(), table.size());
    out.write(m_hash.data(), HASH_TEXT_SIZE);
}

void BlockMappedGroup::readMap(FileReader& reader) {
    uint64_t start = reader.tellg();
    uint64_t end = start + m_header.size;
    if (end > reader.size()) throw Exception(Exception::BAD_LAYOUT, "mapped group runs past the end of the file");
    // Payload bytes not yet accounted for; each field is checked against it before it is read. For
    // a type 2 payload of 47 bytes and a count of 3, 43 remain after the count, the table takes
    // 12, and 31 are left for the children.
    uint64_t room = m_header.size;
    if (m_header.type == TYPE_HASHED_MAPPED_GROUP) {
        if (room < HASH_TEXT_SIZE) throw Exception(Exception::BAD_LAYOUT, "hash text overruns its group");
        readHash(reader);
        room -= HASH_TEXT_SIZE;
    }
    if (room < 4) throw Exception(Exception::BAD_LAYOUT, "offset count overruns its group");
    uint32_t count = readU32(reader, "offset count");
    room -= 4;
    // Multiplied in 64 bits so that a huge count can't wrap to a small product and pass.
    if (uint64_t(count) * 4 > room) throw Exception(Exception::BAD_LAYOUT, "offset table overruns its group");
    std::vector<uint8_t> table(size_t(count) * 4);
    if (count) readExact(reader, table.data(), table.size(), "offset table");
    m_map.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = &table[size_t(i) * 4];
        m_map[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    m_childrenStart = reader.tellg();
    m_childrenEnd = end;
    m_blocksLeft = count;
    // Computed from the raw table bytes just read. The stored text is not compared here; getHash
    // and getReadedHash give both to the caller.
    if (m_header.type == TYPE_HASHED_MAPPED_GROUP) m_hash = SHA256()(table.data(), table.size());
}

void BlockMappedGroup::writeMap(std::ostream& out) {
    if (m_header.type == TYPE_HASHED_MAPPED_GROUP) writeHash(out);
    writeU32(out, uint32_t(m_map.size()));
    for (uint32_t v : m_map) writeU32(out, v);
}

bool BlockMappedGroup::seekTo(FileReader& reader, uint32_t k) {
    if (k >= m_map.size()) return false;
    uint64_t target = m_childrenStart + m_map[k];
    // The whole child header has to fit before the end of the group. Throwing before the seek
    // leaves the reader and m_blocksLeft as they were.
    if (target + HEADER_SIZE > m_childrenEnd) throw Exception(Exception::BAD_LAYOUT, "offset points outside its group");
    reader.seekg(target);
    // Child k itself is included: with 3 offsets, k = 1 leaves 2.
    m_blocksLeft = uint32_t(m_map.size() - k);
    return true;
}

void BlockMappedGroup::serialize(std::ostream& out) {
    if (!isMapped()) {
        BlockGroup::serialize(out);
        return;
    }
    // Has to precede writeMap, which writes the stored table as it is; children may have been
    // added or resized since it was built.
    rebuildMap();
    getSize();
    writeHeader(out);
    writeMap(out);
    for (Block* b : m_blocks) b->serialize(out);
}

Block* BlockMappedGroup::copy() const {
    BlockMappedGroup* g = new BlockMappedGroup(m_header.type == TYPE_HASHED_MAPPED_GROUP);
    copyChildrenTo(*g);
    // The offsets are derived again from the copied children. Hash texts and file positions are
    // not carried over, as they belong to a read or a write.
    g->rebuildMap();
    return g;
}

// --- BlockNamedGroup -----------------------------------------------------------------------------

uint32_t BlockNamedGroup::getSize() {
    // The extra 2 is the name's length field: 22 bytes of children and a 5-byte name make 29.
    m_header.size = checkedSize(childrenSize() + m_name.size() + 2);
    return m_header.size;
}

void BlockNamedGroup::readName(FileReader& reader) {
    // Guards the subtraction below, which is unsigned and would wrap for a size of 0 or 1.
    if (m_header.size < 2) throw Exception(Exception::BAD_LAYOUT, "name length overruns its group");
    uint16_t length = readU16(reader, "name length");
    if (length > m_header.size - 2) throw Exception(Exception::BAD_LAYOUT, "name overruns its group");
    m_name.assign(length, '\0');
    if (length) readExact(reader, &m_name[0], length, "name");
}

void BlockNamedGroup::writeName(std::ostream& out) {
    if (m_name.size() > 0xFFFF) throw Exception(Exception::BAD_LAYOUT, "name longer than 65535 bytes");
    writeU16(out, uint16_t(m_name.size()));
    out.write(m_name.data(), std::streamsize(m_name.size()));
}

void BlockNamedGroup::serialize(std::ostream& out) {
    getSize();
    writeHeader(out);
    writeName(out);
    for (Block* b : m_blocks) b->serialize(out);
}

Block* BlockNamedGroup::copy() const {
    BlockNamedGroup* g = new BlockNamedGroup();
    copyChildrenTo(*g);
    g->m_name = m_name;
    return g;
}

// --- BlockProvider -------------------------------------------------------------------------------

Block* BlockProvider::getBlockByHeader(const Header& header) {
    Block* b = nullptr;
    switch (header.type) {
        case TYPE_GROUP: b = new BlockGroup(); break;
        case TYPE_MAPPED_GROUP: b = new BlockMappedGroup(false); break;
        case TYPE_HASHED_MAPPED_GROUP: b = new BlockMappedGroup(true); break;
        case TYPE_NAMED_GROUP: b = new BlockNamedGroup(); break;
        case TYPE_DATA: {
            // The data is sized when it is read, so a damaged size allocates nothing here.
            BlockData* d = new BlockData();
            d->Block::setHeader(header);
            return d;
        }
        // Type 0 ends here too, unlike in Dao::createBlockByType, which makes a plain block for
        // it.
        default: return nullptr;
    }
    b->setHeader(header);
    return b;
}

}  // namespace KDX
