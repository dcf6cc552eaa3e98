#pragma once
// Reader of ".zir" animation files: a KDX container whose top-level blocks, by id, hold the
// metadata (0), bitmaps (1), main palette (2), polygons (3), frames (4), matrices (5), named
// sequences (6), alternative palettes (7), visibility sets (8) and bounding boxes (9). Everything
// but the frames is loaded at open; the file stays open and frames are read when drawn.
//
// Every count, length and index is checked at open against what the file holds, so a damaged file
// fails with Exception ERR_OPEN (or KDX::Exception for a broken container) before anything is
// allocated from an unchecked number.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ZIRPlayer/AnimSet.h"
#include "ZIRPlayer/Math.h"
#include "container/Dao.h"

namespace ZIR {

struct Bitmap {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> pixels;  // width * height RGBA, row after row
};

struct Polygon {
    uint32_t count = 0;
    std::vector<sVec2> vertices;  // twentieths of a pixel, drawn as a triangle strip
};

using ColorData = std::vector<RGBA>;

// Ids of the top-level blocks.
enum BlockId : uint8_t {
    BLOCK_METADATA = 0,
    BLOCK_BITMAPS = 1,
    BLOCK_PALETTE = 2,
    BLOCK_POLYGONS = 3,
    BLOCK_FRAMES = 4,
    BLOCK_MATRICES = 5,
    BLOCK_SEQUENCES = 6,
    BLOCK_PALETTES = 7,
    BLOCK_VISIBILITY = 8,
    BLOCK_BOXES = 9,
};

// One top-level block as found in the file (for inspection).
struct BlockInfo {
    uint8_t id = 0;
    uint8_t type = 0;
    uint32_t size = 0;
    uint64_t offset = 0;  // of the header
};

class Dao : public KDX::Dao {
  public:
    // Most points of one polygon: the renderer's strip batch holds 65,025 vertices including the
    // two that join a polygon to the previous one.
    static constexpr uint32_t MAX_POLYGON_VERTICES = 65023;
    // Most timeline entries of all named sequences together.
    static constexpr uint32_t MAX_SEQUENCE_FRAMES = AnimSet::MAX_FRAMES;

    // A closed reader for `path` (resolved through the engine's file utilities at open).
    explicit Dao(const std::string& path);
    ~Dao() override;

    using KDX::Dao::open;
    // Reads the file. Returns true; throws Exception ERR_OPEN when the file cannot be opened or its
    // content is damaged (frame count or frame rate 0, a missing metadata, frames or box block, a
    // count that overruns its block ...), KDX::Exception for a damaged container.
    bool open();
    // The same from bytes in memory (the path is only a label).
    bool openBuffer(std::vector<uint8_t> bytes);
    void close() override;

    // Positions the reader on the header of file frame `frame`. A frame at or beyond the frame count
    // prints "ZIR Warning: 16385" and the last frame is used.
    void seekToFrame(uint32_t frame);

    const std::array<uint16_t, 6>& getFileHeader() const { return m_fileHeader; }
    const std::string& getFilename() const { return m_filename; }
    uint32_t getFramesCount() const { return m_fileHeader[1]; }
    KDX::BlockMappedGroup* getFrames() const { return m_frames; }
    // File position of frame k's header (k below the frame count, checked at open).
    uint64_t getFrameOffset(uint32_t frame) const;
    // End of the frames block's children in the file.
    uint64_t getFramesEnd() const;

    // Index accessors; std::out_of_range for an index outside the table.
    const Bitmap& getTextureByIndex(size_t index) const { return m_bitmaps.at(index); }
    const Polygon& getPolygonByIndex(size_t index) const { return m_polygons.at(index); }
    const RGBA& getColorByIndex(size_t index) const { return m_palette.at(index); }
    const mat4& getMatrixByIndex(size_t index) const { return m_matrices.at(index); }
    size_t getColorsCount() const { return m_palette.size(); }
    size_t getMatrixCount() const { return m_matrices.size(); }
    size_t getBitmapsCount() const { return m_bitmaps.size(); }
    size_t getPolygonsCount() const { return m_polygons.size(); }
    // Box size (width, height) in pixels, and the box offset of `frame` (std::out_of_range past the
    // frame count).
    vec2 getBoundingSize() const { return m_boxSize; }
    vec2 getBoundingOffset(size_t frame) const { return m_boxOffsets.at(frame); }

    // Null for an unknown name. The sequences and sets belong to the reader.
    AnimSet* getAnimSetByName(const std::string& name);
    // The alternative palette of that name; the main palette for "" or an unknown name.
    const ColorData* getColorDataByName(const std::string& name) const;
    const ColorData& getMainPalette() const { return m_palette; }
    VisibilitySet* getVisibilitySetByName(const std::string& name);

    const std::map<std::string, AnimSet>& getAnimSets() const { return m_animSets; }
    const std::map<std::string, ColorData>& getColorPalettes() const { return m_palettes; }
    const std::map<std::string, VisibilitySet>& getVisibilitySets() const { return m_visibilitySets; }
    const std::vector<BlockInfo>& getBlockList() const { return m_blockList; }

  private:
    void parse();
    void reset();

    std::string m_filename;
    std::array<uint16_t, 6> m_fileHeader{};
    vec2 m_boxSize;
    std::vector<vec2> m_boxOffsets;
    ColorData m_palette;
    std::vector<mat4> m_matrices;
    std::vector<Bitmap> m_bitmaps;
    std::vector<Polygon> m_polygons;
    KDX::BlockMappedGroup* m_frames = nullptr;  // owned by the block tree
    std::map<std::string, AnimSet> m_animSets;
    std::map<std::string, ColorData> m_palettes;
    std::map<std::string, VisibilitySet> m_visibilitySets;
    std::vector<BlockInfo> m_blockList;
};

}  // namespace ZIR
