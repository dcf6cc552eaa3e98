#pragma once
// The frame interpreter: turns one frame's layer tree and drawing programs into renderer calls.

#include <cstdint>
#include <vector>

#include "ZIRPlayer/Math.h"
#include "container/Block.h"
#include "container/FileReader.h"

namespace ZIR {

class Core;
class Dao;
class FrameRenderer;

class Processor {
  public:
    // Deepest nesting of layers inside a frame.
    static constexpr int MAX_LAYER_DEPTH = 64;

    // None of the three is owned; all outlive the interpreter.
    Processor(Core* core, Dao* dao, FrameRenderer* renderer);

    // Draws file frame `frame` (below the file's frame count) between the renderer's begin and end.
    // The reader is moved to the frame only when it does not already stand there. Throws
    // Exception ERR_FRAME for an unknown block id or opcode, an index outside its table or a block
    // that overruns its frame; the renderer's end has run by then.
    void processFrame(uint32_t frame);
    void initializeGLResources();
    void clearGLResources();

  private:
    void processChildren(const KDX::Header& group, int depth);
    void processBlock(const KDX::Header& block, int depth);
    void processRenderBlock(uint32_t size);

    Core* m_core;
    Dao* m_dao;
    FrameRenderer* m_renderer;
    uint8_t m_opcode = 0;
    RGBA m_color;
    KDX::Header m_header;
    KDX::FileReader* m_reader;
    std::vector<uint8_t> m_program;  // the render block being interpreted
};

}  // namespace ZIR
