/*
 * Shows a number as a row of clipped digit cells and animates counting up. Cells are keyed by
 * place, 0 being the units, and the row creates them from the last character of the number to the
 * first. `incrementValue` chains timed steps; each one increments the units cell, which asks the
 * row for its higher neighbour when it must carry. Adding a cell lays out the whole row again and
 * reports it through the reposition callback.
 */
#include "ui/Incrementator.h"

#include <cstdio>

#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "ui/MMenu.h"

namespace vq {

namespace {
const char* kTag = "Incrementator";

engine::Label* digitLabel(const std::string& text, const std::string& font, float size, const engine::Color3B& color) {
    engine::Label* label =
        engine::Label::createWithTTF(text, font, size, engine::Size::ZERO, engine::TextHAlignment::CENTER);
    if (!label) return nullptr;
    label->setColor(color);
    label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    label->setPosition(engine::Vec2::ZERO);
    return label;
}
}  // namespace

// ---- digit cell ---------------------------------------------------------------------------------

Incrementator::Number* Incrementator::Number::create(Incrementator* owner, int index, int digit,
                                                     const engine::Color3B& color, float fontSize,
                                                     const std::string& font) {
    auto* n = new Number();
    if (!n->init()) {
        delete n;
        return nullptr;
    }
    n->_owner = owner;
    n->_index = index;
    n->_digit = digit;
    n->_color = color;
    n->_fontSize = fontSize;
    n->_font = font;
    n->setContentSize(engine::Size(fontSize * 0.5f, fontSize));
    // The label is centred on the cell's origin, so the clip window starts half a cell left and
    // below: for font size 40 it is 20 x 40 from (-10, -20).
    n->setScissorStartPoint(engine::Vec2(-fontSize * 0.25f, -fontSize * 0.5f));
    n->_label = digitLabel(std::to_string(digit), font, fontSize, color);
    if (!n->_label) {
        delete n;
        return nullptr;
    }
    n->addChild(n->_label);
    n->autorelease();
    return n;
}

void Incrementator::Number::increment(float stepTime) {
    // The carry runs up the row before this cell rolls, so all affected digits start together.
    // From 99, both nines become 0 and `getById` adds a third cell with 0, which is at once
    // incremented to 1, giving 100.
    if (_digit == 9) {
        _digit = 0;
        if (_owner) {
            if (Number* higher = _owner->getById(_index + 1)) higher->increment(stepTime);
        }
    } else {
        ++_digit;
    }
    roll(stepTime);
}

void Incrementator::Number::roll(float stepTime) {
    // `_digit` already holds the new value here, so the old one is worked out backwards: 0 came
    // from 9, 5 from 4.
    const int previous = _digit == 0 ? 9 : _digit - 1;
    engine::Label* outgoing = digitLabel(std::to_string(previous), _font, _fontSize, _color);
    if (outgoing) {
        // A fresh higher digit had no digit before it: nothing rolls out of it.
        if (previous == 0 && _index != 0) outgoing->setVisible(false);
        addChild(outgoing);
    }
    // A roll still in progress would go on moving the label, so it is stopped before the label
    // restarts one cell height below.
    _label->stopAllActions();
    _label->setPosition(0, -_fontSize);
    _label->setString(std::to_string(_digit));
    engine::Label* incoming = _label;
    _label->runAction(engine::Sequence::create(engine::MoveTo::create(stepTime, engine::Vec2::ZERO),
                                               CallFunc::create([incoming] { incoming->setPosition(0, 0); })));
    if (outgoing) {
        // The temporary label leaves through the top and then removes itself, so old digits don't
        // pile up in the cell.
        outgoing->runAction(engine::Sequence::create(engine::MoveTo::create(stepTime, engine::Vec2(0, _fontSize)),
                                                     engine::RemoveSelf::create()));
    }
}

// ---- the row ------------------------------------------------------------------------------------

Incrementator* Incrementator::create(long long value, const engine::Color3B& color, float fontSize,
                                     const std::string& font) {
    auto* row = new Incrementator();
    if (!row->init()) {
        delete row;
        return nullptr;
    }
    row->_color = color;
    row->_fontSize = fontSize;
    row->_font = font;
    const std::string text = std::to_string(value);
    engine::logPrint(engine::LOG_DEBUG, kTag, "size: %lu", static_cast<unsigned long>(text.size()));
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        engine::logPrint(engine::LOG_DEBUG, kTag, "%c", *it);
        // A minus sign counts as digit 0 inside, while the character itself is passed on for
        // display.
        const int digit = (*it >= '0' && *it <= '9') ? *it - '0' : 0;
        if (!row->addCell(digit, *it)) {
            delete row;
            return nullptr;
        }
    }
    row->autorelease();
    return row;
}

Incrementator::Number* Incrementator::addCell(int digit, char shown) {
    // Indexes run on without gaps from 0, so the cell count is the next free index.
    const int index = static_cast<int>(_numbers.size());
    Number* n = Number::create(this, index, digit, _color, _fontSize, _font);
    if (!n) return nullptr;
    if (shown < '0' || shown > '9') n->getLabel()->setString(std::string(1, shown));
    addChild(n);
    _numbers[index] = n;
    reposition();
    return n;
}

Incrementator::Number* Incrementator::addNumber(int digit) {
    return addCell(digit, static_cast<char>('0' + digit));
}

Incrementator::Number* Incrementator::getById(int index) {
    auto it = _numbers.find(index);
    if (it != _numbers.end()) return it->second;
    return addNumber(0);
}

void Incrementator::reposition() {
    // The map is ordered by index, so the units come first and rightmost. Three cells at font size
    // 40 get x = 30, 10 and -10.
    float x = static_cast<float>(_numbers.size()) * _fontSize * 0.25f;
    for (auto& entry : _numbers) {
        entry.second->setPosition(x, 0);
        x -= _fontSize * 0.5f;
    }
    // Keep the node's own size in step, so callers through engine::Node see it too.
    engine::Node::setContentSize(getContentSize());
    if (_repositionCallback) _repositionCallback();
}

engine::Size Incrementator::getContentSize() const {
    return engine::Size(static_cast<float>(_numbers.size()) * _fontSize * 0.5f, _fontSize);
}

void Incrementator::incrementValue(int steps, float stepTime) {
    if (steps < 1) return;
    // Settled once, before the recursion: 4 steps with a negative time give 0.25 s, and that value
    // is passed on so later steps keep the same pace.
    if (stepTime < 0) stepTime = 1.0f / static_cast<float>(steps);
    // The first step runs without waiting; the delay follows each step, and the last callback
    // starts the remaining ones until `steps` reaches 0.
    runAction(engine::Sequence::create(CallFunc::create([this, stepTime] {
                                           if (Number* units = getById(0)) units->increment(stepTime);
                                       }),
                                       engine::DelayTime::create(stepTime),
                                       CallFunc::create([this, steps, stepTime] { incrementValue(steps - 1, stepTime); })));
}

std::string Incrementator::getShownText() const {
    std::string text;
    for (auto it = _numbers.rbegin(); it != _numbers.rend(); ++it) text += it->second->getLabel()->getString();
    return text;
}

}  // namespace vq
