/*
 * A list view whose scroll bars are drawn with a stretched picture and whose vertical bar can be
 * dragged. The list creates or removes its bars to fit the scroll direction and the enabled flag,
 * and each bar resizes its picture when its length is set. A finger move is turned into a content
 * offset, reversed and scaled when it happens beside the bar, and then goes to the base class's
 * scrolling.
 */
#include "ui/TovoListView.h"

#include "core/Shared.h"
#include "core/platform/NativeManager.h"
#include "engine/Log.h"
#include "engine/NineSliceSprite.h"
#include "engine/Touch.h"

namespace vq {

namespace {
constexpr int kBarZOrder = 2;
}

// ---- scroll bar -----------------------------------------------------------------------------------

TovoScrollViewBar* TovoScrollViewBar::create(engine::ui::ScrollView* view, Direction direction) {
    auto* bar = new TovoScrollViewBar();
    if (!bar->init(view, direction)) {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

bool TovoScrollViewBar::setUpBar() {
    const bool phone = NativeManager::shared()->isPhone();
    const char* file = phone ? kPhonePicture : kTabletPicture;
    const engine::Rect insets = phone ? engine::Rect(35, 34, 2, 2) : engine::Rect(11.5f, 14.5f, 2, 2);
    _barPicture = engine::NineSliceSprite::create(file, insets);
    // A missing picture is only logged and the set-up still succeeds, so the bar exists but shows
    // nothing; setLength therefore has to check for null.
    if (!_barPicture) {
        engine::logPrint(engine::LOG_WARN, "TovoListView", "scroll bar picture '%s' missing", file);
        return true;
    }
    _barPicture->setAnchorPoint(engine::Vec2(0.5f, 0));
    addChild(_barPicture);
    return true;
}

void TovoScrollViewBar::setWidth(float width) {
    engine::ui::ScrollViewBar::setWidth(width);
}

void TovoScrollViewBar::setLength(float length) {
    engine::ui::ScrollViewBar::setLength(length);
    if (!_barPicture) return;
    _barPicture->setContentSize(engine::Size(_width, length));
    // With the anchor at the bottom centre, half the width as x makes the picture fill the bar
    // from x = 0 to its width and grow upwards from y = 0.
    _barPicture->setPosition(_width / 2, 0);
}

// ---- list -----------------------------------------------------------------------------------------

TovoListView* TovoListView::create() {
    auto* list = new TovoListView();
    if (!list->init()) {
        delete list;
        return nullptr;
    }
    list->autorelease();
    return list;
}

// Can be called repeatedly: unwanted bars go first, and a bar is created only where none exists.
// The pointers are cleared on removal because the removed child may be freed.
void TovoListView::initScrollBar() {
    const bool vertical = _direction == Direction::VERTICAL || _direction == Direction::BOTH;
    const bool horizontal = _direction == Direction::HORIZONTAL || _direction == Direction::BOTH;
    if (verticalScrollBar && (!vertical || !_scrollBarEnabled)) {
        removeProtectedChild(verticalScrollBar);
        verticalScrollBar = nullptr;
    }
    if (horizontalScrollBar && (!horizontal || !_scrollBarEnabled)) {
        removeProtectedChild(horizontalScrollBar);
        horizontalScrollBar = nullptr;
    }
    if (!_scrollBarEnabled) return;
    if (vertical && !verticalScrollBar) {
        verticalScrollBar = TovoScrollViewBar::create(this, engine::ui::ScrollViewBar::Direction::VERTICAL);
        if (verticalScrollBar) {
            addProtectedChild(verticalScrollBar, kBarZOrder);
            verticalScrollBar->updateLength(_contentSize.height);
        }
    }
    if (horizontal && !horizontalScrollBar) {
        horizontalScrollBar = TovoScrollViewBar::create(this, engine::ui::ScrollViewBar::Direction::HORIZONTAL);
        if (horizontalScrollBar) {
            addProtectedChild(horizontalScrollBar, kBarZOrder);
            horizontalScrollBar->updateLength(_contentSize.width);
        }
    }
}

void TovoListView::handleMoveLogic(engine::Touch* touch) {
    if (!touch) return;
    engine::Vec2 now, previous;
    if (!tryConvertToNodeSpace(touch->getLocation(), &now)) return;
    if (!tryConvertToNodeSpace(touch->getPreviousLocation(), &previous)) return;
    engine::Vec2 delta = now - previous;
    // Stores the finger's real position, before delta may be changed for a bar drag.
    _touchPrevious = now;
    if (_direction == Direction::VERTICAL && verticalScrollBar && _contentSize.height > 0) {
        const float x = touch->getLocation().x;
        const float b = convertToWorldSpace(verticalScrollBar->getPosition()).x;
        // The grab zone runs from the margin on the content side of the bar outwards without
        // limit: to the left in right-to-left layout, otherwise to the right. Both x values are in
        // world space.
        const bool onBar = Shared::rtlActive ? x < b + kBarGrabMargin : x > b - kBarGrabMargin;
        // Pulling the bar down shows the content further down: against the finger, scaled.
        if (onBar) delta.y = -delta.y * _innerContainer->getContentSize().height / _contentSize.height;
    }
    if (!_scrolling) {
        // Set before the event goes out, so later moves of the same scroll do not announce the
        // beginning again.
        _scrolling = true;
        dispatchEvent(EventType::SCROLLING_BEGAN);
    }
    scrollChildren(delta);
    gatherTouchMove(filterDelta(delta));
}

}  // namespace vq
