#pragma once
// The minute selector of the timer settings: the chosen daily limit in large orange digits between
// a left and a right arrow. Every step stores the new limit at once (switching the limit on and
// resetting today's remaining time to it).

#include <vector>

#include "engine/Node.h"

namespace vq {

class Label;
class MenuItemText;

class TimerValueSelector : public engine::Node {
  public:
    // An autoreleased selector built by `init`; null when it cannot be set up.
    static TimerValueSelector* create();
    // 500 x 140 on phones, 250 x 100 on tablets, anchored at its centre. The choices are 15, 30,
    // 45, 60, 90 and 120 minutes, with 1 appended under debug flag 5. The shown value is the
    // chosen limit; the index is the last choice equal to it, or 0 when none is.
    bool init() override;

    // One choice down (from the first to the last) / up (from the last to the first); shows it and
    // sets the limit on with that many minutes.
    void onValueDown();
    void onValueUp();

    const std::vector<int>& getValues() const { return _values; }
    int getIndex() const { return _index; }
    Label* getValueLabel() const { return _valueLabel; }
    MenuItemText* getLeftArrow() const { return _left; }
    MenuItemText* getRightArrow() const { return _right; }

  protected:
    TimerValueSelector() = default;
    void show(int index);

    Label* _valueLabel = nullptr;  // child
    int _index = 0;
    std::vector<int> _values;
    MenuItemText* _left = nullptr;   // children of the menu
    MenuItemText* _right = nullptr;
};

}  // namespace vq
