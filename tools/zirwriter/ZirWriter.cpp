/*
 * Turns an animation described in memory into the bytes of a KDX container. A RenderProgram
 * collects opcodes, a Layer takes over its finished bytes, and toContainer() converts each layer
 * tree recursively into blocks beside the tables of bitmaps, colours, polygons and matrices.
 * bytes() serialises that container in memory, and save() puts the result on disk. Programs refer
 * to table entries by index and no index is checked here, so the order in which a caller fills the
 * vectors decides what a program draws.
 */
#include "zirwriter/ZirWriter.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "container/Block.h"

namespace zirwriter {

namespace {

// Low byte first whatever the host's byte order: 0x1234 becomes 34 12. The other number helpers
// keep the same order.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Copies the bit pattern through memcpy, since reading a float through an integer pointer is
// undefined in C++. 1.0f is 0x3F800000 and is written 00 00 80 3F.
void putFloat(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(out, bits);
}
// A byte count and then the bytes, with no terminator: "hat" gives 03 00 68 61 74. The count has
// 16 bits, so a name must not exceed 65535 bytes.
void putName(std::vector<uint8_t>& out, const std::string& name) {
    put16(out, uint16_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

// Returns a bare pointer from new; it ends in an addBlock() call, either directly or by way of
// layerBlock().
KDX::BlockData* data(uint8_t id, std::vector<uint8_t> bytes) {
    auto* b = new KDX::BlockData();
    b->getHead().id = id;
    b->bytes() = std::move(bytes);
    return b;
}

// Recurses once per level of the layer tree, keeping the children in order. A masked layer becomes
// the same block class as a plain group and differs by its id, 3 instead of 1, so the position of
// the mask as first child must survive.
KDX::Block* layerBlock(const Layer& layer) {
    switch (layer.kind) {
        case Layer::RENDER: return data(5, layer.bytes);
        case Layer::RAW: {
            // A data block keeps the type byte it is given when written.
            auto* b = data(layer.rawId, layer.bytes);
            b->getHead().type = layer.rawType;
            return b;
        }
        case Layer::NAMED: {
            auto* g = new KDX::BlockNamedGroup();
            g->getHead().id = 2;
            g->setName(layer.name);
            for (const Layer& c : layer.children) g->addBlock(layerBlock(c));
            return g;
        }
        case Layer::MASKED:
        case Layer::GROUP: {
            auto* g = new KDX::BlockGroup();
            g->getHead().id = layer.kind == Layer::MASKED ? 3 : 1;
            for (const Layer& c : layer.children) g->addBlock(layerBlock(c));
            return g;
        }
    }
    // Reached only if kind holds a value outside the enum, because every enumerator returns above.
    return nullptr;
}

}  // namespace

// --- RenderProgram -------------------------------------------------------------------------------

RenderProgram::RenderProgram(uint16_t baseDepth) { u16(baseDepth); }
void RenderProgram::u16(uint16_t v) { put16(m_bytes, v); }
// Six floats in array order, 24 bytes, without a count.
void RenderProgram::floats(const TextureMatrix& m) {
    for (float f : m) putFloat(m_bytes, f);
}
// Like the other opcode methods, appends one opcode byte and its operands and returns the program
// for chaining, so the order of the calls is the order in the file.
RenderProgram& RenderProgram::matrix(uint16_t index) {
    m_bytes.push_back(1);
    u16(index);
    return *this;
}
RenderProgram& RenderProgram::color(uint16_t index) {
    m_bytes.push_back(2);
    u16(index);
    return *this;
}
RenderProgram& RenderProgram::bitmap(uint16_t index, const TextureMatrix& m) {
    m_bytes.push_back(3);
    u16(index);
    floats(m);
    return *this;
}
RenderProgram& RenderProgram::polygon(uint16_t index) {
    m_bytes.push_back(4);
    u16(index);
    return *this;
}
// The offset is stored as given and not subtracted here: polygonAt(5, 10) appends 05 05 00 0A 00.
RenderProgram& RenderProgram::polygonAt(uint16_t index, uint16_t depthOffset) {
    m_bytes.push_back(5);
    u16(index);
    u16(depthOffset);
    return *this;
}
RenderProgram& RenderProgram::stepDepth() {
    m_bytes.push_back(6);
    return *this;
}
// The operand order is fixed: bitmap, colour, then matrix, 29 bytes with the opcode.
RenderProgram& RenderProgram::tinted(uint16_t bitmap, uint16_t color, const TextureMatrix& m) {
    m_bytes.push_back(8);
    u16(bitmap);
    u16(color);
    floats(m);
    return *this;
}
RenderProgram& RenderProgram::raw(std::vector<uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}
// Sets a flag that bytes() reads, so it may stand anywhere in the chain.
RenderProgram& RenderProgram::withoutEnd() {
    m_end = false;
    return *this;
}
// Works on a copy, so the end opcode never enters m_bytes and the program can still be extended
// afterwards. RenderProgram().color(0).polygon(0) yields 00 00, 02 00 00, 04 00 00 and the end 00,
// nine bytes.
std::vector<uint8_t> RenderProgram::bytes() const {
    std::vector<uint8_t> out = m_bytes;
    if (m_end) out.push_back(0);
    return out;
}

// --- Layer ---------------------------------------------------------------------------------------

Layer Layer::group(std::vector<Layer> children) {
    Layer l;
    l.kind = GROUP;
    l.children = std::move(children);
    return l;
}
Layer Layer::named(const std::string& name, std::vector<Layer> children) {
    Layer l;
    l.kind = NAMED;
    l.name = name;
    l.children = std::move(children);
    return l;
}
// The mask always takes index 0, so even with empty content the layer has one child.
Layer Layer::masked(Layer mask, std::vector<Layer> content) {
    Layer l;
    l.kind = MASKED;
    l.children.push_back(std::move(mask));
    for (auto& c : content) l.children.push_back(std::move(c));
    return l;
}
// Takes a snapshot: opcodes added to the program later do not reach this layer.
Layer Layer::render(const RenderProgram& program) {
    Layer l;
    l.kind = RENDER;
    l.bytes = program.bytes();
    return l;
}
Layer Layer::raw(uint8_t id, uint8_t type, std::vector<uint8_t> payload) {
    Layer l;
    l.kind = RAW;
    l.rawId = id;
    l.rawType = type;
    l.bytes = std::move(payload);
    return l;
}

// --- Animation -----------------------------------------------------------------------------------

std::unique_ptr<KDX::Dao> Animation::toContainer(const std::string& path) const {
    auto dao = std::make_unique<KDX::Dao>(path);
    // The same flag selects the table type of the bitmap, polygon and frame groups below.
    // Sequences, palettes and visibility sets stay plain groups either way.
    if (hashedTables) dao->getHead().type = KDX::TYPE_HASHED_MAPPED_GROUP;
    // The filter covers ids 0 to 9 but not extraBlocks, so a test can omit block 2 and supply its
    // own block with that id.
    auto want = [&](uint8_t id) { return omit.count(id) == 0; };

    if (want(0)) {
        std::vector<uint8_t> meta;
        put16(meta, word0);
        // Zero is a valid override; only a negative value means the real count. The field holds 16
        // bits.
        put16(meta, uint16_t(frameCountOverride >= 0 ? frameCountOverride : int(frames.size())));
        put16(meta, canvasWidth);
        put16(meta, canvasHeight);
        put16(meta, fps);
        put16(meta, word5);
        dao->addBlock(data(0, std::move(meta)));
    }
    if (want(1)) {
        auto* g = new KDX::BlockMappedGroup(hashedTables);
        g->getHead().id = 1;
        for (const Bitmap& b : bitmaps) {
            std::vector<uint8_t> bytes;
            put16(bytes, b.width);
            put16(bytes, b.height);
            // The pixels are copied whole and not compared with width and height, so a well-formed
            // bitmap needs exactly width * height * 4 bytes here.
            bytes.insert(bytes.end(), b.rgba.begin(), b.rgba.end());
            g->addBlock(data(0, std::move(bytes)));
        }
        dao->addBlock(g);
    }
    if (want(2)) {
        std::vector<uint8_t> bytes;
        // No count is stored; it follows from the block's length at four bytes per colour.
        for (const RGBA& c : palette) bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
        dao->addBlock(data(2, std::move(bytes)));
    }
    if (want(3)) {
        auto* g = new KDX::BlockMappedGroup(hashedTables);
        g->getHead().id = 3;
        for (const auto& poly : polygons) {
            std::vector<uint8_t> bytes;
            put32(bytes, uint32_t(poly.size()));
            for (const sVec2& v : poly) {
                // The cast keeps the two's complement bits, so -1 is written FF FF.
                put16(bytes, uint16_t(v.x));
                put16(bytes, uint16_t(v.y));
            }
            g->addBlock(data(0, std::move(bytes)));
        }
        dao->addBlock(g);
    }
    if (want(4)) {
        auto* g = new KDX::BlockMappedGroup(hashedTables);
        g->getHead().id = 4;
        for (const Layer& f : frames) g->addBlock(layerBlock(f));
        dao->addBlock(g);
    }
    if (want(5)) {
        std::vector<uint8_t> bytes;
        for (const mat4& m : matrices)
            for (float f : m.m) putFloat(bytes, f);
        dao->addBlock(data(5, std::move(bytes)));
    }
    if (want(6)) {
        auto* g = new KDX::BlockGroup();
        g->getHead().id = 6;
        for (const NamedRanges& s : sequences) {
            std::vector<uint8_t> bytes;
            putName(bytes, s.name);
            put16(bytes, uint16_t(s.ranges.size()));
            for (const AnimRange& r : s.ranges) {
                // A range may run backwards and is stored as it stands: 23 to 16 becomes 17 00 10
                // 00.
                put16(bytes, uint16_t(r.from));
                put16(bytes, uint16_t(r.to));
            }
            g->addBlock(data(0, std::move(bytes)));
        }
        dao->addBlock(g);
    }
    if (want(7)) {
        auto* g = new KDX::BlockGroup();
        g->getHead().id = 7;
        for (const NamedPalette& p : palettes) {
            std::vector<uint8_t> bytes;
            putName(bytes, p.name);
            for (const RGBA& c : p.colours) bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
            g->addBlock(data(0, std::move(bytes)));
        }
        dao->addBlock(g);
    }
    if (want(8)) {
        auto* g = new KDX::BlockGroup();
        g->getHead().id = 8;
        for (const NamedVisibility& v : visibilitySets) {
            std::vector<uint8_t> bytes;
            putName(bytes, v.name);
            put16(bytes, uint16_t(v.entries.size()));
            for (const auto& e : v.entries) {
                putName(bytes, e.first);
                bytes.push_back(e.second ? 1 : 0);
            }
            g->addBlock(data(0, std::move(bytes)));
        }
        dao->addBlock(g);
    }
    if (want(9)) {
        std::vector<uint8_t> bytes;
        putFloat(bytes, boxWidth);
        putFloat(bytes, boxHeight);
        // Follows the same count as block 0, so both agree under an override. An override of 3
        // gives two box floats and six offset floats, 32 bytes, even with a single frame; offsets
        // beyond the count are dropped.
        size_t n = frameCountOverride >= 0 ? size_t(frameCountOverride) : frames.size();
        for (size_t i = 0; i < n; ++i) {
            ZIR::vec2 o = i < boxOffsets.size() ? boxOffsets[i] : ZIR::vec2();
            putFloat(bytes, o.x);
            putFloat(bytes, o.y);
        }
        dao->addBlock(data(9, std::move(bytes)));
    }
    for (const RawBlock& r : extraBlocks) {
        KDX::Block* b = data(r.id, r.payload);
        // Set after data() has built the block, so the requested type replaces the one from
        // construction.
        b->getHead().type = r.type;
        dao->addBlock(b);
    }
    return dao;
}

std::vector<uint8_t> Animation::bytes() const {
    std::ostringstream out(std::ios::binary);
    toContainer()->saveTo(out);
    const std::string s = out.str();
    return std::vector<uint8_t>(s.begin(), s.end());
}

bool Animation::save(const std::string& path) const {
    // The whole file is built before the path is opened, because opening truncates whatever was
    // there.
    std::vector<uint8_t> b = bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(out);
}

std::vector<sVec2> rectangle(int16_t x, int16_t y, int16_t w, int16_t h) {
    // The middle two corners are shared by both triangles of the strip; going round the outline
    // instead would draw a crossed shape. rectangle(0, 0, 200, 200) gives (0,0), (0,200), (200,0),
    // (200,200).
    return {sVec2{x, y}, sVec2{x, int16_t(y + h)}, sVec2{int16_t(x + w), y}, sVec2{int16_t(x + w), int16_t(y + h)}};
}

Bitmap checker(uint16_t width, uint16_t height, RGBA a, RGBA b) {
    Bitmap bm;
    bm.width = width;
    bm.height = height;
    bm.rgba.reserve(size_t(width) * height * 4);
    for (uint16_t y = 0; y < height; ++y)
        for (uint16_t x = 0; x < width; ++x) {
            // Cells are 4 pixels wide and high, starting with a: (5, 0) gives 1 + 0, odd, so b;
            // (5, 4) gives 1 + 1, even, so a.
            const RGBA& c = ((x / 4 + y / 4) % 2) ? b : a;
            bm.rgba.insert(bm.rgba.end(), {c.r, c.g, c.b, c.a});
        }
    return bm;
}

}  // namespace zirwriter
