#pragma once
// Writes ".zir" animation files: the content of each top-level block is described here and laid
// out as a KDX container. Besides well-formed files it can write deliberately broken ones (raw
// blocks, omitted blocks, an overridden frame count, a program without its end opcode) for tests.
// Included as "zirwriter/ZirWriter.h".

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ZIRPlayer/AnimSet.h"
#include "ZIRPlayer/Math.h"
#include "container/Dao.h"

namespace zirwriter {

using ZIR::AnimRange;
using ZIR::mat4;
using ZIR::RGBA;
using ZIR::sVec2;
using TextureMatrix = std::array<float, 6>;

// The drawing program of one render block: a 16-bit base depth and opcodes. bytes() appends the
// end opcode unless withoutEnd() was called.
class RenderProgram {
  public:
    explicit RenderProgram(uint16_t baseDepth = 0);
    RenderProgram& matrix(uint16_t index);                          // 1
    RenderProgram& color(uint16_t index);                           // 2
    RenderProgram& bitmap(uint16_t index, const TextureMatrix& m);  // 3
    RenderProgram& polygon(uint16_t index);                         // 4: at the running depth
    RenderProgram& polygonAt(uint16_t index, uint16_t depthOffset); // 5: at base - offset
    RenderProgram& stepDepth();                                     // 6
    RenderProgram& tinted(uint16_t bitmap, uint16_t color, const TextureMatrix& m);  // 8
    RenderProgram& raw(std::vector<uint8_t> bytes);                 // appended as they stand
    RenderProgram& withoutEnd();
    std::vector<uint8_t> bytes() const;

  private:
    void u16(uint16_t v);
    void floats(const TextureMatrix& m);
    std::vector<uint8_t> m_bytes;
    bool m_end = true;
};

// One node of a frame's layer tree.
struct Layer {
    enum Kind { GROUP, NAMED, MASKED, RENDER, RAW };
    Kind kind = GROUP;
    std::string name;             // NAMED
    std::vector<Layer> children;  // GROUP, NAMED; MASKED: the mask first, then the content
    std::vector<uint8_t> bytes;   // RENDER (the program), RAW (the payload)
    uint8_t rawId = 0, rawType = KDX::TYPE_DATA;

    static Layer group(std::vector<Layer> children);
    static Layer named(const std::string& name, std::vector<Layer> children);
    static Layer masked(Layer mask, std::vector<Layer> content);
    static Layer render(const RenderProgram& program);
    // A block of any id and type with `payload` (a data block) for broken frames.
    static Layer raw(uint8_t id, uint8_t type, std::vector<uint8_t> payload);
};

struct Bitmap {
    uint16_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4
};

struct NamedRanges {
    std::string name;
    std::vector<AnimRange> ranges;
};
struct NamedPalette {
    std::string name;
    std::vector<RGBA> colours;  // stored as given
};
struct NamedVisibility {
    std::string name;
    std::vector<std::pair<std::string, bool>> entries;
};

// A top-level block written as given (after the regular ones).
struct RawBlock {
    uint8_t id = 0;
    uint8_t type = KDX::TYPE_DATA;
    std::vector<uint8_t> payload;
};

struct Animation {
    uint16_t canvasWidth = 64, canvasHeight = 64, fps = 30;
    uint16_t word0 = 0, word5 = 0;
    int frameCountOverride = -1;  // >= 0 writes this frame count instead of frames.size()
    std::vector<Bitmap> bitmaps;
    std::vector<RGBA> palette;  // stored as given; the reader premultiplies
    std::vector<std::vector<sVec2>> polygons;
    std::vector<mat4> matrices;
    std::vector<Layer> frames;  // each frame's root layer (its children are drawn)
    std::vector<NamedRanges> sequences;
    std::vector<NamedPalette> palettes;
    std::vector<NamedVisibility> visibilitySets;
    float boxWidth = 64, boxHeight = 64;  // pixels
    std::vector<ZIR::vec2> boxOffsets;    // per frame; missing ones are (0, 0)
    bool hashedTables = false;            // type-5 mapped groups for bitmaps, polygons, frames, root
    std::set<uint8_t> omit;               // top-level ids left out
    std::vector<RawBlock> extraBlocks;

    // The container (root and blocks), named `path`.
    std::unique_ptr<KDX::Dao> toContainer(const std::string& path = std::string()) const;
    std::vector<uint8_t> bytes() const;
    // Writes the file; false when it cannot be created.
    bool save(const std::string& path) const;
};

// Little helpers for building content.
std::vector<sVec2> rectangle(int16_t x, int16_t y, int16_t w, int16_t h);  // strip order, twentieths
Bitmap checker(uint16_t width, uint16_t height, RGBA a, RGBA b);

}  // namespace zirwriter
