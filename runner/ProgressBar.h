#pragma once
// The run's progress bar: a white line with a start and a finish flag and a star marker that
// travels from the start to the finish as the run advances; the finish flag wobbles when a
// collected star reaches it.

#include "engine/Node.h"

namespace engine {
class LayerColor;
class Sprite;
}  // namespace engine

class ProgressBar : public engine::Node {
public:
    // The line's size and the marker's first x on it.
    static constexpr float kWidth = 700;
    static constexpr float kHeight = 12;
    static constexpr float kMarkerStart = 15;

    // Autoreleased. `total` is the run length the bar stands for, in run-clock seconds.
    static ProgressBar* create(int total, int level);
    ProgressBar(int total, int level) : _total(total), _level(level) {}

    // Lays the bar out (once) at the bottom of the visible rectangle, its middle 70 left of the
    // screen's centre.
    void onEnter() override;

    // Puts the marker at (width - 15) x progress / total + 15 and stretches the filled line to it.
    // Progress beyond the total, a bar not laid out yet or a total of 0 or less change nothing.
    void updateMarker(float progress);
    // The finish flag wobbles: 8, -8 and back to 0 degrees, 0.05 s each with an ease-back-out.
    void addStar();
    // The marker, the bar and its children fade out in 0.1 s.
    void fadeOut();

    int getTotal() const { return _total; }
    int getLevel() const { return _level; }
    engine::Sprite* getMarker() const { return _marker; }
    engine::Sprite* getFilledLine() const { return _filledLine; }
    engine::Sprite* getFinishFlag() const { return _finishFlag; }
    engine::LayerColor* getBar() const { return _bar; }

private:
    void layOut();

    int _total;
    int _level;
    engine::Sprite* _marker = nullptr;
    engine::Sprite* _filledLine = nullptr;
    engine::Sprite* _finishFlag = nullptr;
    engine::LayerColor* _bar = nullptr;
};
