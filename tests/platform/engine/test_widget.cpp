// ui::Widget: protected children order and life, hit tests through ancestors, touch callbacks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ClippingRectangleNode.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widget.h"
#include "support_gl.h"
#include "testing/TestDriver.h"

namespace {

using engine::Size;
using engine::Vec2;
using engine::testing::TestDriver;
using engine::ui::Widget;

// Records its name in a shared log when drawn.
class Recorder : public engine::Node {
  public:
    // Returned autoreleased, so the caller has to add it to a parent to keep it. The log is held
    // as a plain pointer and must outlive the node's last draw.
    static Recorder* make(std::vector<std::string>* log, const std::string& name) {
        auto* r = new Recorder();
        r->init();
        r->_log = log;
        r->setName(name);
        r->autorelease();
        return r;
    }
    // Draws nothing and does not touch the renderer, which allows the tests to visit with a null
    // one.
    void draw(engine::Renderer*, const engine::Mat4&, uint32_t) override { _log->push_back(getName()); }

  private:
    std::vector<std::string>* _log = nullptr;
};

// A widget that marks its own place in the walk, so the log shows what is drawn before and after
// it.
class DrawnWidget : public Widget {
  public:
    static DrawnWidget* make(std::vector<std::string>* log) {
        auto* w = new DrawnWidget();
        w->init();
        w->_log = log;
        w->autorelease();
        return w;
    }
    void draw(engine::Renderer*, const engine::Mat4&, uint32_t) override { _log->push_back("self"); }

  private:
    std::vector<std::string>* _log = nullptr;
};

// The walk is: protected children below z 0, ordinary children below 0, the widget itself,
// ordinary children from 0 up, and then protected children from 0 up. Equal z keeps the order of
// adding, as prot-1a and prot-1b show. The nodes are added out of order so that a missing sort is
// noticed.
TEST(WidgetProtected, VisitOrderPutsProtectedChildrenOutside) {
    TestDriver driver;
    std::vector<std::string> log;
    DrawnWidget* w = DrawnWidget::make(&log);
    w->addChild(Recorder::make(&log, "child+1"), 1);
    w->addProtectedChild(Recorder::make(&log, "prot+2"), 2);
    w->addChild(Recorder::make(&log, "child-1"), -1);
    w->addProtectedChild(Recorder::make(&log, "prot-1a"), -1);
    w->addProtectedChild(Recorder::make(&log, "prot-5"), -5);
    w->addProtectedChild(Recorder::make(&log, "prot-1b"), -1);
    w->addProtectedChild(Recorder::make(&log, "prot0"), 0);
    w->addChild(Recorder::make(&log, "child0"), 0);
    w->visit(nullptr, engine::Mat4(), 0);
    std::vector<std::string> expected = {"prot-5", "prot-1a", "prot-1b", "child-1", "self",
                                         "child0", "child+1", "prot0",   "prot+2"};
    EXPECT_EQ(log, expected);
    // Ordinary and protected children are counted apart: three and five of the eight nodes added.
    EXPECT_EQ(w->getChildrenCount(), 3u);
    EXPECT_EQ(w->getProtectedChildren().size(), 5u);

    // Re-ordering a protected child moves it in the walk.
    log.clear();
    // Element 0 is prot-5 because the visit above left the list sorted by z; in order of adding it
    // would be prot+2. With z 10 it becomes the last to be drawn.
    w->reorderProtectedChild(w->getProtectedChildren().at(0), 10);
    w->visit(nullptr, engine::Mat4(), 0);
    EXPECT_EQ(log.back(), "prot-5");
}

TEST(WidgetProtected, ProtectedChildrenEnterExitAndAreReleased) {
    TestDriver driver;
    engine::Scene* scene = engine::Scene::create();
    driver.runScene(scene);
    driver.step();
    Widget* w = Widget::create();
    scene->addChild(w);
    engine::Node* early = engine::Node::create();
    w->addProtectedChild(early, 0, 7);
    EXPECT_TRUE(early->isRunning()) << "added to a running widget: enters at once";
    EXPECT_EQ(early->getParent(), w);
    EXPECT_EQ(w->getProtectedChildByTag(7), early);

    // Refusals: a node with a parent, the widget itself, null.
    engine::Node* other = engine::Node::create();
    scene->addChild(other);
    // The refused calls must change nothing: other already belongs to the scene, a widget cannot
    // hold itself, and null is no node. The list still has just early in it.
    w->addProtectedChild(other);
    w->addProtectedChild(w);
    w->addProtectedChild(nullptr);
    EXPECT_EQ(w->getProtectedChildren().size(), 1u);

    // The extra reference keeps early readable after the widget lets go of it. It is included in
    // the count taken next, so removal must lower that count by exactly one.
    early->retain();
    unsigned before = early->getReferenceCount();
    w->removeProtectedChild(early);
    EXPECT_FALSE(early->isRunning());
    EXPECT_EQ(early->getParent(), nullptr);
    EXPECT_EQ(early->getReferenceCount(), before - 1) << "the widget dropped its reference";
    EXPECT_TRUE(w->getProtectedChildren().empty());
    early->release();

    engine::Node* late = engine::Node::create();
    w->addProtectedChild(late);
    // Taking the widget out of the scene must also take its protected children out of the running
    // state, although they are not in the ordinary child list.
    scene->removeChild(w);
    EXPECT_FALSE(late->isRunning());
}

// Hit tests: a 100 x 100 widget at (200, 200) (anchor bottom left) inside a layout.
struct HitCase {
    // point is where the tap goes, ancestorHidden hides the plain node between layout and widget,
    // and clipping switches the layout's clipping on.
    const char* name;
    Vec2 point;
    bool ancestorHidden;
    bool clipping;
    bool expected;
};

class WidgetHitTest : public ::testing::TestWithParam<HitCase> {};

// The widget covers (200, 200)-(300, 300) and the layout (0, 0)-(250, 250). (280, 280) is inside
// the widget but outside the layout, so it counts when clipping is off and not when it is on. x
// 300 is already outside, since the far edge does not belong to the widget.
TEST_P(WidgetHitTest, ClaimsOnlyWhereItCanBeSeen) {
    const HitCase& c = GetParam();
    TestDriver driver;
    engine::Scene* scene = engine::Scene::create();
    driver.runScene(scene);
    driver.step();
    auto* layout = engine::ui::Layout::create();
    layout->setContentSize(Size(250, 250));  // (0, 0)-(250, 250): clips the widget's top right part
    layout->setClippingEnabled(c.clipping);
    scene->addChild(layout);
    // A plain node in between means that the checks for visibility and clipping have to walk up
    // all ancestors, not look at the direct parent alone.
    engine::Node* middle = engine::Node::create();
    layout->addChild(middle);
    Widget* w = Widget::create();
    // With the anchor at zero, the position set below is the lower-left corner of the widget.
    w->setAnchorPoint(Vec2::ZERO);
    w->setContentSize(Size(100, 100));
    w->setPosition(200, 200);
    w->setTouchEnabled(true);
    middle->addChild(w);
    if (c.ancestorHidden) middle->setVisible(false);
    int began = 0;
    w->addTouchEventListener([&](engine::Ref*, Widget::TouchEventType t) {
        if (t == Widget::TouchEventType::BEGAN) ++began;
    });
    driver.tap(0, c.point);
    EXPECT_EQ(began == 1, c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, WidgetHitTest,
                         ::testing::Values(HitCase{"inside", {220, 220}, false, false, true},
                                           HitCase{"outside", {190, 220}, false, false, false},
                                           HitCase{"far edge excluded", {300, 250}, false, false, false},
                                           HitCase{"ancestor invisible", {220, 220}, true, false, false},
                                           HitCase{"inside the clipper", {220, 220}, false, true, true},
                                           HitCase{"clipped away", {280, 280}, false, true, false},
                                           HitCase{"not clipped when off", {280, 280}, false, false, true}),
                         [](const ::testing::TestParamInfo<HitCase>& i) {
                             // Test names may not contain spaces, so "far edge excluded" becomes
                             // far_edge_excluded.
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

// The clip covers (0, 0)-(150, 150) and the widget (100, 100)-(200, 200). (120, 120) is in both,
// while (170, 170) is in the widget but clipped away.
TEST(WidgetHitTest, ClippingRectangleNodeAncestorAndZeroScale) {
    TestDriver driver;
    engine::Scene* scene = engine::Scene::create();
    driver.runScene(scene);
    driver.step();
    auto* clip = engine::ClippingRectangleNode::create(engine::Rect(0, 0, 150, 150));
    scene->addChild(clip);
    Widget* w = Widget::create();
    w->setAnchorPoint(Vec2::ZERO);
    w->setContentSize(Size(100, 100));
    w->setPosition(100, 100);
    clip->addChild(w);
    EXPECT_TRUE(w->hitTest({120, 120}));
    EXPECT_TRUE(w->isClippingParentContainsPoint({120, 120}));
    EXPECT_FALSE(w->isClippingParentContainsPoint({170, 170}));
    // A scale of 0 leaves the node's matrix without an inverse, so a world point cannot be brought
    // into node space; the test must answer false instead of dividing by zero.
    w->setScale(0);
    EXPECT_FALSE(w->hitTest({100, 100})) << "a singular transform hits nothing";
}

TEST(WidgetTouch, CallbacksForTapDragOffAndDisabled) {
    TestDriver driver;
    engine::Scene* scene = engine::Scene::create();
    driver.runScene(scene);
    driver.step();
    Widget* w = Widget::create();
    w->setContentSize(Size(100, 100));
    w->setPosition(300, 300);  // anchor middle: (250, 250)-(350, 350)
    w->setTouchEnabled(true);
    scene->addChild(w);
    // A listener behind the widget: the widget swallows by default.
    int behind = 0;
    auto* l = engine::EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        ++behind;
        return true;
    };
    // The listener is asked after the widget, so behind counts the touches the widget did not
    // swallow.
    scene->getEventDispatcher()->addEventListenerWithFixedPriority(l, 10);

    std::vector<Widget::TouchEventType> events;
    int clicks = 0;
    w->addTouchEventListener([&](engine::Ref* sender, Widget::TouchEventType t) {
        EXPECT_EQ(sender, w);
        events.push_back(t);
    });
    w->addClickEventListener([&](engine::Ref*) { ++clicks; });

    driver.tap(0, {300, 300});
    using T = Widget::TouchEventType;
    // A tap that stays inside gives BEGAN and ENDED, and the click comes on top of these.
    EXPECT_EQ(events, (std::vector<T>{T::BEGAN, T::ENDED}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(behind, 0);

    events.clear();
    driver.touchDown(0, {300, 300});
    EXPECT_TRUE(w->isHighlighted());
    // x 500 is beyond the right edge at 350. The highlight goes off on the move, before the finger
    // lifts, and the lift is then reported as CANCELED, not ENDED.
    driver.touchMove(0, {500, 300});
    EXPECT_FALSE(w->isHighlighted());
    driver.touchUp(0, {500, 300});
    EXPECT_EQ(events, (std::vector<T>{T::BEGAN, T::MOVED, T::CANCELED}));
    EXPECT_EQ(clicks, 1) << "released outside: no click";

    events.clear();
    // A disabled widget does not claim the touch, so no callback runs and the listener behind gets
    // its first one.
    w->setEnabled(false);
    driver.tap(0, {300, 300});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(behind, 1);

    w->setEnabled(true);
    w->setSwallowTouches(false);
    driver.tap(0, {300, 300});
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(behind, 2) << "not swallowing: the listener behind hears it too";

    // Touch handling can be off while the widget is enabled, and this alone is enough to stop the
    // clicks.
    w->setTouchEnabled(false);
    driver.tap(0, {300, 300});
    EXPECT_EQ(clicks, 2);
}

// The anchor is in the middle, so plain covers (250, 250)-(350, 350) and prot (270, 270)-(370,
// 370). (330, 330) lies in both and goes to whichever is in front; (260, 260) lies in plain alone.
TEST(WidgetTouch, ProtectedChildrenReceiveTouchesInDrawOrder) {
    TestDriver driver;
    engine::Scene* scene = engine::Scene::create();
    driver.runScene(scene);
    driver.step();
    Widget* host = Widget::create();
    scene->addChild(host);
    // Two overlapping widgets: the protected one above (z 1) is front-most and swallows.
    auto make = [](Vec2 pos) {
        Widget* w = Widget::create();
        w->setContentSize(Size(100, 100));
        w->setPosition(pos);
        w->setTouchEnabled(true);
        return w;
    };
    Widget* plain = make({300, 300});
    Widget* prot = make({320, 320});
    host->addChild(plain);
    host->addProtectedChild(prot, 1);
    int plainClicks = 0, protClicks = 0;
    plain->addClickEventListener([&](engine::Ref*) { ++plainClicks; });
    prot->addClickEventListener([&](engine::Ref*) { ++protClicks; });
    driver.tap(0, {330, 330});
    EXPECT_EQ(protClicks, 1);
    EXPECT_EQ(plainClicks, 0);
    driver.tap(0, {260, 260});
    EXPECT_EQ(plainClicks, 1);
    // Behind the ordinary children when its z is below 0.
    host->reorderProtectedChild(prot, -1);
    driver.tap(0, {330, 330});
    // plain is now in front and swallows the tap, so its count rises to 2 and prot stays at 1.
    EXPECT_EQ(plainClicks, 2);
    EXPECT_EQ(protClicks, 1);
}

class LayoutDraw : public gltest::RenderTest {};

// The layout fills (500, 500)-(600, 600) and the child (510, 510)-(530, 530). The sampled points
// are the bare background, the child, and a spot 5 to the right of the layout, which must stay
// black.
TEST_F(LayoutDraw, BackgroundColourBehindTheChildren) {
    auto* layout = engine::ui::Layout::create();
    layout->setContentSize(Size(100, 100));
    layout->setPosition(500, 500);
    layout->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::SOLID);
    layout->setBackGroundColor(engine::Color3B(255, 0, 0));
    auto* child = engine::LayerColor::create(engine::Color4B(0, 255, 0, 255), 20, 20);
    child->setPosition(10, 10);
    layout->addChild(child);
    scene()->addChild(layout);
    renderFrame();
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(550, 550)), engine::Color4B(255, 0, 0, 255), 0);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(515, 515)), engine::Color4B(0, 255, 0, 255), 0);
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(605, 550)), engine::Color4B(0, 0, 0, 255), 0);
    layout->setBackGroundColorOpacity(128);
    renderFrame();
    // Red at opacity 128 over black gives 255 * 128 / 255 = 128; the tolerance of 2 allows for
    // rounding in the blend.
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(550, 550)), engine::Color4B(128, 0, 0, 255), 2);

    layout->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::GRADIENT);
    // Full opacity has to come back first, since at 128 neither end of the gradient could exceed
    // 240.
    layout->setBackGroundColorOpacity(255);
    layout->setBackGroundColor(engine::Color3B(255, 0, 0), engine::Color3B(0, 0, 255));
    renderFrame();
    // Sampled just inside the edges, where the blend is nearly pure: about 1.5 of 100 points from
    // the end, the other colour contributes roughly 4 of 255, hence the limits of 240 and 15. The
    // first colour is at the top.
    engine::Color4B top = pixel(550, 598), bottom = pixel(550, 501);
    EXPECT_GT(top.r, 240);
    EXPECT_LT(top.b, 15);
    EXPECT_GT(bottom.b, 240);
    EXPECT_LT(bottom.r, 15);
    // With NONE the colours set earlier are no longer drawn, so the point in the middle is black
    // again.
    layout->setBackGroundColorType(engine::ui::Layout::BackGroundColorType::NONE);
    renderFrame();
    EXPECT_PIXEL_NEAR(gltest::rgb(pixel(550, 550)), engine::Color4B(0, 0, 0, 255), 0);
}

}  // namespace
