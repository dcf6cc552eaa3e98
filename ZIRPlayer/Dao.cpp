/*
 * Loads a block-structured animation file into lookup tables and checks it on the way, so that
 * later reads can index those tables directly. open and openBuffer differ only in where the bytes
 * come from: both load the container header, then run parse, and on failure empty the tables,
 * close the stream and rethrow. parse walks the top-level blocks once, dispatching on block id,
 * and copies the contents into memory, except for frames. Frame bodies stay in the stream, and
 * parse keeps only their offset map, which seekToFrame later uses to position the reader.
 */
#include "ZIRPlayer/Dao.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ZIRPlayer/ByteCursor.h"
#include "ZIRPlayer/Exception.h"
#include "container/Exception.h"
#include "container/Iterators.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace ZIR {

namespace {

// The names are indexed by block id, so their order must follow the ids.
const char* blockName(uint8_t id) {
    static const char* names[] = {"metadata",         "bitmaps",          "palette",  "polygons",
                                  "frames",           "matrices",         "sequences", "alternative palettes",
                                  "visibility sets",  "bounding boxes"};
    return id < 10 ? names[id] : "block";
}

[[noreturn]] void fail(const std::string& why) { throw Exception(Exception::ERR_OPEN, why); }

// The caller passes the test result, because some blocks accept more than one type.
void expectType(const KDX::Header& h, bool ok, const char* what) {
    if (!ok) fail(std::string(blockName(h.id)) + " block has type " + std::to_string(h.type) + ", expected " + what);
}

// Reads a child's whole payload (already checked to lie inside the file by the walker).
void readPayload(KDX::FileReader& r, uint32_t size, std::vector<uint8_t>& out) {
    // The buffer is resized to the exact payload, so one vector can serve many blocks without old
    // bytes showing through.
    out.resize(size);
    if (size && r.read(out.data(), size) != size) fail("file ends inside a block");
}

void checkFinite(float v, const char* what) {
    if (!std::isfinite(v)) fail(std::string(what) + " is not a finite number");
}

}  // namespace

Dao::Dao(const std::string& path) : KDX::Dao(path), m_filename(path) {}

Dao::~Dao() = default;

void Dao::reset() {
    clear();  // the block tree, frames group included
    // m_frames points into the block tree that was just cleared and does not own its group, so it
    // must not outlive that call.
    m_frames = nullptr;
    m_fileHeader = {};
    m_boxSize = vec2();
    m_boxOffsets.clear();
    m_palette.clear();
    m_matrices.clear();
    m_bitmaps.clear();
    m_polygons.clear();
    m_animSets.clear();
    m_palettes.clear();
    m_visibilitySets.clear();
    m_blockList.clear();
}

bool Dao::open() {
    std::string full = engine::FileUtils::getInstance()->fullPathForFilename(m_filename);
    // A name the file utilities cannot resolve is tried as given.
    if (full.empty()) full = m_filename;
    // Packaged files are opened by their path inside the package: cut exactly "assets/".
    if (full.compare(0, 7, "assets/") == 0) full = full.substr(7);
    engine::logPrint(engine::LOG_DEBUG, "ZIR", "myfilename:%s", full.c_str());
    setName(full);
    try {
        if (!loadHeader()) fail("cannot open " + full);
        parse();
    } catch (...) {
        // A failed open leaves no half-filled tables behind, and the caller gets the original
        // exception.
        reset();
        KDX::Dao::close();
        throw;
    }
    return true;
}

bool Dao::openBuffer(std::vector<uint8_t> bytes) {
    try {
        if (!KDX::Dao::openBuffer(std::move(bytes))) fail("file shorter than its leading words");
        if (!loadHeader()) fail("cannot open " + m_filename);
        parse();
    } catch (...) {
        reset();
        KDX::Dao::close();
        throw;
    }
    return true;
}

void Dao::close() { KDX::Dao::close(); }

void Dao::parse() {
    reset();
    KDX::FileReader& r = getIStream();
    bool seen[10] = {};
    // Counts frames over all sequences in the file, not per sequence, and is 64 bits wide so that
    // the sum cannot wrap before the limit is tested.
    uint64_t sequenceFrames = 0;
    std::vector<uint8_t> payload;
    // Where each child header of the frames block starts, relative to the children area.
    std::vector<uint64_t> frameChildren;

    for (KDX::BlockGroupIterator it(r, *this); !it.eob(); ++it) {
        const KDX::Header h = it.header();
        // Recorded before any check, so blocks with unknown ids are listed too.
        m_blockList.push_back(BlockInfo{h.id, h.type, h.size, it.headerPosition()});
        if (h.type == 0 || h.type > 5) {
            throw KDX::Exception(KDX::Exception::BAD_BLOCK_TYPE, "top-level block of type " + std::to_string(h.type));
        }
        // Unknown ids are skipped rather than refused. This also keeps the index into seen within
        // bounds.
        if (h.id > BLOCK_BOXES) continue;
        // The bitmap and polygon cases append to their tables, so a second block would shift the
        // numbering instead of replacing it.
        if (seen[h.id]) fail(std::string(blockName(h.id)) + " block appears twice");
        seen[h.id] = true;

        switch (h.id) {
            case BLOCK_METADATA: {
                expectType(h, h.type == KDX::TYPE_DATA, "data");
                readPayload(r, h.size, payload);
                ByteCursor c(payload.data(), payload.size(), Exception::ERR_OPEN);
                for (auto& w : m_fileHeader) w = c.u16("metadata");
                // A zero count would make the "count - 1" in seekToFrame wrap, and a zero rate
                // would leave Core dividing by zero for its frame time.
                if (m_fileHeader[1] == 0) fail("frame count is 0");
                if (m_fileHeader[4] == 0) fail("frame rate is 0");
                break;
            }
            case BLOCK_BITMAPS:
            case BLOCK_POLYGONS: {
                expectType(h, KDX::isGroupType(h.type), "a group");
                for (KDX::BlockHeaderGroupIterator child(r, h); !child.eob(); ++child) {
                    uint32_t size = child->size;
                    // Makes the "size - 4" below unable to wrap. The four bytes are width and
                    // height for a bitmap, or the vertex count for a polygon.
                    if (size < 4) fail(std::string(blockName(h.id)) + ": entry shorter than its counts");
                    uint8_t head[4];
                    if (r.read(head, 4) != 4) fail("file ends inside a block");
                    if (h.id == BLOCK_BITMAPS) {
                        Bitmap b;
                        b.width = uint16_t(head[0] | (head[1] << 8));
                        b.height = uint16_t(head[2] | (head[3] << 8));
                        // The product is taken in 64 bits, since 65535 x 65535 x 4 is about 17
                        // billion. A 16 x 8 bitmap needs 512 bytes, so its entry must be at least
                        // 516 long. Bytes beyond that are ignored.
                        uint64_t bytes = uint64_t(b.width) * b.height * 4;
                        if (bytes > size - 4) fail("bitmap " + std::to_string(m_bitmaps.size()) + ": pixels overrun the entry");
                        // Allocated only after the size check, so a false width or height cannot
                        // ask for more memory than the entry holds.
                        b.pixels.resize(size_t(bytes));
                        if (bytes && r.read(b.pixels.data(), size_t(bytes)) != bytes) fail("file ends inside a bitmap");
                        m_bitmaps.push_back(std::move(b));
                    } else {
                        Polygon p;
                        p.count = uint32_t(head[0]) | (uint32_t(head[1]) << 8) | (uint32_t(head[2]) << 16) |
                                  (uint32_t(head[3]) << 24);
                        std::string which = "polygon " + std::to_string(m_polygons.size());
                        // Widened because a count of 0x40000000 times 4 would be 0 in 32 bits.
                        // Once this and the vertex limit have passed, the 32-bit product given to
                        // readPayload is exact.
                        if (uint64_t(p.count) * 4 > size - 4) fail(which + ": vertices overrun the entry");
                        if (p.count > MAX_POLYGON_VERTICES) fail(which + ": more than 65023 vertices");
                        readPayload(r, p.count * 4, payload);
                        p.vertices.resize(p.count);
                        for (uint32_t i = 0; i < p.count; ++i) {
                            const uint8_t* q = &payload[size_t(i) * 4];
                            // Coordinates are signed and little-endian: bytes FE FF make 0xFFFE,
                            // which is -2.
                            p.vertices[i].x = int16_t(uint16_t(q[0] | (q[1] << 8)));
                            p.vertices[i].y = int16_t(uint16_t(q[2] | (q[3] << 8)));
                        }
                        m_polygons.push_back(std::move(p));
                    }
                }
                break;
            }
            case BLOCK_PALETTE: {
                expectType(h, h.type == KDX::TYPE_DATA, "data");
                readPayload(r, h.size, payload);
                // A tail shorter than one colour is dropped, so 10 bytes give 2 colours.
                m_palette.resize(payload.size() / 4);
                for (size_t i = 0; i < m_palette.size(); ++i) {
                    const uint8_t* q = &payload[i * 4];
                    // The main palette is premultiplied once, here, so users of m_palette must not
                    // do it again.
                    m_palette[i] = premultiply(RGBA(q[0], q[1], q[2], q[3]));
                }
                break;
            }
            case BLOCK_FRAMES: {
                // Only the mapped group types carry the frame-to-offset map read below, and this
                // check is what makes the static_cast valid.
                expectType(h, h.type == KDX::TYPE_MAPPED_GROUP || h.type == KDX::TYPE_HASHED_MAPPED_GROUP,
                           "a mapped group");
                m_frames = static_cast<KDX::BlockMappedGroup*>(it.getBlock());
                m_frames->readMap(r);
                // The children's headers, so that a frame offset can be checked to name one.
                for (uint64_t pos = m_frames->childrenStart(), end = m_frames->childrenEnd(); pos < end;) {
                    // The space left is tested before each header is read, and pos is 64 bits
                    // wide, so a huge child size cannot wrap back into range. If the first frame
                    // has a payload of 100 bytes, the recorded offsets begin 0, HEADER_SIZE + 100.
                    if (end - pos < KDX::HEADER_SIZE) fail("frames block ends inside a frame header");
                    r.seekg(pos);
                    const KDX::Header child = KDX::readHeader(r);
                    frameChildren.push_back(pos - m_frames->childrenStart());
                    pos += KDX::HEADER_SIZE + uint64_t(child.size);
                    if (pos > end) fail("a frame overruns the frames block");
                }
                break;
            }
            case BLOCK_MATRICES: {
                expectType(h, h.type == KDX::TYPE_DATA, "data");
                readPayload(r, h.size, payload);
                // One matrix is 16 floats of 4 bytes, hence 64. An incomplete last matrix is
                // dropped.
                m_matrices.resize(payload.size() / 64);
                for (size_t i = 0; i < m_matrices.size(); ++i) {
                    ByteCursor c(&payload[i * 64], 64, Exception::ERR_OPEN);
                    for (int k = 0; k < 16; ++k) m_matrices[i].m[k] = c.f32("matrix");
                }
                break;
            }
            case BLOCK_SEQUENCES:
            case BLOCK_PALETTES:
            case BLOCK_VISIBILITY: {
                expectType(h, KDX::isGroupType(h.type), "a group");
                for (KDX::BlockHeaderGroupIterator child(r, h); !child.eob(); ++child) {
                    if (h.id == BLOCK_PALETTES && (child->type == 0 || child->type > 5)) {
                        throw KDX::Exception(KDX::Exception::BAD_BLOCK_TYPE,
                                             "palette entry of type " + std::to_string(child->type));
                    }
                    readPayload(r, child->size, payload);
                    ByteCursor c(payload.data(), payload.size(), Exception::ERR_OPEN);
                    std::string name = c.name(blockName(h.id));
                    if (h.id == BLOCK_SEQUENCES) {
                        uint16_t ranges = c.u16("sequence");
                        // Checks the space for all ranges at once, so a short entry fails before
                        // any part is added.
                        c.need(uint64_t(ranges) * 4, "sequence ranges");
                        AnimSet set;
                        for (uint16_t k = 0; k < ranges; ++k) {
                            AnimRange range;
                            range.from = c.u16("sequence");
                            range.to = c.u16("sequence");
                            // Ranges include both ends and may run backwards: 3 to 5 and 5 to 3
                            // both count 3 frames.
                            sequenceFrames += range.from <= range.to ? range.to - range.from + 1u : range.from - range.to + 1u;
                            if (sequenceFrames > MAX_SEQUENCE_FRAMES) fail("sequences hold more than 4194304 frames");
                            set.addPart(range);
                        }
                        m_animSets.emplace(name, std::move(set));
                    } else if (h.id == BLOCK_PALETTES) {
                        // Alternative palettes have no stored count; whatever follows the name is
                        // split into 4-byte colours.
                        size_t n = c.remaining() / 4;
                        ColorData colours(n);
                        for (size_t k = 0; k < n; ++k) {
                            const uint8_t* q = c.bytes(4, "palette");
                            // Stored as read, without the premultiply step used for the main
                            // palette.
                            colours[k] = RGBA(q[0], q[1], q[2], q[3]);
                        }
                        m_palettes.emplace(name, std::move(colours));
                    } else {
                        uint16_t entries = c.u16("visibility set");
                        VisibilitySet set(name);
                        for (uint16_t k = 0; k < entries; ++k) {
                            std::string layer = c.name("visibility entry");
                            bool visible = c.u8("visibility entry") != 0;
                            // A layer listed twice keeps its first entry.
                            if (set.getEntries().count(layer) == 0) set.setVisibility(layer, visible);
                        }
                        m_visibilitySets.emplace(name, std::move(set));
                    }
                }
                break;
            }
            case BLOCK_BOXES: {
                expectType(h, h.type == KDX::TYPE_DATA, "data");
                // The number of offsets comes from the metadata, so that block has to be parsed
                // first.
                if (!seen[BLOCK_METADATA]) fail("bounding boxes come before the metadata");
                uint32_t frames = m_fileHeader[1];
                // The size takes 8 bytes and each frame's offset another 8, so 10 frames need at
                // least 88 bytes. A longer block is accepted.
                if (h.size < 8 + uint64_t(frames) * 8) fail("bounding boxes shorter than the frame count");
                readPayload(r, h.size, payload);
                ByteCursor c(payload.data(), payload.size(), Exception::ERR_OPEN);
                m_boxSize.x = c.f32("box");
                m_boxSize.y = c.f32("box");
                // The finite test comes before the sign test because NaN is not less than 0 and
                // would pass it.
                checkFinite(m_boxSize.x, "box width");
                checkFinite(m_boxSize.y, "box height");
                if (m_boxSize.x < 0 || m_boxSize.y < 0) fail("box size is negative");
                m_boxOffsets.resize(frames);
                for (auto& o : m_boxOffsets) {
                    o.x = c.f32("box");
                    o.y = c.f32("box");
                    checkFinite(o.x, "box offset");
                    checkFinite(o.y, "box offset");
                }
                break;
            }
        }
    }

    // Only these three blocks are required. Leaving out any other just leaves its table empty.
    if (!seen[BLOCK_METADATA]) fail("no metadata block");
    if (!seen[BLOCK_FRAMES]) fail("no frames block");
    if (!seen[BLOCK_BOXES]) fail("no bounding-box block");
    uint32_t frames = m_fileHeader[1];
    const auto& map = m_frames->getMap();
    // A map longer than the frame count is accepted, but its extra entries are neither checked
    // below nor reached by seekToFrame.
    if (map.size() < frames) {
        fail("frames block holds " + std::to_string(map.size()) + " frames, metadata says " + std::to_string(frames));
    }
    uint64_t area = m_frames->childrenEnd() - m_frames->childrenStart();
    // Each used offset must name the start of a child header, not just some byte inside the block,
    // or a seek would read frame data as a header. Two frames may share one child.
    for (uint32_t k = 0; k < frames; ++k) {
        if (uint64_t(map[k]) + KDX::HEADER_SIZE > area) fail("frame " + std::to_string(k) + " lies outside the frames block");
        // Children are walked in file order, so the list is sorted.
        if (!std::binary_search(frameChildren.begin(), frameChildren.end(), uint64_t(map[k]))) {
            fail("frame " + std::to_string(k) + " points inside the frames block but not at a frame");
        }
    }
}

// Turns the map's relative offset into a position in the stream. The index is not checked here, so
// callers must keep it below the map's size.
uint64_t Dao::getFrameOffset(uint32_t frame) const { return m_frames->childrenStart() + m_frames->getMap()[frame]; }

uint64_t Dao::getFramesEnd() const { return m_frames->childrenEnd(); }

// A frame past the end is not an error: with 10 frames, asking for 12 prints a warning and
// positions on frame 9. Core::internalSeek clamps its own counter the same way, so the two stay in
// step.
void Dao::seekToFrame(uint32_t frame) {
    uint32_t count = getFramesCount();
    if (frame >= count) {
        std::printf("ZIR Warning: %d\n", int(Exception::ERR_MISSING));
        std::fflush(stdout);
        frame = count - 1;
    }
    m_frames->seekTo(getIStream(), frame);
}

// Returns null for an unknown name, which Core::setAnimSet takes as the whole file. The pointer
// leads into this object's table and dies when reset empties it.
AnimSet* Dao::getAnimSetByName(const std::string& name) {
    auto it = m_animSets.find(name);
    return it == m_animSets.end() ? nullptr : &it->second;
}

// Unlike the other two lookups, this one never returns null: an unknown name gives the main
// palette.
const ColorData* Dao::getColorDataByName(const std::string& name) const {
    auto it = m_palettes.find(name);
    return it == m_palettes.end() ? &m_palette : &it->second;
}

// Null for an unknown name makes Core::setVisibilitySet fall back to its default set.
VisibilitySet* Dao::getVisibilitySetByName(const std::string& name) {
    auto it = m_visibilitySets.find(name);
    return it == m_visibilitySets.end() ? nullptr : &it->second;
}

}  // namespace ZIR
