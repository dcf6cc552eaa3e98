#pragma once

// A whole number shown as a row of rolling digits that counts up step by step: each step rolls
// the units digit upwards, carrying into the higher digits (a new digit appears on the left when
// the number grows). Main thread only.

#include <functional>
#include <map>
#include <string>

#include "engine/Color.h"
#include "engine/Node.h"
#include "ui/ScissorNode.h"

namespace engine {
class Label;
}

namespace vq {

class Incrementator : public engine::Node {
  public:
    // One digit cell: clips its labels to (font size / 2) x (font size).
    class Number : public ScissorNode {
      public:
        // Autoreleased; null when the digit label cannot be made.
        static Number* create(Incrementator* owner, int index, int digit, const engine::Color3B& color,
                              float fontSize, const std::string& font);
        // Goes up by one (9 -> 0 carrying into the next higher digit), then rolls over `stepTime` s.
        void increment(float stepTime);
        int getDigit() const { return _digit; }
        int getIndex() const { return _index; }
        engine::Label* getLabel() const { return _label; }

      protected:
        Number() = default;
        void roll(float stepTime);

        Incrementator* _owner = nullptr;  // the parent
        engine::Color3B _color;
        float _fontSize = 0;
        std::string _font;
        int _index = 0;
        int _digit = 0;
        engine::Label* _label = nullptr;  // child
    };

    // Autoreleased row for `value` (a negative value shows its minus sign as a cell); null when a
    // digit label cannot be made.
    static Incrementator* create(long long value, const engine::Color3B& color, float fontSize,
                                 const std::string& font);

    // Counts up `steps` times, one step every `stepTime` seconds (negative: 1 / steps); nothing
    // for steps < 1.
    void incrementValue(int steps, float stepTime);
    // Adds a digit cell on the left (the next index) showing `digit`; null when it cannot be made.
    Number* addNumber(int digit);
    // The cell of `index`; a missing one is added with digit 0 (at the next index).
    Number* getById(int index);
    // Lays the cells out right to left from the units, then runs the reposition callback.
    void reposition();
    void setRepositionCallback(std::function<void()> callback) { _repositionCallback = std::move(callback); }
    // (digit count * font size / 2, font size).
    virtual engine::Size getContentSize() const;

    size_t getDigitCount() const { return _numbers.size(); }
    // The digits as shown, highest first.
    std::string getShownText() const;

  protected:
    Incrementator() = default;
    Number* addCell(int digit, char shown);

    engine::Color3B _color;
    float _fontSize = 0;
    std::string _font;
    std::map<int, Number*> _numbers;  // children
    std::function<void()> _repositionCallback;
};

}  // namespace vq
