/*
 * Ties the block tree to a file or a memory buffer, the object itself being the root group. The
 * two leading words are handled apart from the tree: open reads or writes them, and serialize
 * never does. Loading goes from open through loadHeader to deserialize, and saving from open to
 * serialize.
 */
#include "container/Dao.h"

#include "container/Bytes.h"
#include "container/Exception.h"

namespace KDX {

Dao::Dao(const std::string& name) : BlockMappedGroup(false), m_name(name) {}

Dao::~Dao() { close(); }

bool Dao::open(int mode) {
    if (m_open) close();
    if (mode == MODE_WRITE) {
        m_output.open(m_name, std::ios::binary | std::ios::out | std::ios::trunc);
        if (!m_output) return false;
        writeU32(m_output, m_words[0]);
        writeU32(m_output, m_words[1]);
    } else {
        if (!m_reader.open(m_name)) return false;
        readLeadingWords();
    }
    // Set only once opening has succeeded, so a failed open leaves the object closed.
    m_mode = mode;
    m_open = true;
    return true;
}

bool Dao::openBuffer(std::vector<uint8_t> bytes) {
    if (m_open) close();
    m_reader.openBuffer(std::move(bytes));
    readLeadingWords();
    m_mode = MODE_READ;
    m_open = true;
    return true;
}

void Dao::readLeadingWords() {
    // A file too short for them keeps the defaults; loadHeader then reports it as truncated.
    if (m_reader.size() < 8) return;
    m_words[0] = readU32(m_reader, "leading words");
    m_words[1] = readU32(m_reader, "leading words");
}

void Dao::close() {
    if (m_output.is_open()) {
        m_output.flush();
        m_output.close();
    }
    if (m_reader) m_reader.close();
    m_open = false;
}

bool Dao::loadHeader() {
    if (!m_open && !open(MODE_READ)) return false;
    // Seeks past the two leading words, so the header can be read again wherever the reader stood.
    m_reader.seekg(8);
    if (m_reader.remaining() < HEADER_SIZE) throw Exception(Exception::BAD_LAYOUT, "file ends before the root header");
    Header h = readHeader(m_reader);
    if (!isGroupType(h.type)) throw Exception(Exception::BAD_LAYOUT, "root block is not a group");
    if (h.size > m_reader.remaining()) throw Exception(Exception::BAD_LAYOUT, "root block runs past the end of the file");
    // Assigned after all checks, so a damaged root leaves the previous header in place.
    m_header = h;
    return true;
}

bool Dao::load() {
    if (!loadHeader()) return false;
    // The old children go only after the new root header has been accepted.
    clear();
    deserialize(m_reader, false);
    return true;
}

void Dao::saveTo(std::ostream& out) {
    // Needed here because no open call has written the words to this stream.
    writeU32(out, m_words[0]);
    writeU32(out, m_words[1]);
    serialize(out);
}

bool Dao::save() {
    if (!m_open || m_mode != MODE_WRITE) {
        if (!open(MODE_WRITE)) return false;
    }
    serialize(m_output);
    m_output.flush();
    return bool(m_output);
}

Block* Dao::createBlockByType(uint8_t type) {
    switch (type) {
        case TYPE_BLOCK: return new Block();
        case TYPE_GROUP: return new BlockGroup();
        case TYPE_MAPPED_GROUP: return new BlockMappedGroup(false);
        case TYPE_NAMED_GROUP: return new BlockNamedGroup();
        case TYPE_DATA: return new BlockData();
        case TYPE_HASHED_MAPPED_GROUP: return new BlockMappedGroup(true);
        default: return nullptr;
    }
}

Block* Dao::getBlockById(uint8_t type, uint8_t id) {
    // The first match wins, so a later child with the same type and id is not reached.
    for (Block* b : m_blocks) {
        if (b->header().type == type && b->header().id == id) return b;
    }
    Block* b = createBlockByType(type);
    if (!b) return nullptr;
    b->getHead().id = id;
    addBlock(b);
    return b;
}

// The empty test matters for an object that has read no hash: both texts are then empty and would
// compare equal.
bool Dao::verifyHash() const { return !getHash().empty() && getHash() == getReadedHash(); }

}  // namespace KDX
