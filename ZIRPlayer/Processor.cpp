/*
 * Interprets one stored frame and turns it into renderer calls. processFrame places the stream on
 * the frame and brackets the work with begin and end; processChildren and processBlock recurse
 * through the nested layers, and processRenderBlock runs the opcode programs found in them.
 * Matrix, bitmap and polygon indices are checked against the reader's tables, colours against the
 * palette the core has selected. The stream position and the current colour are shared by these
 * steps.
 */
#include "ZIRPlayer/Processor.h"

#include <string>

#include "ZIRPlayer/ByteCursor.h"
#include "ZIRPlayer/Core.h"
#include "ZIRPlayer/Dao.h"
#include "ZIRPlayer/Exception.h"
#include "ZIRPlayer/FrameRenderer.h"
#include "container/Exception.h"
#include "container/Iterators.h"

namespace ZIR {

namespace {

// Ids of blocks inside a frame, numbered apart from the top-level ids: 5 means matrices there and
// a render program here.
enum LayerId : uint8_t { LAYER = 1, NAMED_LAYER = 2, MASKED_LAYER = 3, RENDER_BLOCK = 5 };

[[noreturn]] void bad(const std::string& why) { throw Exception(Exception::ERR_FRAME, why); }

// Must come before each lookup, as palette[i] does no checking of its own.
void checkIndex(size_t index, size_t count, const char* what) {
    if (index >= count) bad(std::string(what) + " " + std::to_string(index) + " of " + std::to_string(count));
}

}  // namespace

Processor::Processor(Core* core, Dao* dao, FrameRenderer* renderer)
    : m_core(core), m_dao(dao), m_renderer(renderer), m_reader(&dao->getIStream()) {}

void Processor::initializeGLResources() { m_renderer->initializeGLResources(); }

void Processor::clearGLResources() { m_renderer->clearGLResources(); }

void Processor::processFrame(uint32_t frame) {
    uint64_t position = m_dao->getFrameOffset(frame);
    uint64_t end = m_dao->getFramesEnd();
    if (m_reader->tellg() != position) m_reader->seekg(position);
    m_renderer->begin();
    try {
        // Two levels are needed: what the inner handler throws would not reach a second handler of
        // the same try, and end would then be missed.
        try {
            // Once this has passed, the subtraction in the size check below cannot wrap round.
            if (end - position < KDX::HEADER_SIZE) bad("frame header overruns the frames block");
            m_header = KDX::readHeader(*m_reader);
            if (m_header.size > end - position - KDX::HEADER_SIZE) bad("frame " + std::to_string(frame) + " overruns the frames block");
            // Stops the previous frame's colour from carrying over to polygons drawn before any
            // colour opcode.
            m_color = RGBA();
            processChildren(m_header, 0);
        } catch (const KDX::Exception& e) {
            bad("frame " + std::to_string(frame) + ": " + e.getDetail());
        }
    } catch (...) {
        // A failure of end is dropped here so that the original exception is the one rethrown.
        try {
            m_renderer->end();
        } catch (...) {
        }
        throw;
    }
    m_renderer->end();
}

void Processor::processChildren(const KDX::Header& group, int depth) {
    // Bounds the recursion, which a damaged file could otherwise use to exhaust the call stack.
    if (depth > MAX_LAYER_DEPTH) bad("layers nested too deeply");
    for (KDX::BlockHeaderGroupIterator it(*m_reader, group); !it.eob(); ++it) processBlock(*it, depth + 1);
}

void Processor::processBlock(const KDX::Header& block, int depth) {
    switch (block.id) {
        case LAYER: processChildren(block, depth); break;
        case NAMED_LAYER: {
            if (depth > MAX_LAYER_DEPTH) bad("layers nested too deeply");
            KDX::BlockHeaderGroupIterator it(*m_reader, block);
            // Without a visibility set, named layers are drawn whatever their name.
            const VisibilitySet* visibility = m_core->getVisibilitySet();
            if (visibility && !visibility->getVisibility(it.getName())) {
                it.skip();
                break;
            }
            for (; !it.eob(); ++it) processBlock(*it, depth + 1);
            break;
        }
        case MASKED_LAYER: {
            if (depth > MAX_LAYER_DEPTH) bad("layers nested too deeply");
            m_renderer->maskBegin();
            m_renderer->setAttachment(FrameRenderer::ATTACH_MASK);
            KDX::BlockHeaderGroupIterator it(*m_reader, block);
            // The first child, which may itself be a layer, forms the mask and the rest the
            // content. An empty layer still makes the full, balanced series of mask calls.
            if (!it.eob()) {
                processBlock(*it, depth + 1);
                ++it;
            }
            m_renderer->setAttachment(FrameRenderer::ATTACH_CONTENT);
            for (; !it.eob(); ++it) processBlock(*it, depth + 1);
            m_renderer->maskEnd();
            break;
        }
        case RENDER_BLOCK: processRenderBlock(block.size); break;
        default: bad("unknown block id " + std::to_string(block.id));
    }
}

void Processor::processRenderBlock(uint32_t size) {
    // The walker has checked that the block lies inside its frame and the file.
    m_program.resize(size);
    if (size && m_reader->read(m_program.data(), size) != size) bad("file ends inside a render block");
    ByteCursor c(m_program.data(), m_program.size(), Exception::ERR_FRAME);
    const uint16_t base = c.u16("render block depth");
    m_renderer->setDepth(base);
    const ColorData& palette = *m_core->getColorPalette();
    float textureMatrix[6];
    auto readTextureMatrix = [&] {
        for (float& f : textureMatrix) f = c.f32("texture matrix");
    };
    for (;;) {
        m_opcode = c.u8("render program (no end opcode)");
        switch (m_opcode) {
            case 0: return;
            case 1: {
                uint16_t m = c.u16("matrix index");
                checkIndex(m, m_dao->getMatrixCount(), "matrix");
                m_renderer->pushMatrix(m_dao->getMatrixByIndex(m));
                break;
            }
            case 2: {
                uint16_t i = c.u16("colour index");
                checkIndex(i, palette.size(), "colour");
                // setColor carries no value: the colour is kept here and sent with each polygon,
                // also by later render blocks of the frame.
                m_color = palette[i];
                m_renderer->setColor();
                break;
            }
            case 3: {
                uint16_t b = c.u16("bitmap index");
                readTextureMatrix();
                checkIndex(b, m_dao->getBitmapsCount(), "bitmap");
                // White leaves the bitmap's own colours untinted.
                m_color = RGBA(255, 255, 255, 255);
                m_renderer->setTexture(b, textureMatrix);
                break;
            }
            case 4:
            case 5: {
                uint16_t p = c.u16("polygon index");
                int32_t depth = FrameRenderer::RUNNING_DEPTH;
                // Wraps at 16 bits: base 10 with offset 12 gives 65534, so an explicit depth is
                // never negative and cannot be taken for RUNNING_DEPTH.
                if (m_opcode == 5) depth = uint16_t(base - c.u16("depth offset"));
                checkIndex(p, m_dao->getPolygonsCount(), "polygon");
                const Polygon& polygon = m_dao->getPolygonByIndex(p);
                m_renderer->pushVertexData(polygon.vertices.data(), polygon.count, m_color, depth);
                break;
            }
            case 6: m_renderer->incrementDepth(); break;
            case 8: {
                uint16_t b = c.u16("bitmap index");
                uint16_t i = c.u16("colour index");
                readTextureMatrix();
                checkIndex(b, m_dao->getBitmapsCount(), "bitmap");
                checkIndex(i, palette.size(), "colour");
                m_color = palette[i];
                m_renderer->setTexture(b, textureMatrix);
                break;
            }
            // Opcode 7 has no case and fails here too.
            default: bad("unknown opcode " + std::to_string(m_opcode));
        }
    }
}

}  // namespace ZIR
