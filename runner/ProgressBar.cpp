/*
 * Draws a run's progress as a line that stretches after a moving marker, with flags at both ends.
 * layOut builds the parts once, on the first entry to a scene; updateMarker, addStar and fadeOut
 * do nothing before that.
 */
#include "runner/ProgressBar.h"

#include "VisibleRect.h"
#include "engine/ActionEase.h"
#include "engine/ActionInterval.h"
#include "engine/Layer.h"
#include "engine/Sprite.h"

namespace {
constexpr int kWobbleTag = 0x57b;
}

ProgressBar* ProgressBar::create(int total, int level) {
    auto* bar = new ProgressBar(total, level);
    if (!bar->init()) {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

void ProgressBar::onEnter() {
    engine::Node::onEnter();
    if (!_bar) layOut();
}

void ProgressBar::layOut() {
    const engine::Rect visible = VisibleRect::getVisibleRect();
    _bar = engine::LayerColor::create(engine::Color4B(255, 255, 255, 255), kWidth, kHeight);
    _bar->setPosition(engine::Vec2(visible.origin.x + visible.size.width * 0.5f - 420, 20));
    addChild(_bar);

    engine::Sprite* middle = engine::Sprite::createOrEmpty("progressbar/progressbar_line_middle.png");
    middle->setPosition(engine::Vec2(kWidth / 2, kHeight / 2));
    middle->setScaleX(135);
    _bar->addChild(middle);
    engine::Sprite* leftEdge = engine::Sprite::createOrEmpty("progressbar/progressbar_line_edge.png");
    leftEdge->setPosition(engine::Vec2(5, 6));
    _bar->addChild(leftEdge, 10);
    engine::Sprite* startFlag = engine::Sprite::createOrEmpty("progressbar/progressbar_vlajka_start.png");
    startFlag->setPosition(engine::Vec2(23, 25));
    _bar->addChild(startFlag, 15);
    engine::Sprite* rightEdge = engine::Sprite::createOrEmpty("progressbar/progressbar_line_edge.png");
    rightEdge->setPosition(engine::Vec2(695, 6));
    rightEdge->setFlippedX(true);
    _bar->addChild(rightEdge, 10);
    _finishFlag = engine::Sprite::createOrEmpty("progressbar/progressbar_vlajka_finish.png");
    _finishFlag->setAnchorPoint(engine::Vec2(0, 0));
    _finishFlag->setPosition(engine::Vec2(680, 7));
    _bar->addChild(_finishFlag, 15);
    _filledLine = engine::Sprite::createOrEmpty("progressbar/progressbar_line.png");
    // Anchored at its left end, so scaling in updateMarker stretches it to the right only.
    _filledLine->setAnchorPoint(engine::Vec2(0, 0.5f));
    _filledLine->setPosition(engine::Vec2(2, 8));
    _bar->addChild(_filledLine, 5);
    _marker = engine::Sprite::createOrEmpty("progressbar/progressbar_star.png");
    _marker->setPosition(engine::Vec2(kMarkerStart, 8));
    _bar->addChild(_marker, 20);
}

void ProgressBar::updateMarker(float progress) {
    // A total of zero would divide by zero below. Progress past the total is ignored, leaving the
    // marker where the last accepted call put it.
    if (!_marker || _total <= 0 || progress > float(_total)) return;
    // Progress 0 gives kMarkerStart and progress equal to _total gives the bar's full width; 50 of
    // 200 is a quarter of the way between.
    const float x = (_bar->getContentSize().width - kMarkerStart) * progress / float(_total) + kMarkerStart;
    _marker->setPosition(engine::Vec2(x, _marker->getPosition().y));
    const float lineWidth = _filledLine->getContentSize().width;
    if (lineWidth > 0) _filledLine->setScaleX(x / lineWidth);
}

void ProgressBar::addStar() {
    if (!_finishFlag) return;
    // A new star restarts the wobble; a fade in progress goes on.
    _finishFlag->stopActionByTag(kWobbleTag);
    // The turns are to absolute angles ending at 0, so a wobble cut short and restarted leaves no
    // tilt behind.
    engine::Action* wobble = engine::Sequence::create(engine::EaseBackOut::create(engine::RotateTo::create(0.05f, 8)),
                                                      engine::EaseBackOut::create(engine::RotateTo::create(0.05f, -8)),
                                                      engine::EaseBackOut::create(engine::RotateTo::create(0.05f, 0)));
    wobble->setTag(kWobbleTag);
    _finishFlag->runAction(wobble);
}

// Each child gets a fade of its own, as one action object drives one node.
void ProgressBar::fadeOut() {
    if (!_bar) return;
    // The marker is one of the bar's children.
    for (engine::Node* child : _bar->getChildren()) child->runAction(engine::FadeOut::create(0.1f));
    _bar->runAction(engine::FadeOut::create(0.1f));
}
