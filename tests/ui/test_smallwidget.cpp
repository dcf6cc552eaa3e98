/*
 * Checks small widgets one at a time: a rolling number, touch areas, a label made of single
 * letters, a recorder of touched areas and a clickable sprite. Widgets that need frames or touches
 * are added to the fixture's scene, then driven with step, run or simulated touches, and read back
 * through getters and callback counters. Two pieces of state outlive a widget: the static
 * TouchableNode::touchDisabled, which has to be null again once a touch is over, and the shared
 * Heatmap, which its test resets at both ends.
 */
#include <string>

#include "engine/Label.h"
#include "toolkit_fixture.h"
#include "engine/Layer.h"
#include "ui/ClickableSprite.h"
#include "ui/Heatmap.h"
#include "ui/Incrementator.h"
#include "ui/SingleLetterLabel.h"
#include "ui/TouchableNode.h"

namespace {

class SmallWidgetTest : public toolkittest::ToolkitFixture {
  protected:
    void writeAssets(const std::string& root) override {
        // Coordinates count from the screen centre: "play" runs from -50 to 50 both ways and so
        // holds the design point (683, 384), while "corner" starts 400 and 200 away from it.
        toolkittest::writeText(root + "heatmap.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>scenes</key><dict>
<key>menu</key><dict>
 <key>a</key><dict><key>name</key><string>play</string><key>x</key><integer>-50</integer>
   <key>y</key><integer>-50</integer><key>width</key><integer>100</integer><key>height</key><integer>100</integer></dict>
 <key>b</key><dict><key>name</key><string>corner</string><key>x</key><integer>400</integer>
   <key>y</key><integer>200</integer><key>width</key><integer>10</integer><key>height</key><integer>10</integer></dict>
</dict></dict></dict></plist>)");
    }
};

TEST_F(SmallWidgetTest, IncrementatorCarriesIntoNewDigit) {
    vq::Incrementator* inc = vq::Incrementator::create(99, engine::Color3B::WHITE, 40, font());
    ASSERT_NE(nullptr, inc);
    scene->addChild(inc);
    EXPECT_EQ("99", inc->getShownText());
    // A digit cell is half the font size wide, so two digits at 40 take 40.
    EXPECT_FLOAT_EQ(2 * 40 * 0.5f, inc->getContentSize().width);
    inc->incrementValue(1, 0.2f);
    driver->step();
    EXPECT_EQ(3u, inc->getDigitCount());
    EXPECT_EQ("100", inc->getShownText());
    // The new hundreds cell: its outgoing 0 is hidden, its 1 rolls in from below.
    vq::Incrementator::Number* hundreds = inc->getById(2);
    ASSERT_NE(nullptr, hundreds);
    int hiddenZeros = 0;
    // Looks for the outgoing label: a child other than the current label that reads "0" and is
    // hidden. Without hiding it, 99 would briefly show a leading zero while turning into 100.
    for (engine::Node* child : hundreds->getChildren()) {
        auto* label = dynamic_cast<engine::Label*>(child);
        if (label && label != hundreds->getLabel() && label->getString() == "0" && !label->isVisible()) ++hiddenZeros;
    }
    EXPECT_EQ(1, hiddenZeros);
    EXPECT_LT(hundreds->getLabel()->getPosition().y, 0);
    // Longer than the 0.2 s roll, so the digit has come to rest at 0.
    run(0.4f);
    EXPECT_FLOAT_EQ(0, hundreds->getLabel()->getPosition().y);
    EXPECT_EQ(1u, hundreds->getChildren().size());  // the outgoing label removed itself
    // Units rightmost, hundreds leftmost.
    EXPECT_GT(inc->getById(0)->getPosition().x, inc->getById(2)->getPosition().x);
}

TEST_F(SmallWidgetTest, IncrementatorDefaultStepIsOneOverSteps) {
    vq::Incrementator* inc = vq::Incrementator::create(0, engine::Color3B::WHITE, 40, font());
    ASSERT_NE(nullptr, inc);
    scene->addChild(inc);
    // A negative duration picks the default of one second shared among the steps, here 0.25 s
    // each. The first step comes at once, the value is still 1 after about 0.2 s and 2 after about
    // 0.3 s, and it stops at 4.
    inc->incrementValue(4, -1);
    driver->step();
    EXPECT_EQ("1", inc->getShownText());
    run(0.2f);
    EXPECT_EQ("1", inc->getShownText());
    run(0.1f);
    EXPECT_EQ("2", inc->getShownText());
    run(1.0f);
    EXPECT_EQ("4", inc->getShownText());
}

TEST_F(SmallWidgetTest, IncrementatorNegativeValueShowsSign) {
    vq::Incrementator* inc = vq::Incrementator::create(-5, engine::Color3B::WHITE, 40, font());
    ASSERT_NE(nullptr, inc);
    EXPECT_EQ("-5", inc->getShownText());
}

TEST_F(SmallWidgetTest, TouchableNodesBlockEachOtherUntilTouchEnd) {
    int beganA = 0, endedA = 0, beganB = 0;
    vq::TouchableNode* a = vq::TouchableNode::create([&](vq::TouchableNode*) { ++beganA; },
                                                     [&](vq::TouchableNode*) { ++endedA; });
    vq::TouchableNode* b = vq::TouchableNode::create([&](vq::TouchableNode*) { ++beganB; }, nullptr);
    for (auto* n : {a, b}) {
        n->setContentSize(engine::Size(200, 200));
        n->setPosition(500, 400);
        // Both nodes cover the same area and let touches through, so only the shared touchDisabled
        // keeps the second one from reacting.
        n->setSwallowsTouches(false);
        scene->addChild(n);
    }
    driver->touchDown(0, {500, 400});
    EXPECT_EQ(1, beganA + beganB);
    EXPECT_NE(nullptr, vq::TouchableNode::touchDisabled);
    driver->touchDown(1, {520, 420});
    EXPECT_EQ(1, beganA + beganB);  // blocked while the first touch is held
    // The blocked finger lifts first, while the first touch is still held.
    driver->touchUp(1, {520, 420});
    driver->touchUp(0, {500, 400});
    EXPECT_EQ(nullptr, vq::TouchableNode::touchDisabled);
    // Holds whichever node took the touch: if it was `b`, which has no end callback, both counters
    // are 0.
    EXPECT_EQ(beganA, endedA);
    driver->touchDown(0, {500, 400});
    EXPECT_EQ(2, beganA + beganB);
    driver->touchUp(0, {500, 400});
    // Outside both: nothing.
    driver->touchDown(0, {100, 100});
    driver->touchUp(0, {100, 100});
    EXPECT_EQ(2, beganA + beganB);
}

TEST_F(SmallWidgetTest, TouchableNodeCancelCallsNoEndCallback) {
    int began = 0, ended = 0;
    vq::TouchableNode* n = vq::TouchableNode::create([&](vq::TouchableNode*) { ++began; },
                                                     [&](vq::TouchableNode*) { ++ended; });
    n->setContentSize(engine::Size(100, 100));
    n->setPosition(300, 300);
    scene->addChild(n);
    driver->touchDown(0, {300, 300});
    driver->touchCancel(0, {300, 300});
    EXPECT_EQ(1, began);
    EXPECT_EQ(0, ended);
    // A cancel has to clear the block too, or the other nodes would go on refusing touches.
    EXPECT_EQ(nullptr, vq::TouchableNode::touchDisabled);
}

TEST_F(SmallWidgetTest, TouchableNodeRectUsesScale) {
    vq::TouchableNode* n = vq::TouchableNode::create();
    n->setContentSize(engine::Size(100, 50));
    n->setPosition(10, 20);
    n->setScale(2);
    // The rect is centred on the position: 100 x 50 doubled is 200 x 100, so the origin is 10 -
    // 100 = -90 and 20 - 50 = -30.
    const engine::Rect r = n->rect();
    EXPECT_FLOAT_EQ(-90, r.origin.x);
    EXPECT_FLOAT_EQ(-30, r.origin.y);
    EXPECT_FLOAT_EQ(200, r.size.width);
    EXPECT_FLOAT_EQ(100, r.size.height);
    EXPECT_EQ(engine::Rect(), vq::TouchableNode::rect(nullptr));
}

TEST_F(SmallWidgetTest, SingleLetterLabelSpacing) {
    vq::SingleLetterLabel* l = vq::SingleLetterLabel::create("APB", font(), 40, 0.8f);
    ASSERT_NE(nullptr, l);
    ASSERT_EQ(3u, l->getChildren().size());
    auto* a = static_cast<engine::Label*>(l->getChildren().at(0));
    auto* p = static_cast<engine::Label*>(l->getChildren().at(1));
    auto* b = static_cast<engine::Label*>(l->getChildren().at(2));
    EXPECT_EQ("P", p->getString());
    EXPECT_FLOAT_EQ(0.8f * a->getContentSize().width, p->getPosition().x);
    // P advances by 0.8 * 0.8 = 0.64 of its width where A advances by 0.8, so the letter after a P
    // moves closer. The last letter counts with its full width in the total.
    EXPECT_FLOAT_EQ(p->getPosition().x + 0.64f * p->getContentSize().width, b->getPosition().x);
    EXPECT_FLOAT_EQ(b->getPosition().x + b->getContentSize().width, l->getContentSize().width);
    EXPECT_EQ(nullptr, vq::SingleLetterLabel::create("A", "vqfonts/missing.ttf", 40, 1));
}

TEST_F(SmallWidgetTest, SingleLetterLabelKeepsUtf8LettersWhole) {
    // Five bytes but three letters: the accented ones take two bytes each and must not be split.
    vq::SingleLetterLabel* l = vq::SingleLetterLabel::create("\xC3\xA9t\xC3\xA9", font(), 40, 1.0f);
    ASSERT_NE(nullptr, l);
    ASSERT_EQ(3u, l->getChildren().size());
    EXPECT_EQ("\xC3\xA9", static_cast<engine::Label*>(l->getChildren().at(0))->getString());
    l->setColor(engine::Color3B(10, 20, 30));
    EXPECT_EQ(engine::Color3B(10, 20, 30), l->getChildren().at(2)->getColor());
}

TEST_F(SmallWidgetTest, HeatmapRecordsAreasHoldingThePoint) {
    vq::Heatmap* h = vq::Heatmap::shared();
    // The instance is shared, so touches recorded earlier have to go before the counts below mean
    // anything.
    h->reset();
    h->loadData();
    ASSERT_EQ(1u, h->getScreens().size());
    ASSERT_EQ(2u, h->getScreens().at("menu").size());
    const engine::Vec2 c(683, 384);
    h->log("menu", c);
    // No areas are defined for this screen, so nothing is recorded. On "menu" only "play" holds
    // the point, which leaves one entry.
    h->log("other", c);
    ASSERT_EQ(1u, h->getTouches().size());
    EXPECT_FALSE(h->getTouches().at("play"));
    h->setDisableTouch("play", true);
    h->log("menu", c);  // already recorded: the flag stays
    EXPECT_TRUE(h->getTouches().at("play"));
    h->reset();
}

TEST_F(SmallWidgetTest, ClickableSpriteReportsTapsInsideOnly) {
    int clicks = 0;
    vq::ClickableSprite* s = vq::ClickableSprite::createWithNode(
        engine::LayerColor::create(engine::Color4B(255, 0, 0, 255), 100, 80), [&](vq::ClickableSprite*) { ++clicks; });
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(engine::Size(100, 80), s->getContentSize());
    s->setAnchorPoint(engine::Vec2::ZERO);
    s->setPosition(200, 200);
    scene->addChild(s);
    driver->tap(0, {250, 240});
    EXPECT_EQ(1, clicks);
    // The sprite covers 200 to 300 across and 200 to 280 up, so this tap misses to the right and
    // the next one above.
    driver->tap(0, {350, 240});
    driver->tap(0, {250, 300});
    EXPECT_EQ(1, clicks);
    s->setTouchPriority(-5);
    EXPECT_EQ(-5, s->getTouchPriority());
    // Changing the priority must leave the sprite listening: this tap just inside the corner still
    // counts.
    driver->tap(0, {201, 201});
    EXPECT_EQ(2, clicks);
    EXPECT_EQ(nullptr, vq::ClickableSprite::createWithNode(nullptr, nullptr));
}

}  // namespace
