/*
 * Keeps a process-wide table of named text rows and draws it as a column of labels. Callers only
 * change the table; the per-frame update copies it into the labels, creating one the first time a
 * row is seen.
 */
#include "band/ScoreBoard.h"

#include "Label.h"
#include "Translator.h"
#include "engine/Log.h"

namespace {
ScoreBoard* board = nullptr;
}  // namespace

ScoreBoard* ScoreBoard::shared() {
    if (!board) {
        board = new ScoreBoard();
        board->init();
    }
    board->setAnchorPoint(engine::Vec2(0.5f, 1.0f));
    return board;
}

void ScoreBoard::row(const std::string& name, const std::string& value) { _rows[name] = value; }

engine::Label* ScoreBoard::getLabel(const std::string& name) const {
    auto it = _labels.find(name);
    return it == _labels.end() ? nullptr : it->second;
}

void ScoreBoard::onEnter() {
    engine::Node::onEnter();
    scheduleUpdate();
}

void ScoreBoard::update(float) {
    for (const auto& row : _rows) {
        const std::string text = row.first + ": " + row.second;
        auto it = _labels.find(row.first);
        if (it != _labels.end()) {
            it->second->setString(text);
            continue;
        }
        // The count of existing labels picks the slot: the first lands at y 0, the third at 24 * 2
        // = 48.
        const float y = kFontSize * static_cast<float>(_labels.size());
        vq::Label* label = vq::Label::create(text, getFont("vqfonts/NotoSans-Regular.ttf"), kFontSize);
        // A failed row is not recorded in _labels, so it is tried and logged again on the next
        // frame.
        if (!label) {
            engine::logPrint(engine::LOG_ERROR, "ScoreBoard", "no label for row %s", row.first.c_str());
            continue;
        }
        label->setColor(engine::Color3B(0, 0, 0));
        label->setPosition(engine::Vec2(0, y));
        addChild(label);
        _labels[row.first] = label;
    }
}
