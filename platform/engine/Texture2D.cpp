/*
 * Creates GL textures from raw bytes, images, blank storage or a foreign name, and rebuilds owned
 * ones after the GL context is lost. The init methods that create storage go through upload(),
 * which replaces the GL name, and then set content size, alpha state and whatever reload() needs
 * later. A content version changes whenever pixels or sampling change, with 0 meaning unknown. For
 * larger images a block table is also built, which answers whether a texel rectangle shows
 * anything or is fully opaque. Calls that touch GL need a current context and go through the state
 * cache, so its idea of the bindings stays right.
 */
#include "engine/Texture2D.h"

#include <algorithm>
#include <cstring>

#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/SceneRunner.h"

namespace engine {
namespace {

const char* kTag = "engine";

struct GLFormat {
    GLenum format;
    GLenum type;
};

// upload() passes the format as both internal and source format, so GL does no conversion between
// layouts.
GLFormat glFormatFor(Texture2D::PixelFormat f) {
    switch (f) {
        case Texture2D::PixelFormat::RGB888:
            return {GL_RGB, GL_UNSIGNED_BYTE};
        case Texture2D::PixelFormat::A8:
            return {GL_ALPHA, GL_UNSIGNED_BYTE};
        case Texture2D::PixelFormat::AI88:
            return {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
        default:
            return {GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

float contentScale() {
    return SceneRunner::getInstance()->getContentScaleFactor();
}

}  // namespace

// AUTO and NONE give 0 because they describe no layout; upload() replaces them with RGBA8888
// before asking.
int Texture2D::bitsPerPixelForFormat(PixelFormat format) {
    switch (format) {
        case PixelFormat::RGBA8888:
            return 32;
        case PixelFormat::RGB888:
            return 24;
        case PixelFormat::AI88:
            return 16;
        case PixelFormat::A8:
            return 8;
        default:
            return 0;
    }
}

void TexelCoverage::clear() {
    _width = _height = _blocksWide = _blocksHigh = 0;
    _visible.clear();
    _notOpaque.clear();
}

// Reduces the texels to two flags per block, then hands these to buildFromBlocks(). Rows must be
// tightly packed. Unusable input leaves the table empty, which getTexelCoverage() reports as null.
void TexelCoverage::build(const unsigned char* pixels, int width, int height, int bytesPerTexel) {
    clear();
    if (!pixels || width <= 0 || height <= 0 || (bytesPerTexel != 3 && bytesPerTexel != 4)) return;
    // Rounds up so a partial block at the right or bottom edge is counted: a width of BLOCK + 1
    // gives two blocks.
    const int bw = (width + BLOCK - 1) / BLOCK, bh = (height + BLOCK - 1) / BLOCK;
    std::vector<uint8_t> visible(static_cast<size_t>(bw) * bh, 0), notOpaque(static_cast<size_t>(bw) * bh, 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = pixels + static_cast<size_t>(y) * width * bytesPerTexel;
        const size_t blockRow = static_cast<size_t>(y / BLOCK) * bw;
        for (int x = 0; x < width; ++x) {
            const unsigned char* t = row + static_cast<size_t>(x) * bytesPerTexel;
            const bool opaque = bytesPerTexel == 3 || t[3] == 255;
            // Colour with alpha 0 still counts as visible, because premultiplied blending adds it
            // to the target.
            const bool seen = t[0] || t[1] || t[2] || (bytesPerTexel == 4 && t[3]);
            if (seen) visible[blockRow + x / BLOCK] = 1;
            if (!opaque) notOpaque[blockRow + x / BLOCK] = 1;
        }
    }
    buildFromBlocks(width, height, visible.data(), notOpaque.data());
}

// Builds summed-area tables: each entry holds the number of flagged blocks above and to the left
// of it. The extra row and column of zeros spare blocks() any special case at the edges. For one
// row of two flagged blocks the entries are 0, 1, 2.
void TexelCoverage::buildFromBlocks(int width, int height, const uint8_t* visible, const uint8_t* notOpaque) {
    clear();
    if (!visible || !notOpaque || width <= 0 || height <= 0) return;
    const int bw = (width + BLOCK - 1) / BLOCK, bh = (height + BLOCK - 1) / BLOCK;
    const size_t stride = static_cast<size_t>(bw) + 1;
    _visible.assign(stride * (bh + 1), 0);
    _notOpaque.assign(stride * (bh + 1), 0);
    for (int by = 0; by < bh; ++by) {
        for (int bx = 0; bx < bw; ++bx) {
            const size_t i = (by + 1) * stride + bx + 1, up = by * stride + bx + 1, left = i - 1, diag = up - 1;
            const size_t b = static_cast<size_t>(by) * bw + bx;
            // The block's own flag plus the sums above and to the left, less the corner that both
            // of them include.
            _visible[i] = (visible[b] ? 1 : 0) + _visible[up] + _visible[left] - _visible[diag];
            _notOpaque[i] = (notOpaque[b] ? 1 : 0) + _notOpaque[up] + _notOpaque[left] - _notOpaque[diag];
        }
    }
    _width = width;
    _height = height;
    _blocksWide = bw;
    _blocksHigh = bh;
}

// Counts the flagged blocks touched by a texel rectangle with four lookups, whatever its size.
// Both corners are inclusive and are clamped to the texture; a rectangle wholly outside gives 0.
// With entries 0, 1, 2 for two flagged blocks, asking for the second alone gives 2 - 0 - 1 + 0 =
// 1.
uint32_t TexelCoverage::blocks(const std::vector<uint32_t>& table, int x0, int y0, int x1, int y1) const {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, _width - 1);
    y1 = std::min(y1, _height - 1);
    if (x0 > x1 || y0 > y1) return 0;
    const size_t stride = static_cast<size_t>(_blocksWide) + 1;
    // The far corner is moved one block on, since a table entry sums the blocks before it.
    const size_t bx0 = x0 / BLOCK, by0 = y0 / BLOCK, bx1 = x1 / BLOCK + 1, by1 = y1 / BLOCK + 1;
    return table[by1 * stride + bx1] - table[by0 * stride + bx1] - table[by1 * stride + bx0] + table[by0 * stride + bx0];
}

// Works on whole blocks, so false is certain while true may come from a neighbouring texel in a
// touched block.
bool TexelCoverage::anyVisible(int x0, int y0, int x1, int y1) const {
    return !isEmpty() && blocks(_visible, x0, y0, x1, y1) > 0;
}

// True is certain; false may be due to a texel just outside the rectangle in the same block. The
// range is tested here first because blocks() returns 0 for a rectangle outside the texture, which
// would otherwise read as opaque.
bool TexelCoverage::allOpaque(int x0, int y0, int x1, int y1) const {
    if (isEmpty() || std::max(x0, 0) > std::min(x1, _width - 1) || std::max(y0, 0) > std::min(y1, _height - 1))
        return false;
    return blocks(_notOpaque, x0, y0, x1, y1) == 0;
}

Texture2D::Texture2D() = default;

// The table describes the full-size texels only. Mipmaps blend in texels from further away and
// repeat wrapping reads from the opposite edge, so either makes its answers unusable. A size
// mismatch means the table belongs to earlier pixels.
const TexelCoverage* Texture2D::getTexelCoverage() const {
    if (_coverage.isEmpty() || _hasMipmaps || _params.wrapS != GL_CLAMP_TO_EDGE || _params.wrapT != GL_CLAMP_TO_EDGE)
        return nullptr;
    if (_coverage.getWidth() != _pixelsWide || _coverage.getHeight() != _pixelsHigh) return nullptr;
    return &_coverage;
}

Texture2D::~Texture2D() {
    // A name from a lost context is not deleted, because the new context may have given the same
    // number to another texture.
    if (_ownsName && _name && _generation == GLStateCache::contextGeneration()) {
        GLStateCache::getInstance()->deleteTexture(_name);
        glDeleteTextures(1, &_name);
    }
}

// Makes a new GL texture and fills it, or only reserves storage when data is null. Size and length
// are checked before the old texture is deleted, so a refused call leaves it usable; a later
// failure leaves no name. _coverage is not touched: the init methods clear it, while reload() from
// kept bytes may keep it because the pixels are the same.
bool Texture2D::upload(const void* data, size_t dataLen, PixelFormat format, int pw, int ph) {
    if (format == PixelFormat::AUTO || format == PixelFormat::NONE) format = PixelFormat::RGBA8888;
    const int bpp = bitsPerPixelForFormat(format) / 8;
    if (pw <= 0 || ph <= 0 || pw > 16384 || ph > 16384) {
        logPrint(LOG_ERROR, kTag, "Texture2D: size %d x %d refused", pw, ph);
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(pw) * bpp;
    if (data && dataLen < rowBytes * ph) {
        logPrint(LOG_ERROR, kTag, "Texture2D: %zu bytes for %d x %d (need %zu)", dataLen, pw, ph, rowBytes * ph);
        return false;
    }
    GLStateCache* cache = GLStateCache::getInstance();
    if (_ownsName && _name && _generation == GLStateCache::contextGeneration()) {
        cache->deleteTexture(_name);
        glDeleteTextures(1, &_name);
    }
    _name = 0;
    _ownsName = true;
    glGenTextures(1, &_name);
    _generation = GLStateCache::contextGeneration();
    if (!_name) {
        logPrint(LOG_ERROR, kTag, "Texture2D: glGenTextures failed (no GL context?)");
        return false;
    }
    cache->bindTexture2D(0, _name);
    // Rows are packed without padding. An RGB888 row of 5 texels has 15 bytes; with alignment 4 GL
    // would step 16 bytes per row and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, rowBytes % 4 == 0 ? 4 : 1);
    GLFormat gf = glFormatFor(format);
    // Drains older errors so that the check below reports only this upload.
    while (glGetError() != GL_NO_ERROR) {
    }
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gf.format), pw, ph, 0, gf.format, gf.type, data);
    if (glGetError() != GL_NO_ERROR) {
        logPrint(LOG_ERROR, kTag, "Texture2D: upload of %d x %d failed", pw, ph);
        cache->deleteTexture(_name);
        glDeleteTextures(1, &_name);
        _name = 0;
        return false;
    }
    _pixelsWide = pw;
    _pixelsHigh = ph;
    _pixelFormat = format;
    _maxS = _maxT = 1.0f;
    _hasMipmaps = false;
    // Gives a known version even if the texture had 0 before; applyTexParameters() would leave a 0
    // as it is.
    contentsChanged();
    applyTexParameters();
    return true;
}

bool Texture2D::initWithData(const void* data, size_t dataLen, PixelFormat format, int pixelsWide, int pixelsHigh,
                             const Size& contentSize) {
    if (!data) {
        logPrint(LOG_ERROR, kTag, "Texture2D::initWithData: no data");
        return false;
    }
    if (!upload(data, dataLen, format, pixelsWide, pixelsHigh)) return false;
    _coverage.clear();
    const size_t n = static_cast<size_t>(pixelsWide) * pixelsHigh * (bitsPerPixelForFormat(_pixelFormat) / 8);
    // A copy is kept because reload() has no other source for raw bytes.
    _keptData.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + n);
    _contentSize = contentSize;
    // Written as a negated test so that NaN is replaced too. At content scale 2, 200 pixels become
    // 100 points.
    if (!(_contentSize.width > 0) || !(_contentSize.height > 0))
        _contentSize = Size(pixelsWide / contentScale(), pixelsHigh / contentScale());
    // Raw bytes are taken as not premultiplied; a caller who knows better sets the flag after this
    // call.
    _hasPremultipliedAlpha = false;
    return true;
}

// Converts the image's RGB or RGBA bytes to the wanted format, uploads them and records how the
// result can be rebuilt. AUTO and NONE choose RGBA8888 with alpha and RGB888 without.
bool Texture2D::initWithImage(Image* image, PixelFormat format) {
    if (!image || image->getDataLen() == 0 || image->getWidth() <= 0 || image->getHeight() <= 0) {
        logPrint(LOG_ERROR, kTag, "Texture2D::initWithImage: empty image");
        return false;
    }
    const int w = image->getWidth(), h = image->getHeight();
    const size_t n = static_cast<size_t>(w) * h;
    const unsigned char* src = image->getData();
    const bool alpha = image->hasAlpha();
    const int sbpp = alpha ? 4 : 3;
    if (format == PixelFormat::AUTO || format == PixelFormat::NONE) format = alpha ? PixelFormat::RGBA8888 : PixelFormat::RGB888;

    std::vector<unsigned char> pixels;
    switch (format) {
        case PixelFormat::RGB888:
            pixels.resize(n * 3);
            // Copies the colour and drops any alpha without multiplying by it.
            for (size_t i = 0; i < n; ++i) std::memcpy(&pixels[i * 3], src + i * sbpp, 3);
            break;
        case PixelFormat::A8:
            pixels.resize(n);
            // Without an alpha channel, the first colour channel serves as coverage.
            for (size_t i = 0; i < n; ++i) pixels[i] = alpha ? src[i * 4 + 3] : src[i * 3];
            break;
        case PixelFormat::AI88:
            pixels.resize(n * 2);
            for (size_t i = 0; i < n; ++i) {
                unsigned char a = alpha ? src[i * 4 + 3] : 255;
                // Luminance comes from the first channel only and is premultiplied: 200 at alpha
                // 128 gives 25600 / 255 = 100.
                pixels[i * 2] = static_cast<unsigned char>(src[i * sbpp] * a / 255);
                pixels[i * 2 + 1] = a;
            }
            break;
        default:
            pixels.resize(n * 4);
            for (size_t i = 0; i < n; ++i) {
                const unsigned char* s = src + i * sbpp;
                unsigned a = alpha ? s[3] : 255;
                // Premultiplied at upload, rounded.
                pixels[i * 4 + 0] = static_cast<unsigned char>((s[0] * a + 127) / 255);
                // Adding 127 rounds to nearest: 101 at alpha 128 gives 13055 / 255 = 51, where
                // plain division gives 50. Alpha 255 leaves the colour unchanged.
                pixels[i * 4 + 1] = static_cast<unsigned char>((s[1] * a + 127) / 255);
                pixels[i * 4 + 2] = static_cast<unsigned char>((s[2] * a + 127) / 255);
                pixels[i * 4 + 3] = static_cast<unsigned char>(a);
            }
            break;
    }
    if (!upload(pixels.data(), pixels.size(), format, w, h)) return false;
    _coverage.clear();
    // Built from the converted pixels, so it has to run before they are moved into _keptData
    // below. Smaller textures and other formats get no table.
    if (w >= 64 && h >= 64 && (format == PixelFormat::RGBA8888 || format == PixelFormat::RGB888))
        _coverage.build(pixels.data(), w, h, format == PixelFormat::RGB888 ? 3 : 4);
    _contentSize = Size(w / contentScale(), h / contentScale());
    _hasPremultipliedAlpha = alpha && (format == PixelFormat::RGBA8888 || format == PixelFormat::AI88);
    // An image with a file path can be read again by reload(), so its pixels are held only when
    // there is no path.
    if (image->getFilePath().empty())
        _keptData = std::move(pixels);
    else
        _keptData.clear();
    if (_filePath.empty()) _filePath = image->getFilePath();
    return true;
}

// Reserves storage without defined contents. reload() brings back the storage, not what was drawn
// into it, so the owner has to draw it again.
bool Texture2D::initEmpty(PixelFormat format, int pixelsWide, int pixelsHigh) {
    if (!upload(nullptr, 0, format, pixelsWide, pixelsHigh)) return false;
    _coverage.clear();
    _contentSize = Size(pixelsWide / contentScale(), pixelsHigh / contentScale());
    _keptData.clear();
    _filePath.clear();
    _emptyStorage = true;
    return true;
}

// Adopts a texture made elsewhere. It is not deleted here and reload() refuses it; the version is
// 0 because its pixels can change without this object knowing.
bool Texture2D::initWithName(GLuint name, int pixelsWide, int pixelsHigh) {
    if (_ownsName && _name && _generation == GLStateCache::contextGeneration()) {
        GLStateCache::getInstance()->deleteTexture(_name);
        glDeleteTextures(1, &_name);
    }
    _name = name;
    _ownsName = false;
    _contentVersion = 0;
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _contentSize = Size(pixelsWide / contentScale(), pixelsHigh / contentScale());
    _pixelFormat = PixelFormat::RGBA8888;
    _keptData.clear();
    _coverage.clear();
    return true;
}

void Texture2D::setTextureName(GLuint name) {
    // Passing the name already held keeps that texture alive and only gives up ownership. The
    // recorded size and format stay as they were.
    if (_ownsName && _name && _name != name && _generation == GLStateCache::contextGeneration()) {
        GLStateCache::getInstance()->deleteTexture(_name);
        glDeleteTextures(1, &_name);
    }
    _name = name;
    _ownsName = false;
    _contentVersion = 0;
    _coverage.clear();
}

// The counter is shared by all textures, so two different contents do not get the same version,
// even across objects. It starts at 1, which leaves 0 free for "unknown". It is not synchronised,
// so calls belong on one thread.
void Texture2D::contentsChanged() {
    static uint64_t s_lastVersion = 0;
    _contentVersion = ++s_lastVersion;
}

ShaderProgram* Texture2D::getDefaultProgram() const {
    return ProgramCache::getInstance()->getProgram(SHADER_POSITION_TEXTURE);
}

// Sends the stored parameters to GL, leaving this texture bound to unit 0. Without a name they
// simply wait in _params until upload() applies them.
void Texture2D::applyTexParameters() {
    if (!_name) return;
    // Sampling differently is drawing differently; an unknown version stays unknown.
    if (_contentVersion) contentsChanged();
    GLStateCache::getInstance()->bindTexture2D(0, _name);
    GLuint minFilter = _params.minFilter;
    // A mipmap filter on a texture without mipmaps makes it incomplete and it samples as black, so
    // the nearest plain filter is sent instead. _params keeps the requested one, and
    // generateMipmap() then puts it into effect.
    if (!_hasMipmaps && minFilter != GL_LINEAR && minFilter != GL_NEAREST)
        minFilter = (minFilter == GL_NEAREST_MIPMAP_NEAREST || minFilter == GL_NEAREST_MIPMAP_LINEAR) ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(_params.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(_params.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(_params.wrapT));
}

void Texture2D::setTexParameters(const TexParams& params) {
    _params = params;
    applyTexParameters();
}

// The choice depends on whether mipmaps exist now. Called before generateMipmap(), this stores
// plain GL_LINEAR and the mipmaps stay unused until it is called again.
void Texture2D::setAntiAliasTexParameters() {
    _params.minFilter = _hasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    _params.magFilter = GL_LINEAR;
    applyTexParameters();
}

void Texture2D::setAliasTexParameters() {
    _params.minFilter = _hasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    _params.magFilter = GL_NEAREST;
    applyTexParameters();
}

void Texture2D::generateMipmap() {
    if (!_name) return;
    GLStateCache::getInstance()->bindTexture2D(0, _name);
    glGenerateMipmap(GL_TEXTURE_2D);
    // Set before the parameters are applied, so a mipmap filter held in _params is no longer
    // replaced.
    _hasMipmaps = true;
    applyTexParameters();
}

// Rebuilds the texture in a new context from blank storage, kept bytes or the image file. Foreign
// names are refused, since only their owner can recreate them. On failure the texture has no name.
bool Texture2D::reload() {
    if (!_ownsName) return false;
    // The old name died with the old context.
    _name = 0;
    // upload() clears the mipmap flag and initWithImage() recomputes content size and alpha state,
    // so values the caller had set are saved here and put back after success.
    bool mip = _hasMipmaps;
    bool premultiplied = _hasPremultipliedAlpha;
    Size content = _contentSize;
    bool ok = false;
    if (_emptyStorage) {
        ok = upload(nullptr, 0, _pixelFormat, _pixelsWide, _pixelsHigh);
    } else if (!_keptData.empty()) {
        ok = upload(_keptData.data(), _keptData.size(), _pixelFormat, _pixelsWide, _pixelsHigh);
    } else if (!_filePath.empty()) {
        Image image;
        if (image.initWithImageFile(_filePath)) {
            ok = initWithImage(&image, _pixelFormat);
        }
    }
    if (!ok) {
        logPrint(LOG_ERROR, kTag, "Texture2D: reload failed (%s)", _filePath.empty() ? "raw data" : _filePath.c_str());
        return false;
    }
    _contentSize = content;
    _hasPremultipliedAlpha = premultiplied;
    if (mip) generateMipmap();
    return true;
}

}  // namespace engine
