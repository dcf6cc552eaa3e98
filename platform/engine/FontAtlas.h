#pragma once
// Glyph rasterising through FreeType and the shared glyph atlases. Main thread only.
//
// One `FontAtlas` per (font file, size, outline size): its glyphs go into pages of 1024 x 1024
// texels, A8 (coverage) without outline, or two channels with outline (luminance = fill coverage,
// alpha = outline coverage). Pages are uploaded lazily, before drawing.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Texture2D;

// One rasterised glyph: where it sits in its page (texels) and how it is placed (pixels, y up,
// relative to the pen on the baseline).
struct FontGlyph {
    int page = -1;
    Rect texRect;       // in the page, texels, origin top left
    float bearingX = 0;  // left edge from the pen
    float bearingY = 0;  // top edge above the baseline
    float width = 0, height = 0;
    float advance = 0;
    bool valid = false;  // false when nothing is drawn (spaces)
};

class FontAtlas : public Ref {
  public:
    static constexpr int PAGE_SIZE = 1024;

    // The shared atlas for the font file (resolved by the file utilities), pixel size and outline
    // size; null (logged) when the font cannot be read. Not autoreleased: the cache holds it.
    static FontAtlas* get(const std::string& fontFile, float size, float outlineSize);
    // Drops atlases only the cache holds.
    static void removeUnusedAtlases();
    // Drops every cached atlas (their users keep theirs).
    static void removeAllAtlases();
    static size_t getCachedAtlasCount();
    // After context re-creation: every page of every cached atlas uploads again from its pixels.
    static void reloadAllAtlases();

    ~FontAtlas() override;

    // The glyph of `codepoint` (rasterised on first use); missing characters give the font's
    // fallback box.
    const FontGlyph& glyph(char32_t codepoint);
    // Kerning between two characters in pixels (0 when the face has none).
    float kerning(char32_t left, char32_t right);
    float getLineHeight() const { return _lineHeight; }
    float getAscender() const { return _ascender; }
    float getDescender() const { return _descender; }
    float getOutlineSize() const { return _outline; }
    bool hasOutline() const { return _outline > 0; }
    const std::string& getFontFile() const { return _fontFile; }

    // The texture of `page`, uploading pending glyphs first (needs a current GL context). Null when
    // the page does not exist.
    Texture2D* getPageTexture(int page);
    int getPageCount() const { return static_cast<int>(_pages.size()); }

  private:
    FontAtlas() = default;
    bool init(const std::string& fullPath, float size, float outlineSize);
    struct Page;
    bool place(int w, int h, int* page, int* x, int* y);

    struct Face;
    std::unique_ptr<Face> _face;
    std::string _fontFile;
    float _size = 0;
    float _outline = 0;
    float _lineHeight = 0;
    float _ascender = 0;
    float _descender = 0;
    std::unordered_map<char32_t, FontGlyph> _glyphs;
    std::vector<std::unique_ptr<Page>> _pages;
};

// UTF-8 to code points; each invalid or truncated sequence gives U+FFFD.
std::u32string utf8ToUtf32(const std::string& text);
std::string utf32ToUtf8(const std::u32string& text);

}  // namespace engine
