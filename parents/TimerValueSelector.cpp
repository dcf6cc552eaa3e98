/*
 * Steps through a list of minute choices and writes each step straight into GameplayTimer. Setup
 * reads the stored limit once to fill the label and pick the index, and writes nothing back. After
 * that an arrow tap goes through onValueDown or onValueUp, which wrap the index, and then through
 * show, which changes index, label and timer together. The timer works in milliseconds and the
 * list in minutes, so values are converted by 60000 in both directions.
 */
#include "parents/TimerValueSelector.h"

#include <string>

#include "Debugger.h"
#include "Label.h"
#include "MMenu.h"
#include "Shared.h"
#include "Translator.h"
#include "engine/Log.h"
#include "parents/GameplayTimer.h"
#include "platform/NativeManager.h"

namespace vq {

namespace {
const char* const kLog = "TimerValueSelector";
const char* const kIconFont = "vqfonts/fontawesome-webfont.ttf";
// Both arrows are icon-font characters, so they must be drawn with kIconFont; a text font would
// not have these shapes.
const char* const kLeftGlyph = "\xEF\x81\x93";   // U+F053
const char* const kRightGlyph = "\xEF\x81\x94";  // U+F054
}  // namespace

TimerValueSelector* TimerValueSelector::create() {
    auto* selector = new TimerValueSelector();
    if (!selector->init()) {
        delete selector;
        return nullptr;
    }
    selector->autorelease();
    return selector;
}

bool TimerValueSelector::init() {
    if (!engine::Node::init()) return false;
    const bool phone = NativeManager::shared()->isPhone();
    // The arrows walk this list by position, not by size. With the debug entry at the end, up from
    // 120 gives 1 and then 15.
    _values = {15, 30, 45, 60, 90, 120};
    if (Debugger::flag5) _values.push_back(1);

    const engine::Size size = phone ? engine::Size(500, 140) : engine::Size(250, 100);
    setContentSize(size);
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));

    MMenu* menu = MMenu::create();
    if (!menu) return false;
    menu->setPosition(engine::Vec2::ZERO);
    addChild(menu);

    // With right-to-left text the arrows keep their glyphs and swap their actions.
    const bool rtl = Shared::rtlActive;
    const engine::Color3B teal(0, 167, 181);
    const float arrowSize = phone ? 80 : 50;
    // The text direction is captured by value, so a selector keeps the direction it was built
    // with. In right-to-left mode this left arrow raises the value.
    _left = MenuItemText::create(
        std::string(kLeftGlyph), [this, rtl](engine::Ref*) { rtl ? onValueUp() : onValueDown(); }, arrowSize, teal,
        kIconFont);
    _right = MenuItemText::create(
        std::string(kRightGlyph), [this, rtl](engine::Ref*) { rtl ? onValueDown() : onValueUp(); }, arrowSize, teal,
        kIconFont);
    if (_left) {
        _left->setAnchorPoint(engine::Vec2(0, 0.5f));
        _left->setPosition(engine::Vec2(0, size.height / 2));
        menu->addChild(_left);
    }
    if (_right) {
        _right->setAnchorPoint(engine::Vec2(1, 0.5f));
        _right->setPosition(engine::Vec2(size.width, size.height / 2));
        menu->addChild(_right);
    }

    Label* minutes = Label::create(tr["LABEL_MINUTES"], getFont("vqfonts/NotoSans-Bold.ttf"), phone ? 30 : 20,
                                   engine::Size::ZERO, engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
    const engine::Vec2 minutesAt(size.width / 2, 10);
    if (minutes) {
        minutes->setColor(engine::Color3B(85, 85, 85));
        minutes->setAnchorPoint(engine::Vec2(0.5f, 0));
        minutes->setPosition(minutesAt);
        addChild(minutes);
    }

    // Whole minutes only: 2700000 ms shows 45, and 100000 ms shows 1.
    const int shown = GameplayTimer::getDefaultTime() / 60000;
    _valueLabel = Label::create(std::to_string(shown), getFont("vqfonts/VARodEvur-Bold.ttf"), phone ? 90 : 65,
                                engine::Size::ZERO, engine::TextHAlignment::CENTER, engine::TextVAlignment::TOP);
    // The value label is required, while a missing arrow or minutes caption is just left out.
    if (!_valueLabel) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the value label could not be made");
        return false;
    }
    _valueLabel->setColor(engine::Color3B(255, 130, 0));
    _valueLabel->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    _valueLabel->setPosition(minutesAt + engine::Vec2(0, phone ? 90 : 55));
    addChild(_valueLabel);

    // A limit outside the list (set elsewhere) is shown as it is, with the index at the start.
    _index = 0;
    // With a limit of 20 nothing matches and the index stays 0, so the first step up goes to 30,
    // not to 15.
    for (size_t i = 0; i < _values.size(); ++i)
        if (_values[i] == shown) _index = static_cast<int>(i);
    return true;
}

// The index must already lie inside the list, as no check is made here; both callers wrap it
// first. Choosing 45 stores 2700000 ms.
void TimerValueSelector::show(int index) {
    _index = index;
    const int minutes = _values[static_cast<size_t>(index)];
    if (_valueLabel) _valueLabel->setString(std::to_string(minutes));
    GameplayTimer::getInstance()->setTimer(true, minutes * 60000);
}

void TimerValueSelector::onValueDown() {
    if (_values.empty()) return;
    show(_index == 0 ? static_cast<int>(_values.size()) - 1 : _index - 1);
}

void TimerValueSelector::onValueUp() {
    if (_values.empty()) return;
    // With six choices, index 5 would become 6, so it wraps to 0.
    show(_index + 1 >= static_cast<int>(_values.size()) ? 0 : _index + 1);
}

}  // namespace vq
