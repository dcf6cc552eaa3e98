/*
 * Walks the children of a group block, one header at a time, through a FileReader shared with the
 * caller. Both walkers fix the group's end from its header size, consume the offset table or name
 * that precedes the children, and then read the first child header. operator++ seeks to the
 * current child's end, so between steps the caller may read as much or as little of the payload as
 * it likes. One walker builds blocks into the group on request; the other keeps just the headers,
 * the table and the name.
 */
#include "container/Iterators.h"

#include "container/Bytes.h"
#include "container/Exception.h"

namespace KDX {

namespace {

// First byte after a payload of `size` bytes starting at the reader's position, checked against
// the file.
uint64_t payloadEnd(FileReader& reader, uint32_t size) {
    // The position is 64 bits wide, so a size close to 4 GiB does not wrap the sum.
    uint64_t end = reader.tellg() + size;
    if (end > reader.size()) throw Exception(Exception::BAD_LAYOUT, "group payload runs past the end of the file");
    return end;
}

// Reads the child header at the reader's position, which must leave room for it before `end`.
bool readChild(FileReader& reader, uint64_t end, uint64_t& headerPosition, Header& header, uint64_t& next) {
    uint64_t pos = reader.tellg();
    // Standing exactly on the end is the normal finish. A remainder too short for a header is an
    // error, not an end.
    if (pos == end) return false;
    // pos > end is tested first because end - pos is unsigned and would wrap to a huge number.
    if (pos > end || end - pos < HEADER_SIZE) throw Exception(Exception::BAD_LAYOUT, "child header overruns its group");
    headerPosition = pos;
    header = readHeader(reader);
    next = pos + HEADER_SIZE + header.size;
    if (next > end) throw Exception(Exception::BAD_LAYOUT, "child block overruns its group");
    return true;
}

}  // namespace

BlockGroupIterator::BlockGroupIterator(FileReader& reader, BlockGroup& group) : m_reader(reader), m_group(group) {
    uint8_t type = group.header().type;
    m_end = payloadEnd(reader, group.header().size);
    // The header decides what precedes the children; an object of another group form (a container
    // root whose file says "named", say) reads it into a stand-in.
    if (type == TYPE_MAPPED_GROUP || type == TYPE_HASHED_MAPPED_GROUP) {
        if (auto* mapped = dynamic_cast<BlockMappedGroup*>(&group)) {
            mapped->readMap(reader);
        } else {
            BlockMappedGroup standIn;
            standIn.setHeader(group.header());
            standIn.readMap(reader);
        }
    } else if (type == TYPE_NAMED_GROUP) {
        if (auto* named = dynamic_cast<BlockNamedGroup*>(&group)) {
            named->readName(reader);
        } else {
            BlockNamedGroup standIn;
            standIn.setHeader(group.header());
            standIn.readName(reader);
        }
    }
    readChildHeader();
}

void BlockGroupIterator::readChildHeader() {
    // Forgets the previous child's block, which stays with the group, so that getBlock() builds a
    // new one for this child.
    m_block = nullptr;
    m_atEnd = !readChild(m_reader, m_end, m_headerPosition, m_header, m_next);
}

Block* BlockGroupIterator::getBlock() {
    if (m_atEnd) return nullptr;
    // Builds once per child: further calls return the same pointer and do not add the block to the
    // group again.
    if (!m_block) {
        m_block = BlockProvider::getBlockByHeader(m_header);
        if (!m_block) throw Exception(Exception::BAD_BLOCK_TYPE, "block type " + std::to_string(m_header.type) + " cannot be built");
        m_group.addBlock(m_block);
    }
    return m_block;
}

BlockGroupIterator& BlockGroupIterator::operator++() {
    if (m_atEnd) return *this;
    if (m_reader.tellg() != m_next) m_reader.seekg(m_next);
    readChildHeader();
    return *this;
}

BlockHeaderGroupIterator::BlockHeaderGroupIterator(FileReader& reader, const Header& header) : m_reader(reader) {
    m_end = payloadEnd(reader, header.size);
    if (header.type == TYPE_HASHED_MAPPED_GROUP || header.type == TYPE_MAPPED_GROUP) {
        uint64_t room = m_end - reader.tellg();
        if (header.type == TYPE_HASHED_MAPPED_GROUP) {
            if (room < HASH_TEXT_SIZE) throw Exception(Exception::BAD_LAYOUT, "hash text overruns its group");
            reader.seekg(reader.tellg() + HASH_TEXT_SIZE);
            room -= HASH_TEXT_SIZE;
        }
        if (room < 4) throw Exception(Exception::BAD_LAYOUT, "offset count overruns its group");
        uint32_t count = readU32(reader, "offset count");
        // The product is taken in 64 bits: a count of 0x40000001 times 4 would be 4 in 32 bits and
        // pass. With 100 bytes of room, 96 remain after the count, so 24 offsets fit and 25 throw.
        // The check stands before the resize so that a damaged count cannot cause a huge
        // allocation.
        if (uint64_t(count) * 4 > room - 4) throw Exception(Exception::BAD_LAYOUT, "offset table overruns its group");
        m_map.resize(count);
        for (uint32_t i = 0; i < count; ++i) m_map[i] = readU32(reader, "offset table");
    } else if (header.type == TYPE_NAMED_GROUP) {
        uint64_t room = m_end - reader.tellg();
        if (room < 2) throw Exception(Exception::BAD_LAYOUT, "name length overruns its group");
        uint16_t length = readU16(reader, "name length");
        if (length > room - 2) throw Exception(Exception::BAD_LAYOUT, "name overruns its group");
        m_name.resize(length);
        if (length) readExact(reader, &m_name[0], length, "name");
    }
    readChildHeader();
}

void BlockHeaderGroupIterator::readChildHeader() {
    m_atEnd = !readChild(m_reader, m_end, m_headerPosition, m_header, m_next);
}

BlockHeaderGroupIterator& BlockHeaderGroupIterator::operator++() {
    if (m_atEnd) return *this;
    if (m_reader.tellg() != m_next) m_reader.seekg(m_next);
    readChildHeader();
    return *this;
}

BlockHeaderGroupIterator& BlockHeaderGroupIterator::unsafeInc() {
    // If the reader stood inside the child's payload, those bytes would be parsed as a header.
    if (!m_atEnd) readChildHeader();
    return *this;
}

void BlockHeaderGroupIterator::skip() {
    // With the end flag set, a later ++ does nothing and leaves the reader behind the group.
    m_reader.seekg(m_end);
    m_atEnd = true;
}

}  // namespace KDX
