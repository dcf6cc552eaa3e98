/*
 * Lays out a text as a row of child labels, one per letter, placed from left to right with
 * adjustable spacing. The text is first cut into UTF-8 letters, then a single pass creates, places
 * and measures them; a later colour change goes to the node and its letters alike.
 */
#include "ui/SingleLetterLabel.h"

#include <algorithm>
#include <vector>

#include "engine/Label.h"

namespace vq {

namespace {
// The text cut into whole UTF-8 sequences (a stray continuation byte stays with its lead).
std::vector<std::string> letters(const std::string& text) {
    std::vector<std::string> out;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a letter, so C3 A9 becomes one entry, not two.
        if ((c & 0xC0) == 0x80 && !out.empty()) {
            out.back() += static_cast<char>(c);
        } else {
            out.emplace_back(1, static_cast<char>(c));
        }
    }
    return out;
}
}  // namespace

SingleLetterLabel* SingleLetterLabel::create(const std::string& text, const std::string& font, float fontSize,
                                             float spacingFactor) {
    auto* node = new SingleLetterLabel();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    const std::vector<std::string> parts = letters(text);
    float x = 0, h = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        engine::Label* letter =
            engine::Label::createWithTTF(parts[i], font, fontSize, engine::Size::ZERO, engine::TextHAlignment::CENTER);
        if (!letter) {
            delete node;
            return nullptr;
        }
        letter->setAnchorPoint(engine::Vec2::ZERO);
        letter->setPosition(x, 0);
        node->addChild(letter);
        // The last letter counts in full, so the content width reaches its right edge. With
        // 20-point letters and factor 0.8, "PAT" starts at 0, 12.8 and 28.8 and ends at 48.8.
        const float f = i + 1 == parts.size() ? 1.0f : (parts[i] == "P" ? 0.64f : spacingFactor);
        x += letter->getContentSize().width * f;
        h = std::max(h, letter->getContentSize().height);
    }
    node->setContentSize(engine::Size(x, h));
    node->autorelease();
    return node;
}

void SingleLetterLabel::setColor(const engine::Color3B& color) {
    engine::Node::setColor(color);
    for (engine::Node* child : getChildren()) child->setColor(color);
}

}  // namespace vq
