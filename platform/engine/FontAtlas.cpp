/*
 * Rasterises glyphs with FreeType on first request, packs them into square CPU-side pages and
 * uploads those pages to GL textures when they are drawn from. FontAtlas::get() shares one atlas
 * per resolved font path, size and outline through a cache. glyph() draws into the newest page and
 * widens its dirty row range, and getPageTexture() then uploads what changed, so callers ask for
 * their glyphs first and for the texture afterwards. The CPU pixels are the master copy, from
 * which a listener rebuilds the textures after the renderer is re-created. FreeType measures in
 * pixels, while the metrics handed out are in points, divided by the content scale. The cache, the
 * listener and the FreeType library are file-wide state used without locks.
 */
#include "engine/FontAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include "engine/EventCustom.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerCustom.h"
#include "engine/FileUtils.h"
#include "engine/GLStateCache.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Texture2D.h"
#include "engine/Utf8.h"

namespace engine {

namespace {

const char* const kTag = "engine";
// Texels kept empty around each glyph so linear filtering never reads a neighbour.
constexpr int kPadding = 2;

// Opens FreeType on the first call and keeps it for the rest of the process. A failure is
// remembered in `tried`, so it is logged once and later calls return null without another attempt.
FT_Library library() {
    static FT_Library lib = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (FT_Init_FreeType(&lib) != 0) {
            logPrint(LOG_ERROR, kTag, "FreeType cannot be initialised");
            lib = nullptr;
        }
    }
    return lib;
}

// Each entry owns one reference to its atlas, which is why a count of 1 marks an atlas nobody else
// holds.
std::unordered_map<std::string, FontAtlas*>& atlasCache() {
    static std::unordered_map<std::string, FontAtlas*> cache;
    return cache;
}

// Reloads the pages after a context re-creation; registered on the runner's dispatcher when the
// first page is uploaded (again when that dispatcher went away).
EventListenerCustom* g_recreatedListener = nullptr;

// Cheap to call for every new page texture, because a listener that is still registered ends it at
// once. Otherwise the stale listener is released before a new one is made. The extra retain keeps
// the pointer valid for the isRegistered() check even after the dispatcher has dropped its own
// reference.
void watchContextLoss() {
    if (g_recreatedListener && g_recreatedListener->isRegistered()) return;
    if (g_recreatedListener) g_recreatedListener->release();
    g_recreatedListener = nullptr;
    EventDispatcher* d = SceneRunner::getInstance()->getEventDispatcher();
    if (!d) return;
    g_recreatedListener =
        d->addCustomEventListener("event_renderer_recreated", [](EventCustom*) { FontAtlas::reloadAllAtlases(); });
    if (g_recreatedListener) g_recreatedListener->retain();
}

// Takes the listener off the dispatcher only while it is registered. When the dispatcher has
// already let go of it, giving up this file's own reference is all that remains.
void unwatchContextLoss() {
    if (!g_recreatedListener) return;
    if (g_recreatedListener->isRegistered()) {
        if (EventDispatcher* d = SceneRunner::getInstance()->getEventDispatcher())
            d->removeEventListener(g_recreatedListener);
    }
    g_recreatedListener->release();
    g_recreatedListener = nullptr;
}

// A page texture whose kept CPU copy follows the glyphs added after the first upload, so a reload
// after context loss brings every glyph back.
class AtlasTexture : public Texture2D {
  public:
    // Uploads rows y0 up to but not including y1. Full-width rows are sent because they lie
    // contiguously in `pixels`, so one call covers them without a row stride. The same rows are
    // copied into the kept data, which a later reload() reads.
    void updateRows(const unsigned char* pixels, int bytesPerPixel, int y0, int y1) {
        const size_t rowBytes = static_cast<size_t>(FontAtlas::PAGE_SIZE) * bytesPerPixel;
        GLStateCache::getInstance()->bindTexture2D(0, _name);
        // Rows are tightly packed, so the alignment must be 1 for any row length to be read
        // correctly.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const GLenum fmt = bytesPerPixel == 1 ? GL_ALPHA : GL_LUMINANCE_ALPHA;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, FontAtlas::PAGE_SIZE, y1 - y0, fmt, GL_UNSIGNED_BYTE,
                        pixels + rowBytes * y0);
        if (_keptData.size() >= rowBytes * y1)
            std::memcpy(_keptData.data() + rowBytes * y0, pixels + rowBytes * y0, rowBytes * (y1 - y0));
        contentsChanged();
    }
    // Uploads the page's pixels again (glyphs added since the last upload included).
    bool reloadFrom(const std::vector<unsigned char>& pixels) {
        _keptData = pixels;
        return reload();
    }
};

}  // namespace

// `bytes` must live as long as `face`, since FreeType reads a memory font in place without copying
// it. The destructor body runs before the members are destroyed, so the face is closed while its
// bytes still exist.
struct FontAtlas::Face {
    std::vector<unsigned char> bytes;
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
    float scale = 1;  // pixels per point
    ~Face() {
        if (stroker) FT_Stroker_Done(stroker);
        if (face) FT_Done_Face(face);
    }
};

// The pen marks where the next glyph goes and `rowHeight` is the tallest glyph of the current row.
// The dirty range is half open and empty when dirtyY1 <= dirtyY0. Starting it at PAGE_SIZE and 0
// lets plain min and max calls grow it.
struct FontAtlas::Page {
    std::vector<unsigned char> pixels;
    int bpp = 1;
    AtlasTexture* texture = nullptr;
    int penX = kPadding, penY = kPadding, rowHeight = 0;
    int dirtyY0 = PAGE_SIZE, dirtyY1 = 0;
    ~Page() {
        if (texture) texture->release();
    }
};

// Returns a pointer the cache owns. A caller that keeps it must retain it, or
// removeUnusedAtlases() may free it. A failed init() is not cached, so the next call tries again.
FontAtlas* FontAtlas::get(const std::string& fontFile, float size, float outlineSize) {
    // Writing the test as !(size > 0) also refuses a NaN size, which size <= 0 would let through.
    if (fontFile.empty() || !(size > 0) || size > 1000 || outlineSize < 0 || outlineSize > 100) {
        logPrint(LOG_ERROR, kTag, "font '%s' at size %g (outline %g) refused", fontFile.c_str(), size, outlineSize);
        return nullptr;
    }
    std::string full = FileUtils::getInstance()->fullPathForFilename(fontFile);
    if (full.empty()) {
        logPrint(LOG_ERROR, kTag, "font '%s' not found", fontFile.c_str());
        return nullptr;
    }
    char key[64];
    // Size 24 with outline 2 gives "|24.000|2.000". Sizes that agree to three decimals share one
    // atlas.
    std::snprintf(key, sizeof key, "|%.3f|%.3f", size, outlineSize);
    std::string k = full + key;
    auto& cache = atlasCache();
    auto it = cache.find(k);
    if (it != cache.end()) return it->second;
    auto* atlas = new FontAtlas();
    if (!atlas->init(full, size, outlineSize)) {
        atlas->release();
        return nullptr;
    }
    cache.emplace(k, atlas);
    return atlas;
}

void FontAtlas::removeUnusedAtlases() {
    auto& cache = atlasCache();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
    if (cache.empty()) unwatchContextLoss();
}

// Drops the cache's references only. An atlas retained elsewhere lives on, but the next get() for
// the same font builds a new one.
void FontAtlas::removeAllAtlases() {
    auto& cache = atlasCache();
    for (auto& e : cache) e.second->release();
    cache.clear();
    unwatchContextLoss();
}

size_t FontAtlas::getCachedAtlasCount() { return atlasCache().size(); }

void FontAtlas::reloadAllAtlases() {
    for (auto& e : atlasCache()) {
        for (auto& page : e.second->_pages) {
            // A page without a texture needs no reload, as its first getPageTexture() uploads the
            // whole page.
            if (!page->texture) continue;
            if (!page->texture->reloadFrom(page->pixels))
                logPrint(LOG_ERROR, kTag, "glyph atlas page of '%s' could not be reloaded", e.second->_fontFile.c_str());
            // The reload sent the whole page, including glyphs drawn since the last upload, so no
            // rows are pending.
            page->dirtyY0 = PAGE_SIZE;
            page->dirtyY1 = 0;
        }
    }
}

// Defaulted here, where Face and Page are complete types, so that their owning pointers can
// destroy them.
FontAtlas::~FontAtlas() = default;

// On a false return the partly filled Face stays with the atlas, and its destructor frees whatever
// was opened once get() releases the atlas.
bool FontAtlas::init(const std::string& fullPath, float size, float outlineSize) {
    FT_Library lib = library();
    if (!lib) return false;
    _face.reset(new Face());
    if (!FileUtils::getInstance()->readFile(fullPath, _face->bytes) || _face->bytes.empty()) {
        logPrint(LOG_ERROR, kTag, "font '%s' cannot be read", fullPath.c_str());
        return false;
    }
    if (FT_New_Memory_Face(lib, _face->bytes.data(), static_cast<FT_Long>(_face->bytes.size()), 0,
                           &_face->face) != 0) {
        _face->face = nullptr;
        logPrint(LOG_ERROR, kTag, "font '%s' is not a font FreeType reads", fullPath.c_str());
        return false;
    }
    FT_Select_Charmap(_face->face, FT_ENCODING_UNICODE);
    float scale = SceneRunner::getInstance()->getContentScaleFactor();
    if (!(scale > 0)) scale = 1;
    _face->scale = scale;
    // Glyphs are rasterised at device resolution: 12.5 points at scale 2 gives 25 pixels. A size
    // that rounds to 0 is raised to 1 below.
    const FT_UInt pixels = static_cast<FT_UInt>(std::lround(size * scale));
    if (FT_Set_Pixel_Sizes(_face->face, 0, std::max<FT_UInt>(1, pixels)) != 0) {
        logPrint(LOG_ERROR, kTag, "font '%s' has no size %g", fullPath.c_str(), size);
        return false;
    }
    if (outlineSize > 0) {
        if (FT_Stroker_New(lib, &_face->stroker) != 0) {
            _face->stroker = nullptr;
            return false;
        }
        // The stroker takes its radius in 1/64 pixel: an outline of 2 points at scale 2 is 2 * 2 *
        // 64 = 256, or 4 pixels.
        FT_Stroker_Set(_face->stroker, static_cast<FT_Fixed>(outlineSize * scale * 64), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
    }
    // These metrics are also in 1/64 pixel. A height of 1856 is 29 pixels, which at scale 2
    // becomes 14.5 points.
    const FT_Size_Metrics& m = _face->face->size->metrics;
    _lineHeight = static_cast<float>(m.height) / 64.0f / scale;
    _ascender = static_cast<float>(m.ascender) / 64.0f / scale;
    _descender = static_cast<float>(m.descender) / 64.0f / scale;
    _fontFile = fullPath;
    _size = size;
    _outline = outlineSize;
    return true;
}

// Packs glyphs left to right in rows, and rows from top to bottom. Only the newest page is tried,
// so gaps in earlier pages stay unused. Returns false, with the outputs untouched, when the box
// plus its padding exceeds an empty page.
bool FontAtlas::place(int w, int h, int* page, int* x, int* y) {
    if (w + 2 * kPadding > PAGE_SIZE || h + 2 * kPadding > PAGE_SIZE) return false;
    if (_pages.empty()) {
        _pages.emplace_back(new Page());
    }
    Page* p = _pages.back().get();
    if (p->pixels.empty()) {
        p->bpp = hasOutline() ? 2 : 1;
        p->pixels.assign(static_cast<size_t>(PAGE_SIZE) * PAGE_SIZE * p->bpp, 0);
    }
    // The row is full, so the next one starts below its tallest glyph. With the pen at y 2 and a
    // row height of 20, the new row begins at 24.
    if (p->penX + w + kPadding > PAGE_SIZE) {
        p->penX = kPadding;
        p->penY += p->rowHeight + kPadding;
        p->rowHeight = 0;
    }
    // The size check at the top guarantees that the glyph fits the fresh page. The old page keeps
    // its dirty range and is brought up to date when its own texture is next requested.
    if (p->penY + h + kPadding > PAGE_SIZE) {
        _pages.emplace_back(new Page());
        p = _pages.back().get();
        p->bpp = hasOutline() ? 2 : 1;
        p->pixels.assign(static_cast<size_t>(PAGE_SIZE) * PAGE_SIZE * p->bpp, 0);
    }
    *page = static_cast<int>(_pages.size()) - 1;
    *x = p->penX;
    *y = p->penY;
    // A 10-texel glyph at x 2 moves the pen to 14, leaving texels 12 and 13 empty.
    p->penX += w + kPadding;
    p->rowHeight = std::max(p->rowHeight, h);
    p->dirtyY0 = std::min(p->dirtyY0, *y);
    p->dirtyY1 = std::max(p->dirtyY1, *y + h);
    return true;
}

// Results are cached even when loading, rendering or placing fails, so a bad code point costs one
// attempt. Only a placed bitmap sets `valid`. A blank such as a space has an empty box and still
// carries its advance.
const FontGlyph& FontAtlas::glyph(char32_t codepoint) {
    auto it = _glyphs.find(codepoint);
    if (it != _glyphs.end()) return it->second;
    FontGlyph g;
    FT_Face face = _face->face;
    const float scale = _face->scale;
    FT_UInt index = FT_Get_Char_Index(face, codepoint);
    // A code point the font lacks has index 0, the font's missing-glyph shape. The same shape
    // replaces a glyph that fails to load, unless index 0 was itself the one that failed.
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0 &&
        (index == 0 || FT_Load_Glyph(face, 0, FT_LOAD_TARGET_LIGHT) != 0)) {
        return _glyphs.emplace(codepoint, g).first->second;
    }
    FT_GlyphSlot slot = face->glyph;
    g.advance = static_cast<float>(slot->advance.x) / 64.0f / scale;

    FT_Glyph strokeGlyph = nullptr;
    // The outline copy must be taken before FT_Render_Glyph, which turns the slot's outline into a
    // bitmap. The outside border is stroked, giving the glyph shape grown by the radius. If either
    // step fails, the glyph is drawn with its fill alone.
    if (_face->stroker && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (FT_Get_Glyph(slot, &strokeGlyph) == 0) {
            if (FT_Glyph_StrokeBorder(&strokeGlyph, _face->stroker, 0, 1) != 0 ||
                FT_Glyph_To_Bitmap(&strokeGlyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
                FT_Done_Glyph(strokeGlyph);
                strokeGlyph = nullptr;
            }
        }
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        if (strokeGlyph) FT_Done_Glyph(strokeGlyph);
        return _glyphs.emplace(codepoint, g).first->second;
    }
    const FT_Bitmap& fill = slot->bitmap;
    int left = slot->bitmap_left, top = slot->bitmap_top;
    int w = static_cast<int>(fill.width), h = static_cast<int>(fill.rows);
    const FT_Bitmap* outline = nullptr;
    if (strokeGlyph) {
        auto* bg = reinterpret_cast<FT_BitmapGlyph>(strokeGlyph);
        outline = &bg->bitmap;
        if (outline->width > 0 && outline->rows > 0) {
            // The stroked box holds the fill box.
            int oLeft = bg->left, oTop = bg->top;
            // `top` counts upwards from the baseline, so bottom is top minus rows. A fill at left
            // 1, top 10, sized 8x10, and a stroke at left -1, top 12, sized 12x14, unite to left
            // -1, top 12, 12x14.
            int oRight = oLeft + static_cast<int>(outline->width), oBottom = oTop - static_cast<int>(outline->rows);
            int fRight = left + w, fBottom = top - h;
            int nl = std::min(oLeft, left), nt = std::max(oTop, top);
            int nr = std::max(oRight, fRight), nb = std::min(oBottom, fBottom);
            left = nl;
            top = nt;
            w = nr - nl;
            h = nt - nb;
        }
    } else if (hasOutline() && w > 0) {
        // No stroke available (bitmap glyph): widen the box by the outline so layout stays stable.
        int pad = static_cast<int>(std::ceil(_outline * scale));
        left -= pad;
        top += pad;
        w += 2 * pad;
        h += 2 * pad;
    }
    if (w > 0 && h > 0) {
        int page = 0, x = 0, y = 0;
        if (place(w, h, &page, &x, &y)) {
            Page* p = _pages[page].get();
            const int bpp = p->bpp;
            auto at = [&](int px, int py) { return p->pixels.data() + (static_cast<size_t>(py) * PAGE_SIZE + px) * bpp; };
            // Fill coverage (alpha channel with two channels).
            const int fx = slot->bitmap_left - left, fy = top - slot->bitmap_top;
            // fx and fy shift the fill inside the united box; in the example above both are 2.
            // Source rows advance by `pitch`, which can differ from the width and can be negative,
            // hence the signed product.
            for (unsigned r = 0; r < fill.rows; ++r) {
                const unsigned char* src = fill.buffer + static_cast<long>(r) * fill.pitch;
                for (unsigned c = 0; c < fill.width; ++c) {
                    unsigned char* d = at(x + fx + static_cast<int>(c), y + fy + static_cast<int>(r));
                    // This is byte 0 on a one-channel page and byte 1, the alpha, on a two-channel
                    // page.
                    d[bpp - 1] = src[c];
                }
            }
            if (outline && strokeGlyph) {
                auto* bg = reinterpret_cast<FT_BitmapGlyph>(strokeGlyph);
                const int ox = bg->left - left, oy = top - bg->top;
                for (unsigned r = 0; r < outline->rows; ++r) {
                    const unsigned char* src = outline->buffer + static_cast<long>(r) * outline->pitch;
                    for (unsigned c = 0; c < outline->width; ++c) {
                        unsigned char* d = at(x + ox + static_cast<int>(c), y + oy + static_cast<int>(r));
                        // Stroke coverage goes to the first channel, so a shader can colour
                        // outline and fill separately.
                        d[0] = std::max(d[0], src[c]);
                    }
                }
            }
            g.page = page;
            // texRect stays in page texels for texture lookup, whereas bearings and size are in
            // points: a 12x14 box at scale 2 measures 6x7.
            g.texRect = Rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                             static_cast<float>(h));
            g.bearingX = static_cast<float>(left) / scale;
            g.bearingY = static_cast<float>(top) / scale;
            g.width = static_cast<float>(w) / scale;
            g.height = static_cast<float>(h) / scale;
            g.valid = true;
        } else {
            logPrint(LOG_WARN, kTag, "glyph U+%04X of '%s' is too large for the atlas", static_cast<unsigned>(codepoint),
                     _fontFile.c_str());
        }
    }
    // `outline` points into this glyph's bitmap, so it can be freed only after the copy.
    if (strokeGlyph) FT_Done_Glyph(strokeGlyph);
    return _glyphs.emplace(codepoint, g).first->second;
}

// Returns the adjustment in points, usually negative for pairs drawn closer together: a delta of
// -128 at scale 2 is -1. Fonts without kerning data, and failed lookups, give 0.
float FontAtlas::kerning(char32_t left, char32_t right) {
    FT_Face face = _face->face;
    if (!FT_HAS_KERNING(face)) return 0;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right), FT_KERNING_DEFAULT,
                       &delta) != 0)
        return 0;
    return static_cast<float>(delta.x) / 64.0f / _face->scale;
}

// The page owns the returned texture. The first request uploads all pixels, and later ones send
// only the dirty rows. A failed upload leaves `texture` null, so the next request tries again.
Texture2D* FontAtlas::getPageTexture(int page) {
    if (page < 0 || page >= static_cast<int>(_pages.size())) return nullptr;
    Page* p = _pages[page].get();
    if (!p->texture) {
        auto* tex = new AtlasTexture();
        const auto format = p->bpp == 1 ? Texture2D::PixelFormat::A8 : Texture2D::PixelFormat::AI88;
        if (!tex->initWithData(p->pixels.data(), p->pixels.size(), format, PAGE_SIZE, PAGE_SIZE,
                               Size(PAGE_SIZE, PAGE_SIZE))) {
            tex->release();
            logPrint(LOG_ERROR, kTag, "glyph atlas page of '%s' cannot be uploaded", _fontFile.c_str());
            return nullptr;
        }
        p->texture = tex;
        watchContextLoss();
        p->dirtyY0 = PAGE_SIZE;
        p->dirtyY1 = 0;
    } else if (p->dirtyY1 > p->dirtyY0) {
        p->texture->updateRows(p->pixels.data(), p->bpp, p->dirtyY0, p->dirtyY1);
        p->dirtyY0 = PAGE_SIZE;
        p->dirtyY1 = 0;
    }
    return p->texture;
}

// ---- UTF-8 ----------------------------------------------------------------------------------

std::u32string utf8ToUtf32(const std::string& text) {
    std::u32string out;
    // The byte count is an upper bound on the number of code points, so the loop does not
    // reallocate.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0, n = text.size(); i < n;) {
        const utf8::Sequence q = utf8::read(s + i, n - i);
        // Each malformed sequence becomes one replacement character. The loop relies on read()
        // reporting a length of at least 1 even then, or it would not advance.
        out.push_back(q.valid ? q.codePoint : utf8::kReplacement);
        i += q.length;
    }
    return out;
}

std::string utf32ToUtf8(const std::u32string& text) {
    std::string out;
    // Exact for ASCII; the string grows as needed for longer sequences.
    out.reserve(text.size());
    for (char32_t cp : text) utf8::append(out, cp);
    return out;
}

}  // namespace engine
