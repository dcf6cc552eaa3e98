#pragma once

// A text laid out letter by letter, one TTF label per UTF-8 letter, with its own spacing: each
// letter starts at the previous start plus the previous letter's width times the spacing factor
// (0.64 after a "P"). Main thread only.

#include <string>

#include "engine/Color.h"
#include "engine/Node.h"

namespace vq {

class SingleLetterLabel : public engine::Node {
  public:
    // Autoreleased; content size (laid-out width, tallest letter). Null when a letter cannot be
    // made in `font`.
    static SingleLetterLabel* create(const std::string& text, const std::string& font, float fontSize,
                                     float spacingFactor);
    // Tints every letter.
    void setColor(const engine::Color3B& color) override;

  protected:
    SingleLetterLabel() = default;
};

}  // namespace vq
