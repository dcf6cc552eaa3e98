#pragma once

// A text label made from a translation result: the translation (and the language's "*" entry)
// may bring its own font size, scale and a position offset for one text.

#include <string>

#include "core/Translator.h"
#include "engine/Label.h"
#include "engine/Mat4.h"

namespace vq {

class Label : public engine::Label {
  public:
    // A TTF label of `result`'s text in `fontFile`. Font size: `fontSize`, replaced by the
    // language default when that is >= 0, then by the result's own when that is >= 0; the scale
    // likewise. The result's offset (x, y) moves the label in its parent's units. `area` is the
    // wrapping box (zero: none). Autoreleased; null when the engine label cannot be set up.
    static Label* create(const Translator::Result& result, const std::string& fontFile, float fontSize,
                         const engine::Size& area = engine::Size::ZERO,
                         engine::TextHAlignment hAlign = engine::TextHAlignment::LEFT,
                         engine::TextVAlignment vAlign = engine::TextVAlignment::TOP);
    // A plain TTF label: no metadata, never an offset.
    static Label* create(const std::string& text, const std::string& fontFile, float fontSize,
                         const engine::Size& area = engine::Size::ZERO,
                         engine::TextHAlignment hAlign = engine::TextHAlignment::LEFT,
                         engine::TextVAlignment vAlign = engine::TextVAlignment::TOP);

    // New text with the metadata applied as in `create`. The offset becomes the result's offset
    // (it replaces the previous one, so setting the same result twice does not move the label).
    virtual void setString(const Translator::Result& result);
    // The engine label's text only; metadata and offset are kept.
    void setString(const std::string& text) override;
    void setString(const char* text) { setString(std::string(text ? text : "")); }

    // When the text is longer than `n` bytes, sets the font size to `size` and returns true;
    // otherwise changes nothing and returns false.
    bool resizeForLength(size_t n, float size);

    // The extra offset in parent units (identity translated by the result's offsets).
    const engine::Mat4& getExtraOffset() const { return _extraOffset; }
    engine::Vec2 getOffset() const { return _offset; }

    // Applies the extra offset before the node's own transform, so it is in parent units.
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;

  protected:
    void applyMetaData(const Translator::Result& result);
    void setFontSize(float size);
    void setOffset(float x, float y);

    engine::Mat4 _extraOffset;
    engine::Vec2 _offset;
    bool _offsetChanged = false;
};

}  // namespace vq
