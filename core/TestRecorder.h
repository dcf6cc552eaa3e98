#pragma once
// A touch recorder that writes a UI test: every tap, swipe and pause becomes one line of a Java
// test for a mobile automation driver, kept in "RecordedTest2.java" in the writable folder. Two
// touches in quick succession (or a touch with id 2) mark a screenshot.

#include <string>
#include <vector>

#include "StopWatch.h"
#include "engine/Sprite.h"

namespace vq {

class TestRecorder : public engine::Sprite {
public:
    // An empty sprite that listens for touches itself (scene-graph priority, claiming every
    // touch). Autoreleased.
    static TestRecorder* create();

    // The recorded lines, oldest first.
    const std::vector<std::string>& getLines() const { return _lines; }
    // The whole test file as written.
    std::string fileText() const;
    // Full path of the test file.
    static std::string filePath();

    // Touches younger than this many milliseconds after the previous one count as quick.
    static constexpr int kQuickTouchMs = 51;
    // A move beyond this many points in x or y is a swipe.
    static constexpr int kSwipeDistance = 30;

    // The touch phases, in the recorder's own coordinates (points from the visible rectangle's
    // left and top edges); public for the listener and for tests.
    void touchBegan(int id, int x, int y);
    void touchEnded(int x, int y);

protected:
    bool initRecorder();
    // Milliseconds since the last touch began (or since creation), and its restart; a test may
    // replace the clock.
    virtual int64_t elapsedMs() const { return _watch.getTime(); }
    virtual void restartClock() { _watch.start(); }

private:
    // The touch position in test coordinates.
    void toTestPoint(const engine::Vec2& location, int* x, int* y) const;
    void writeFile() const;

    std::vector<std::string> _lines;
    bool _skip = false;
    short _quickTouches = 0;
    int _startX = 0, _startY = 0;
    StopWatch _watch;
};

}  // namespace vq
