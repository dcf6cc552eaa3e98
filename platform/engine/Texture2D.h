#pragma once
// A GL texture with its size and pixel format. Main thread only.
//
// Pictures with alpha are premultiplied at upload (`hasPremultipliedAlpha` true); raw data is
// uploaded as given (flag false unless set). Default parameters: LINEAR, LINEAR, CLAMP_TO_EDGE,
// CLAMP_TO_EDGE. Every upload sets GL_UNPACK_ALIGNMENT first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/GLStateCache.h"
#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Image;
class ShaderProgram;

// Where a picture is fully transparent (every byte 0) and where fully opaque (alpha 255), kept by
// blocks of BLOCK x BLOCK texels, so that the renderer can leave out pixels a draw cannot change.
class TexelCoverage {
  public:
    static constexpr int BLOCK = 8;
    // From pixels as uploaded, rows in upload order: 4 bytes a texel (RGBA) or 3 (RGB, opaque).
    void build(const unsigned char* pixels, int width, int height, int bytesPerTexel);
    // From what is known of each block of a width x height picture: `visible` and `notOpaque`
    // hold one flag a block (non-zero: some texel of it is visible, is not opaque), rows of
    // (width + BLOCK - 1) / BLOCK blocks in upload order.
    void buildFromBlocks(int width, int height, const uint8_t* visible, const uint8_t* notOpaque);
    void clear();
    bool isEmpty() const { return _width == 0; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    // Over the texels [x0, x1] x [y0, y1] (clamped to the picture; empty ranges answer false).
    bool anyVisible(int x0, int y0, int x1, int y1) const;
    bool allOpaque(int x0, int y0, int x1, int y1) const;

  private:
    // Blocks counted over [bx0, bx1] x [by0, by1] in a summed-area table.
    uint32_t blocks(const std::vector<uint32_t>& table, int x0, int y0, int x1, int y1) const;

    int _width = 0, _height = 0, _blocksWide = 0, _blocksHigh = 0;
    // Summed-area tables, (blocksWide + 1) x (blocksHigh + 1): blocks with a visible texel, blocks
    // with a texel that is not opaque.
    std::vector<uint32_t> _visible, _notOpaque;
};

class Texture2D : public Ref {
  public:
    enum class PixelFormat { AUTO, RGBA8888, RGB888, A8, AI88, NONE };

    struct TexParams {
        GLuint minFilter = GL_LINEAR;
        GLuint magFilter = GL_LINEAR;
        GLuint wrapS = GL_CLAMP_TO_EDGE;
        GLuint wrapT = GL_CLAMP_TO_EDGE;
    };

    Texture2D();
    // Deletes the GL texture unless it was wrapped with `initWithName`.
    ~Texture2D() override;

    // Uploads `data` (rows bottom-to-top as GL reads them; for images top row first, which maps
    // to texture coordinate v = 0) of `pixelsWide` x `pixelsHigh` in `format`. `contentSize` in
    // points. Keeps a CPU copy for reloading after context loss. False (logged) on bad sizes or a
    // short buffer.
    bool initWithData(const void* data, size_t dataLen, PixelFormat format, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    // From a decoded image; premultiplies pictures with alpha. AUTO: RGBA8888 with alpha, else
    // RGB888. A8 and AI88 convert from luminance and alpha.
    bool initWithImage(Image* image, PixelFormat format = PixelFormat::AUTO);
    // Storage of `pixelsWide` x `pixelsHigh` with undefined contents (render targets); reload
    // after context loss makes empty storage again.
    bool initEmpty(PixelFormat format, int pixelsWide, int pixelsHigh);
    // Wraps a GL texture it does not own (the destructor leaves it).
    bool initWithName(GLuint name, int pixelsWide, int pixelsHigh);
    // Swaps the wrapped name (not owned either).
    void setTextureName(GLuint name);

    GLuint getName() const { return _name; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    // Pixels / content scale factor.
    const Size& getContentSize() const { return _contentSize; }
    Size getContentSizeInPixels() const { return Size((float)_pixelsWide, (float)_pixelsHigh); }
    PixelFormat getPixelFormat() const { return _pixelFormat; }
    float getMaxS() const { return _maxS; }
    float getMaxT() const { return _maxT; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    void setPremultipliedAlpha(bool value) { _hasPremultipliedAlpha = value; }
    bool hasMipmaps() const { return _hasMipmaps; }
    // Which texels are transparent or opaque, for pictures of at least 64 x 64 sampled from their
    // first level with clamped edges (null otherwise, and for raw data, render targets and wrapped
    // names).
    const TexelCoverage* getTexelCoverage() const;
    // Stands for the texture's pixels and sampling parameters: a new value, never used before, on
    // every upload, parameter change and drawing into it through the engine; 0 when unknown (a
    // wrapped name whose owner has not called `contentsChanged`). Equal non-zero versions mean the
    // same contents, so the renderer may keep pixels drawn from it.
    uint64_t getContentVersion() const { return _contentVersion; }
    // Called by code that changes the pixels outside the uploads (a render target drawn into, rows
    // updated through GL). The owner of a wrapped name that calls it once must call it after every
    // later change.
    void contentsChanged();
    // The program of plain textured drawing (pos_tex).
    ShaderProgram* getDefaultProgram() const;

    void setTexParameters(const TexParams& params);
    const TexParams& getTexParameters() const { return _params; }
    // Linear filtering (keeps mipmap filtering when mipmapped).
    void setAntiAliasTexParameters();
    // Nearest filtering.
    void setAliasTexParameters();
    void generateMipmap();

    // Bytes per pixel of a format (0 for AUTO/NONE).
    static int bitsPerPixelForFormat(PixelFormat format);

    // After context re-creation: uploads again from the kept pixels (or re-reads `getFilePath`).
    // False when there is nothing to reload from.
    bool reload();
    // The file the texture came from ("" for raw data).
    const std::string& getFilePath() const { return _filePath; }
    void setFilePath(const std::string& path) { _filePath = path; }

  protected:
    bool upload(const void* data, size_t dataLen, PixelFormat format, int pw, int ph);
    void applyTexParameters();

    GLuint _name = 0;
    bool _ownsName = true;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    Size _contentSize;
    PixelFormat _pixelFormat = PixelFormat::NONE;
    float _maxS = 1.0f;
    float _maxT = 1.0f;
    bool _hasPremultipliedAlpha = false;
    bool _hasMipmaps = false;
    TexParams _params;
    std::string _filePath;
    // CPU copy of the uploaded pixels (as uploaded), for `reload`.
    std::vector<unsigned char> _keptData;
    bool _emptyStorage = false;
    TexelCoverage _coverage;
    // The GL context generation `_name` belongs to.
    uint32_t _generation = 0;
    uint64_t _contentVersion = 0;
};

}  // namespace engine
