#pragma once
// TTF text: FreeType glyphs from shared atlases, laid out in lines with wrapping and alignment, and
// drawn as quad commands (label_a8, or label_outline with an outline). Fonts are read through the
// file utilities. Points equal pixels at content scale 1. Main thread only.
//
// Lines break at "\n", at spaces (dropped at the break), after hyphens and between two CJK
// ideographs; a word wider than the box breaks between characters. Content size: width = the box
// width when given, else the longest line; height = the box height when given, else lines x line
// height; an outline widens both by twice its size.

#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/RenderCommand.h"
#include "engine/RendererTypes.h"

namespace engine {

class FontAtlas;
class ProgramState;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12;
    // Outline width in pixels (0: none).
    int outlineSize = 0;

    TTFConfig() = default;
    TTFConfig(const std::string& path, float size = 12, int outline = 0)
        : fontFilePath(path), fontSize(size), outlineSize(outline) {}
};

class Label : public Node {
  public:
    // Null (logged) when the font cannot be loaded. Dimensions (0, 0): no wrapping, free height.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment hAlign = TextHAlignment::LEFT,
                                TextVAlignment vAlign = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                                TextHAlignment hAlign = TextHAlignment::LEFT, float maxLineWidth = 0);
    // The host's system font (DejaVu Sans; a name containing "Bold" takes the bold face). A name
    // that is a font file the file utilities find is used as that file.
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlign = TextHAlignment::LEFT,
                                       TextVAlignment vAlign = TextVAlignment::TOP);
    // An empty label on the system font at size 12 (for subclasses and setters).
    static Label* create();

    // The system font files.
    static const char* const SYSTEM_FONT_FILE;       // DejaVuSans.ttf
    static const char* const SYSTEM_BOLD_FONT_FILE;  // DejaVuSans-Bold.ttf

    Label();
    ~Label() override;
    bool init() override;

    // ---- text ---------------------------------------------------------------------------------
    // UTF-8; invalid sequences show U+FFFD.
    virtual void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    // In code points.
    int getStringLength() const { return static_cast<int>(_codepoints.size()); }

    // ---- font ---------------------------------------------------------------------------------
    // False (logged, label unchanged) when the font cannot be loaded.
    virtual bool setTTFConfig(const TTFConfig& config);
    const TTFConfig& getTTFConfig() const { return _config; }
    void setSystemFontSize(float size);
    float getSystemFontSize() const { return _config.fontSize; }
    void setSystemFontName(const std::string& name);

    // ---- layout -------------------------------------------------------------------------------
    // Width 0: no wrapping; height 0: free height.
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _dimensions; }
    void setWidth(float width) { setDimensions(width, _dimensions.height); }
    float getWidth() const { return _dimensions.width; }
    void setHeight(float height) { setDimensions(_dimensions.width, height); }
    float getHeight() const { return _dimensions.height; }
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return _maxLineWidth; }
    void setAlignment(TextHAlignment hAlign);
    void setAlignment(TextHAlignment hAlign, TextVAlignment vAlign);
    void setHorizontalAlignment(TextHAlignment hAlign) { setAlignment(hAlign, _vAlign); }
    void setVerticalAlignment(TextVAlignment vAlign) { setAlignment(_hAlign, vAlign); }
    TextHAlignment getHorizontalAlignment() const { return _hAlign; }
    TextVAlignment getVerticalAlignment() const { return _vAlign; }
    // Points; default the face's line spacing at the size.
    float getLineHeight() const;
    void setLineHeight(float height);
    // Lines of the current layout.
    int getStringNumLines() const { return static_cast<int>(_lines.size()); }
    // The laid-out lines as UTF-8 (for tests and tools).
    std::vector<std::string> getLines() const;

    // ---- colour and effects -------------------------------------------------------------------
    // Fill colour; `setColor`/`setOpacity` tint the whole label.
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }
    // Stroked glyphs of `outlineSize` pixels under the fill; size <= 0 only sets the colour.
    void enableOutline(const Color4B& color, int outlineSize = -1);
    // A copy of the glyphs offset by `offset` points in `color` (blur is accepted and ignored).
    void enableShadow(const Color4B& color = Color4B(0, 0, 0, 255), const Size& offset = Size(2, -2),
                      int blurRadius = 0);
    // Removes outline and shadow.
    void disableEffect();
    bool isShadowEnabled() const { return _shadowEnabled; }
    const Color4B& getEffectColor() const { return _outlineColor; }

    BlendFunc getBlendFunc() const { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blend) { _blendFunc = blend; }

    // Glyph rectangles of the layout in the label's space (ink boxes), for tests and hit tests.
    std::vector<Rect> getGlyphRects() const;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void setColor(const Color3B& color) override;
    void setOpacity(uint8_t opacity) override;
    std::string getDescription() const override;

  protected:
    struct PlacedGlyph {
        char32_t cp;
        int page;
        Rect rect;   // label space, points
        Rect tex;    // texels
    };
    // Re-lays out the text and rebuilds the quads.
    void updateContent();
    void updateQuadColors();

    std::string _text;
    std::u32string _codepoints;
    TTFConfig _config;
    FontAtlas* _atlas = nullptr;
    Size _dimensions;
    float _maxLineWidth = 0;
    TextHAlignment _hAlign = TextHAlignment::LEFT;
    TextVAlignment _vAlign = TextVAlignment::TOP;
    float _lineHeight = -1;  // < 0: the face's
    Color4B _textColor = Color4B::WHITE;
    Color4B _outlineColor = Color4B(0, 0, 0, 255);
    bool _shadowEnabled = false;
    Color4B _shadowColor = Color4B(0, 0, 0, 255);
    Size _shadowOffset;
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;

    std::vector<std::u32string> _lines;
    std::vector<PlacedGlyph> _glyphs;
    // Per page: the fill quads, and the shadow quads.
    std::vector<std::vector<V3F_C4B_T2F_Quad>> _pageQuads;
    std::vector<std::vector<V3F_C4B_T2F_Quad>> _shadowQuads;
    std::vector<QuadCommand> _commands;
    std::vector<QuadCommand> _shadowCommands;
    ProgramState* _outlineState = nullptr;
    ProgramState* _shadowState = nullptr;
};

}  // namespace engine
