/*
 * Lays out text with glyphs from a shared font atlas and draws it as textured quads.
 * `updateContent` is the central step: it breaks the code points into lines, places the glyphs,
 * sets the content size and builds one quad list per atlas page. Setters that affect layout store
 * their value and run it again, while colour changes only run `updateQuadColors` over the existing
 * quads. `draw` then gives the renderer one command per non-empty page, shadows before fills.
 */
#include "engine/Label.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/FileUtils.h"
#include "engine/FontAtlas.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/Renderer.h"
#include "engine/Texture2D.h"

namespace engine {

const char* const Label::SYSTEM_FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const Label::SYSTEM_BOLD_FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

namespace {

const char* const kTag = "engine";

// Covers ideographs, kana, Hangul syllables, CJK punctuation and fullwidth forms. A line may break
// between any two of these without a space.
bool isCJK(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2FA1F) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3000 && c <= 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// U+3000 is the ideographic space. Line feeds are not included, because `updateContent` handles
// them itself.
bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

bool endsWith(const std::string& s, const char* suffix) {
    std::string x = suffix;
    if (s.size() < x.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - x.size() + i])) != x[i]) return false;
    return true;
}

// An existing font file is used as named; any other name falls back to a system font. The search
// for "Bold" is case-sensitive, so "Arial Bold" gets the bold file and "arial bold" the regular
// one.
std::string systemFontFor(const std::string& name) {
    if ((endsWith(name, ".ttf") || endsWith(name, ".otf") || endsWith(name, ".ttc")) &&
        FileUtils::getInstance()->isFileExist(name))
        return name;
    return name.find("Bold") != std::string::npos ? Label::SYSTEM_BOLD_FONT_FILE : Label::SYSTEM_FONT_FILE;
}

// Multiplies two channels as fractions of 255. 255 leaves the other value unchanged, and 128 with
// 128 gives (16384 + 127) / 255 = 64.
uint8_t mul(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); }

}  // namespace

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    auto* label = new Label();
    if (!label->init() || !label->setTTFConfig(TTFConfig(fontFile, fontSize, 0))) {
        delete label;
        return nullptr;
    }
    // Written straight to the fields, so the `setString` call below does one layout with all of
    // them in place.
    label->_dimensions = dimensions;
    label->_hAlign = hAlign;
    label->_vAlign = vAlign;
    label->setString(text);
    label->autorelease();
    return label;
}

Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment hAlign,
                            float maxLineWidth) {
    auto* label = new Label();
    if (!label->init() || !label->setTTFConfig(config)) {
        delete label;
        return nullptr;
    }
    label->_hAlign = hAlign;
    // This limits wrapping only. The label still shrinks to its longest line, unlike one with a
    // width in `_dimensions`.
    label->_maxLineWidth = maxLineWidth;
    label->setString(text);
    label->autorelease();
    return label;
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    return createWithTTF(text, systemFontFor(fontName), fontSize, dimensions, hAlign, vAlign);
}

Label* Label::create() { return createWithSystemFont("", "", 12); }

Label::Label() = default;

// Releases what the label holds itself. The fill state for text without an outline is not stored
// in a member, so it is not released here.
Label::~Label() {
    if (_atlas) _atlas->release();
    if (_outlineState) _outlineState->release();
    if (_shadowState) _shadowState->release();
}

bool Label::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _cascadeColorEnabled = true;
    _cascadeOpacityEnabled = true;
    return true;
}

void Label::setString(const std::string& text) {
    // Empty text is never skipped: `createWithTTF` relies on this call to lay out with its
    // dimensions and alignment even for "".
    if (text == _text && !_text.empty()) return;
    _text = text;
    _codepoints = utf8ToUtf32(text);
    updateContent();
}

// When the font cannot be loaded, the label keeps its previous atlas, config and layout.
bool Label::setTTFConfig(const TTFConfig& config) {
    FontAtlas* atlas = FontAtlas::get(config.fontFilePath, config.fontSize, static_cast<float>(std::max(0, config.outlineSize)));
    if (!atlas) {
        logPrint(LOG_ERROR, kTag, "Label: font '%s' cannot be loaded", config.fontFilePath.c_str());
        return false;
    }
    // Retained before the old one is released, so setting the same atlas again cannot destroy it
    // in between.
    atlas->retain();
    if (_atlas) _atlas->release();
    _atlas = atlas;
    _config = config;
    updateContent();
    return true;
}

void Label::setSystemFontSize(float size) {
    // Edits a copy, so `_config` changes only once the new font has loaded.
    TTFConfig c = _config;
    c.fontSize = size;
    setTTFConfig(c);
}

void Label::setSystemFontName(const std::string& name) {
    TTFConfig c = _config;
    c.fontFilePath = systemFontFor(name);
    setTTFConfig(c);
}

void Label::setDimensions(float width, float height) {
    // Zero means that side is not fixed: width then follows the longest line and height the number
    // of lines.
    _dimensions = Size(std::max(0.0f, width), std::max(0.0f, height));
    updateContent();
}

void Label::setMaxLineWidth(float width) {
    _maxLineWidth = std::max(0.0f, width);
    updateContent();
}

void Label::setAlignment(TextHAlignment hAlign) { setAlignment(hAlign, _vAlign); }

void Label::setAlignment(TextHAlignment hAlign, TextVAlignment vAlign) {
    _hAlign = hAlign;
    _vAlign = vAlign;
    updateContent();
}

float Label::getLineHeight() const {
    // A negative `_lineHeight` means that the font's own line height applies.
    if (_lineHeight >= 0) return _lineHeight;
    return _atlas ? _atlas->getLineHeight() : 0;
}

void Label::setLineHeight(float height) {
    // Written as a negation so that NaN is refused too, since every comparison with NaN is false.
    if (!(height >= 0)) {
        logPrint(LOG_WARN, kTag, "Label::setLineHeight: %g refused", height);
        return;
    }
    _lineHeight = height;
    updateContent();
}

std::vector<std::string> Label::getLines() const {
    std::vector<std::string> out;
    for (const auto& l : _lines) out.push_back(utf32ToUtf8(l));
    return out;
}

void Label::setTextColor(const Color4B& color) {
    _textColor = color;
    updateQuadColors();
}

void Label::enableOutline(const Color4B& color, int outlineSize) {
    _outlineColor = color;
    // The outline size is part of the atlas request, so a new size needs another atlas and a full
    // layout. Otherwise the stored colour is enough, because `draw` sends it as a uniform. A size
    // of 0 or less changes the colour but keeps the current outline width.
    if (outlineSize > 0 && outlineSize != _config.outlineSize) {
        TTFConfig c = _config;
        c.outlineSize = outlineSize;
        setTTFConfig(c);
    } else {
        updateQuadColors();
    }
}

void Label::enableShadow(const Color4B& color, const Size& offset, int /*blurRadius*/) {
    _shadowEnabled = true;
    _shadowColor = color;
    _shadowOffset = offset;
    // A full rebuild is needed because the shadow quads are created, with their offset, only in
    // `updateContent`.
    updateContent();
}

void Label::disableEffect() {
    _shadowEnabled = false;
    if (_config.outlineSize > 0) {
        TTFConfig c = _config;
        c.outlineSize = 0;
        setTTFConfig(c);
    } else {
        updateContent();
    }
}

// Holds one rectangle per drawn glyph in label coordinates. Characters without a valid glyph are
// left out, so the indices need not match the text.
std::vector<Rect> Label::getGlyphRects() const {
    std::vector<Rect> out;
    out.reserve(_glyphs.size());
    for (const auto& g : _glyphs) out.push_back(g.rect);
    return out;
}

void Label::setColor(const Color3B& color) { Node::setColor(color); }
void Label::setOpacity(uint8_t opacity) { Node::setOpacity(opacity); }
void Label::updateDisplayedColor(const Color3B& parentColor) {
    Node::updateDisplayedColor(parentColor);
    // The quads carry their final colour, so they must be recoloured whenever the inherited colour
    // changes.
    updateQuadColors();
}
void Label::updateDisplayedOpacity(uint8_t parentOpacity) {
    Node::updateDisplayedOpacity(parentOpacity);
    updateQuadColors();
}

// ---- layout -----------------------------------------------------------------------------------

void Label::updateContent() {
    _lines.clear();
    _glyphs.clear();
    _pageQuads.clear();
    _shadowQuads.clear();
    if (!_atlas) {
        setContentSize(Size::ZERO);
        return;
    }
    FontAtlas* atlas = _atlas;
    // A fixed width takes priority over the maximum line width. If both are 0, only line feeds
    // break the text.
    const float maxWidth = _dimensions.width > 0 ? _dimensions.width : _maxLineWidth;

    // Pen width of a run, trailing spaces excluded.
    auto measure = [atlas](const std::u32string& s) {
        size_t end = s.size();
        while (end > 0 && isSpace(s[end - 1])) --end;
        float pen = 0;
        for (size_t i = 0; i < end; ++i) {
            if (i > 0) pen += atlas->kerning(s[i - 1], s[i]);
            pen += atlas->glyph(s[i]).advance;
        }
        return pen;
    };
    auto trimTrailing = [](std::u32string s) {
        while (!s.empty() && isSpace(s.back())) s.pop_back();
        return s;
    };
    auto trimLeading = [](const std::u32string& s) {
        size_t b = 0;
        while (b < s.size() && isSpace(s[b])) ++b;
        return s.substr(b);
    };

    // Break into lines.
    std::u32string line;
    // Gives the positions where a line may be split. "ab-cd e" gives 3 and 6, so the hyphen or
    // space stays with the part before it.
    auto breakPositions = [](const std::u32string& s) {
        std::vector<size_t> out;  // split as [0, p) and [p, end)
        for (size_t i = 0; i < s.size(); ++i) {
            if (isSpace(s[i]) || s[i] == '-') out.push_back(i + 1);
            if (i > 0 && isCJK(s[i - 1]) && isCJK(s[i])) out.push_back(i);
        }
        return out;
    };
    auto pushLine = [this, &trimTrailing](const std::u32string& l) { _lines.push_back(trimTrailing(l)); };
    // Runs one step past the end to push the last line. Empty text therefore still makes one empty
    // line, and "a\n" makes two lines.
    for (size_t i = 0; i <= _codepoints.size(); ++i) {
        if (i == _codepoints.size() || _codepoints[i] == '\n') {
            pushLine(line);
            line.clear();
            continue;
        }
        char32_t c = _codepoints[i];
        // Dropped so that a CR LF pair breaks the line once and draws nothing for the CR.
        if (c == '\r') continue;
        std::u32string candidate = line + c;
        // A space never causes a break; it may hang over the edge and is trimmed later. A
        // character wider than the limit is still placed when the line is empty. Every pass moves
        // at least one character off the line, so the loop ends.
        while (maxWidth > 0 && !isSpace(c) && !trimTrailing(line).empty() && measure(candidate) > maxWidth) {
            std::vector<size_t> bp = breakPositions(candidate);
            // The last opportunity that leaves something on this line and moves `c` on.
            size_t split = 0;
            // With room for 7 equal characters, adding the last "c" of "aa bb cc" is too wide. The
            // breaks are 3 and 6, so `split` becomes 6: "aa bb" is pushed and "c" starts the next
            // line.
            for (size_t p : bp)
                if (p > 0 && p <= line.size() && !trimTrailing(line.substr(0, p)).empty()) split = p;
            if (split == 0) split = line.size();  // a word wider than the box: between characters
            pushLine(line.substr(0, split));
            // Spaces at a wrapped break vanish, while those typed after a line feed are kept as
            // indentation.
            line = trimLeading(line.substr(split));
            candidate = line + c;
        }
        line = candidate;
    }

    // Sizes.
    const float lineHeight = getLineHeight();
    const float outline = static_cast<float>(std::max(0, _config.outlineSize));
    float longest = 0;
    std::vector<float> widths;
    for (const auto& l : _lines) {
        widths.push_back(measure(l));
        longest = std::max(longest, widths.back());
    }
    const float innerW = _dimensions.width > 0 ? _dimensions.width : std::ceil(longest);
    const float blockH = lineHeight * static_cast<float>(_lines.size());
    const float innerH = _dimensions.height > 0 ? _dimensions.height : blockH;
    float top = innerH;
    // `top` is the upper edge of the text block, with y running upwards. In a box 100 high with 40
    // of text it is 100 for top, (100 + 40) / 2 = 70 for centre and 40 for bottom alignment.
    if (_dimensions.height > 0) {
        if (_vAlign == TextVAlignment::CENTER)
            top = (innerH + blockH) / 2;
        else if (_vAlign == TextVAlignment::BOTTOM)
            top = blockH;
    }
    // A custom line height spreads its extra space evenly above and below the text. With an
    // ascender of 15 and a font line height of 20, a line height of 30 gives 15 + 5 = 20.
    const float ascent = atlas->getAscender() + (lineHeight - atlas->getLineHeight()) / 2;

    // Place the glyphs.
    for (size_t li = 0; li < _lines.size(); ++li) {
        const std::u32string& l = _lines[li];
        float x = 0;
        if (_hAlign == TextHAlignment::CENTER)
            x = (innerW - widths[li]) / 2;
        else if (_hAlign == TextHAlignment::RIGHT)
            x = innerW - widths[li];
        // Lines go downwards: with `top` 40, line height 20 and ascent 15, the baselines are at 25
        // and 5.
        const float baseline = top - static_cast<float>(li) * lineHeight - ascent;
        // The outline margin is added on the left here and at the bottom in the glyph rectangle.
        // It matches the `2 * outline` added to the content size.
        float pen = x + outline;
        for (size_t i = 0; i < l.size(); ++i) {
            if (i > 0) pen += atlas->kerning(l[i - 1], l[i]);
            const FontGlyph& g = atlas->glyph(l[i]);
            if (g.valid) {
                PlacedGlyph pg;
                pg.cp = l[i];
                pg.page = g.page;
                // `bearingY` measures from the baseline up to the glyph's top edge, so subtracting
                // the height gives the bottom edge that `Rect` starts from.
                pg.rect = Rect(pen + g.bearingX, baseline + outline + g.bearingY - g.height, g.width, g.height);
                pg.tex = g.texRect;
                _glyphs.push_back(pg);
            }
            // The pen moves on even for a glyph that is not valid, so the gap it stands for is
            // kept.
            pen += g.advance;
        }
    }
    setContentSize(Size(innerW + 2 * outline, innerH + 2 * outline));

    // Quads per page.
    const int pages = atlas->getPageCount();
    // The page count is read after all glyph lookups above. Each glyph's page must be below it,
    // because the loop indexes these lists without a check.
    _pageQuads.assign(static_cast<size_t>(pages), {});
    if (_shadowEnabled) _shadowQuads.assign(static_cast<size_t>(pages), {});
    const float inv = 1.0f / static_cast<float>(FontAtlas::PAGE_SIZE);
    for (const PlacedGlyph& g : _glyphs) {
        V3F_C4B_T2F_Quad q;
        const float x0 = g.rect.getMinX(), y0 = g.rect.getMinY(), x1 = g.rect.getMaxX(), y1 = g.rect.getMaxY();
        const float u0 = g.tex.getMinX() * inv, v0 = g.tex.getMinY() * inv;
        const float u1 = g.tex.getMaxX() * inv, v1 = g.tex.getMaxY() * inv;
        q.tl.vertices = Vec3(x0, y1, 0);
        // Texture rows run downwards while label y runs upwards, so the smaller v belongs to the
        // top corners.
        q.tl.texCoords = Tex2F(u0, v0);
        q.bl.vertices = Vec3(x0, y0, 0);
        q.bl.texCoords = Tex2F(u0, v1);
        q.tr.vertices = Vec3(x1, y1, 0);
        q.tr.texCoords = Tex2F(u1, v0);
        q.br.vertices = Vec3(x1, y0, 0);
        q.br.texCoords = Tex2F(u1, v1);
        // Stored before the shadow offset is applied, because the same `q` is then moved and
        // stored again as the shadow.
        _pageQuads[static_cast<size_t>(g.page)].push_back(q);
        if (_shadowEnabled) {
            for (V3F_C4B_T2F* v : {&q.tl, &q.bl, &q.tr, &q.br}) {
                v->vertices.x += _shadowOffset.width;
                v->vertices.y += _shadowOffset.height;
            }
            _shadowQuads[static_cast<size_t>(g.page)].push_back(q);
        }
    }
    _commands.resize(static_cast<size_t>(pages));
    _shadowCommands.resize(_shadowEnabled ? static_cast<size_t>(pages) : 0);
    // Must come last, since the quads built above have no colours yet.
    updateQuadColors();
}

void Label::updateQuadColors() {
    Color4B fill(mul(_textColor.r, _displayedColor.r), mul(_textColor.g, _displayedColor.g),
                 mul(_textColor.b, _displayedColor.b), mul(_textColor.a, _displayedOpacity));
    for (auto& page : _pageQuads)
        for (auto& q : page) q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = fill;
    // The shadow follows the node's opacity but not its tint, unlike the fill.
    Color4B shadow(_shadowColor.r, _shadowColor.g, _shadowColor.b, mul(_shadowColor.a, _displayedOpacity));
    for (auto& page : _shadowQuads)
        for (auto& q : page) q.tl.colors = q.bl.colors = q.tr.colors = q.br.colors = shadow;
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!renderer || !_atlas || _glyphs.empty()) return;
    ProgramCache* programs = ProgramCache::getInstance();
    ProgramState* fillState = nullptr;
    ProgramState* shadowState = nullptr;
    if (_atlas->hasOutline()) {
        ShaderProgram* program = programs->getProgram(SHADER_LABEL_OUTLINE);
        if (!program) return;
        // The state is tied to one program, so it is made anew when the cache returns a different
        // one.
        if (!_outlineState || _outlineState->getProgram() != program) {
            if (_outlineState) _outlineState->release();
            _outlineState = new ProgramState(program);
        }
        _outlineState->setUniformVec4("u_effectColor", Color4F(_outlineColor));
        fillState = _outlineState;
        if (_shadowEnabled) {
            // The shadow needs its own state: both use the same program, but one state can hold
            // only one `u_effectColor`.
            if (!_shadowState || _shadowState->getProgram() != program) {
                if (_shadowState) _shadowState->release();
                _shadowState = new ProgramState(program);
            }
            _shadowState->setUniformVec4("u_effectColor", Color4F(_shadowColor));
            shadowState = _shadowState;
        }
    } else {
        // Without an outline the colour comes from the quads alone, so fill and shadow can share
        // one state.
        fillState = ProgramState::getOrCreateWithProgram(programs->getProgram(SHADER_LABEL_A8));
        shadowState = fillState;
    }
    if (!fillState) return;
    // Shadows are added before the fills so that the text is drawn over them. Pages without quads
    // or without a texture are skipped.
    for (size_t p = 0; p < _shadowQuads.size() && p < _shadowCommands.size(); ++p) {
        if (_shadowQuads[p].empty()) continue;
        Texture2D* tex = _atlas->getPageTexture(static_cast<int>(p));
        if (!tex) continue;
        _shadowCommands[p].init(_globalZOrder, tex, shadowState, _blendFunc, _shadowQuads[p].data(),
                                _shadowQuads[p].size(), transform, flags);
        renderer->addCommand(&_shadowCommands[p]);
    }
    for (size_t p = 0; p < _pageQuads.size() && p < _commands.size(); ++p) {
        if (_pageQuads[p].empty()) continue;
        Texture2D* tex = _atlas->getPageTexture(static_cast<int>(p));
        if (!tex) continue;
        _commands[p].init(_globalZOrder, tex, fillState, _blendFunc, _pageQuads[p].data(), _pageQuads[p].size(),
                          transform, flags);
        renderer->addCommand(&_commands[p]);
    }
}

std::string Label::getDescription() const {
    return "<Label | tag = " + std::to_string(_tag) + ", text = '" + _text + "'>";
}

}  // namespace engine
