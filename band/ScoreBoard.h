#pragma once
// A debug overlay of the shared library that lists rows of a name and a value, one label a row in
// name order, refreshed every frame while it is in a scene. No screen of this game shows it.
// Main thread only.

#include <map>
#include <string>

#include "engine/Node.h"

namespace engine {
class Label;
}

class ScoreBoard : public engine::Node {
public:
    static constexpr float kFontSize = 24;

    // The one board, made on first use and kept until the process ends; every call sets its anchor
    // point to (0.5, 1). The caller adds it to a scene.
    static ScoreBoard* shared();

    // Sets the row `name` to `value`, adding it when new; shown at the next frame.
    void row(const std::string& name, const std::string& value);

    // Schedules the per-frame refresh.
    void onEnter() override;
    // Makes a label for each row without one (black, at 24 points above the one made before it)
    // and sets every label's text to "<name>: <value>".
    void update(float dt) override;

    const std::map<std::string, std::string>& getRows() const { return _rows; }
    // The row's label, or null before its first refresh.
    engine::Label* getLabel(const std::string& name) const;

private:
    ScoreBoard() = default;
    std::map<std::string, std::string> _rows;
    std::map<std::string, engine::Label*> _labels;  // children
};
