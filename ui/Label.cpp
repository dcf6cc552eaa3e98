/*
 * Builds TTF labels from plain text or from a translation result and keeps their size, scale and
 * position offset in step with later texts. Both factories go through one helper for the engine
 * set-up; the translated one then layers metadata on top, the language entry first and the result
 * second, so the result has the last word. The offset never touches the node's own position: it is
 * stored as a matrix, and the next visit multiplies it into the parent transform.
 */
#include "ui/Label.h"

#include "engine/Log.h"

namespace vq {

namespace {
Label* makeLabel(const std::string& text, const std::string& fontFile, float fontSize, const engine::Size& area,
                 engine::TextHAlignment hAlign, engine::TextVAlignment vAlign) {
    auto* label = new Label();
    // The label is not autoreleased yet, so a failed set-up has to delete it here.
    if (!label->init() || !label->setTTFConfig(engine::TTFConfig(fontFile, fontSize))) {
        delete label;
        return nullptr;
    }
    label->setDimensions(area.width, area.height);
    label->setAlignment(hAlign, vAlign);
    // The qualified call goes straight to the engine's setter, past this class's own overloads.
    label->engine::Label::setString(text);
    label->autorelease();
    return label;
}

// A negative size means "not given", while 0 counts as a value. With given 24, language 20 and
// result -1 the answer is 20; with result 30 it is 30.
float chosenFontSize(float given, float fromResult) {
    float size = given;
    if (const Translator::MetaData* lang = tr.getWildcardMetaData()) {
        if (lang->fontSize >= 0) size = lang->fontSize;
    }
    if (fromResult >= 0) size = fromResult;
    return size;
}
}  // namespace

Label* Label::create(const Translator::Result& result, const std::string& fontFile, float fontSize,
                     const engine::Size& area, engine::TextHAlignment hAlign, engine::TextVAlignment vAlign) {
    Label* label = makeLabel(result.text, fontFile, chosenFontSize(fontSize, result.fontSize), area, hAlign, vAlign);
    if (!label) return nullptr;
    if (const Translator::MetaData* lang = tr.getWildcardMetaData()) {
        if (lang->scale >= 0) label->engine::Node::setScale(lang->scale);
    }
    // Must come after the language scale, since the later call overwrites the earlier one.
    if (result.scale >= 0) label->engine::Node::setScale(result.scale);
    label->setOffset(result.offsetX, result.offsetY);
    return label;
}

Label* Label::create(const std::string& text, const std::string& fontFile, float fontSize, const engine::Size& area,
                     engine::TextHAlignment hAlign, engine::TextVAlignment vAlign) {
    return makeLabel(text, fontFile, fontSize, area, hAlign, vAlign);
}

void Label::setFontSize(float size) {
    engine::TTFConfig config = getTTFConfig();
    if (config.fontSize == size) return;
    config.fontSize = size;
    if (!setTTFConfig(config)) engine::logPrint(engine::LOG_WARN, "vq", "Label: font size %.1f not applied", static_cast<double>(size));
}

// Replaces the offset instead of adding to it. Matrix and vector are written together so that both
// getters agree, and the flag tells the next visit that the label has moved.
void Label::setOffset(float x, float y) {
    if (_offset.x == x && _offset.y == y) return;
    _offset = engine::Vec2(x, y);
    _extraOffset = engine::Mat4::createTranslation(x, y, 0);
    _offsetChanged = true;
}

void Label::applyMetaData(const Translator::Result& result) {
    // The starting size is the label's current one, so it stays when neither the language nor the
    // result brings a size.
    setFontSize(chosenFontSize(getTTFConfig().fontSize, result.fontSize));
    if (const Translator::MetaData* lang = tr.getWildcardMetaData()) {
        if (lang->scale >= 0) engine::Node::setScale(lang->scale);
    }
    if (result.scale >= 0) engine::Node::setScale(result.scale);
}

void Label::setString(const Translator::Result& result) {
    engine::Label::setString(result.text);
    applyMetaData(result);
    setOffset(result.offsetX, result.offsetY);
}

void Label::setString(const std::string& text) {
    engine::Label::setString(text);
}

bool Label::resizeForLength(size_t n, float size) {
    // Counts bytes, not characters: with n = 10, a text of 10 bytes is left alone and one of 11 is
    // resized. Accented letters in UTF-8 take more than one byte each.
    if (getString().size() <= n) return false;
    setFontSize(size);
    return true;
}

void Label::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    uint32_t flags = parentFlags;
    if (_offsetChanged) {
        // The node's own position has not changed when only the offset did, so the dirty flag is
        // what makes the engine recompute the transform. One visit is enough, hence the reset.
        flags |= engine::FLAGS_TRANSFORM_DIRTY;
        _offsetChanged = false;
    }
    engine::Label::visit(renderer, parentTransform * _extraOffset, flags);
}

}  // namespace vq
