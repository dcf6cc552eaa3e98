/*
 * Checks how a view fits the 1366 x 768 design onto frames of other sizes. The frame size, the
 * design size and the policy together yield the scale, the visible rectangle and the viewport, and
 * the coordinate conversions, the scissor and touch locations all build on those. Most tests use a
 * bare GLView and need no GL context, while the last one sends touches through a whole driver. One
 * table of frames serves both the geometry test and the touch test. The context attributes and the
 * view factory belong to the class, not to a view, so a factory set by a test has to be cleared
 * again.
 */
#include <gtest/gtest.h>

#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "testing/TestDriver.h"

using namespace engine;

namespace {

// The tables round to two decimals (1365.33 for 1365.333...), so comparisons allow for that much.
constexpr float kEps = 0.01f;

// The frame is in pixels, the scale is pixels per design point, and the visible size and origin
// are in design points.
struct FrameCase {
    Size frame;
    float scale;
    Size visible;
    Vec2 origin;
};

// The design size 1366 x 768 with no-border scaling on the frames the game meets.
const FrameCase kFrames[] = {
    {{1366, 768}, 1.0f, {1366, 768}, {0, 0}},
    {{1280, 720}, 0.9375f, {1365.33f, 768}, {0.33f, 0}},
    {{2048, 1536}, 2.0f, {1024, 768}, {171, 0}},
    {{2960, 1440}, 2.1669f, {1366, 664.54f}, {0, 51.73f}},
};

// No-border takes the larger of the two ratios, so the frame is filled and the overhang is cut
// equally on both sides. For 1280 x 720 the ratios are 0.93704 and 0.9375. The larger gives a
// visible width of 1280 / 0.9375 = 1365.33 and an origin of (1366 - 1365.33) / 2 = 0.33.
TEST(GLView, NoBorderGeometryTable) {
    for (const auto& c : kFrames) {
        SCOPED_TRACE(::testing::Message() << c.frame.width << "x" << c.frame.height);
        RefPtr<GLView> view = RefPtr<GLView>::adopt(new GLView());
        view->setFrameSize(c.frame.width, c.frame.height);
        view->setDesignResolutionSize(1366, 768, ResolutionPolicy::NO_BORDER);
        EXPECT_NEAR(view->getScaleX(), c.scale, 1e-4);
        EXPECT_NEAR(view->getScaleY(), c.scale, 1e-4);
        EXPECT_NEAR(view->getVisibleSize().width, c.visible.width, kEps);
        EXPECT_NEAR(view->getVisibleSize().height, c.visible.height, kEps);
        EXPECT_NEAR(view->getVisibleOrigin().x, c.origin.x, kEps);
        EXPECT_NEAR(view->getVisibleOrigin().y, c.origin.y, kEps);
        Rect r = view->getVisibleRect();
        EXPECT_NEAR(r.origin.x, c.origin.x, kEps);
        EXPECT_NEAR(r.size.height, c.visible.height, kEps);
        // The viewport is the centred design area times the scale (it may extend past the frame).
        const Rect& vp = view->getViewPortRect();
        // The tolerance is wider than kEps because the rounded table scale is multiplied up: 1366
        // * 2.1669 = 2959.985, already 0.015 short of 2960.
        EXPECT_NEAR(vp.size.width, 1366 * c.scale, 0.05);
        EXPECT_NEAR(vp.size.height, 768 * c.scale, 0.05);
        EXPECT_NEAR(vp.getMidX(), c.frame.width / 2, 0.05);
        EXPECT_NEAR(vp.getMidY(), c.frame.height / 2, 0.05);
        EXPECT_EQ(view->getDesignResolutionSize(), Size(1366, 768));
    }
}

TEST(GLView, DefaultsToTheDesignFrame) {
    RefPtr<GLView> view = RefPtr<GLView>::adopt(new GLView());
    EXPECT_EQ(view->getFrameSize(), Size(1366, 768));
    EXPECT_EQ(view->getDesignResolutionSize(), Size(1366, 768));
    EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::NO_BORDER);
    EXPECT_EQ(view->getScaleX(), 1);
    EXPECT_FALSE(view->isOpenGLReady());
    EXPECT_FALSE(view->isScissorEnabled());
}

TEST(GLView, OtherPolicies) {
    // The two scales are separate because exact fit stretches each axis on its own: 1280 / 1366 =
    // 0.93704 and 720 / 768 = 0.9375. Show-all uses the smaller ratio for both axes, so the whole
    // design stays in the frame.
    struct Case {
        const char* what;
        ResolutionPolicy policy;
        Size frame;
        float sx, sy;
        Size design, visible;
    };
    const Case cases[] = {
        {"show all", ResolutionPolicy::SHOW_ALL, {1280, 720}, 0.93704f, 0.93704f, {1366, 768}, {1366, 768}},
        {"show all wide", ResolutionPolicy::SHOW_ALL, {2960, 1440}, 1.875f, 1.875f, {1366, 768}, {1366, 768}},
        {"exact fit", ResolutionPolicy::EXACT_FIT, {1280, 720}, 0.93704f, 0.9375f, {1366, 768}, {1366, 768}},
        {"fixed height", ResolutionPolicy::FIXED_HEIGHT, {2048, 1536}, 2, 2, {1024, 768}, {1024, 768}},
        {"fixed width",
         ResolutionPolicy::FIXED_WIDTH,
         {2048, 1536},
         1.49927f,
         1.49927f,
         {1366, 1024.5f},
         {1366, 1024.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<GLView> view = RefPtr<GLView>::adopt(new GLView());
        view->setFrameSize(c.frame.width, c.frame.height);
        view->setDesignResolutionSize(1366, 768, c.policy);
        EXPECT_NEAR(view->getScaleX(), c.sx, 1e-4);
        EXPECT_NEAR(view->getScaleY(), c.sy, 1e-4);
        // The fixed policies change the design size itself. Fixed height scales by 1536 / 768 = 2
        // and makes the width 2048 / 2 = 1024; fixed width scales by 2048 / 1366 = 1.49927 and
        // makes the height 1024.5.
        EXPECT_NEAR(view->getDesignResolutionSize().width, c.design.width, kEps);
        EXPECT_NEAR(view->getDesignResolutionSize().height, c.design.height, kEps);
        EXPECT_NEAR(view->getVisibleSize().width, c.visible.width, kEps);
        EXPECT_NEAR(view->getVisibleSize().height, c.visible.height, kEps);
        // Unlike no-border, these policies cut nothing off, so the visible area starts at the
        // design's own origin.
        EXPECT_NEAR(view->getVisibleOrigin().x, 0, kEps);
        EXPECT_NEAR(view->getVisibleOrigin().y, 0, kEps);
    }
}

TEST(GLView, FrameChangeReappliesThePolicy) {
    RefPtr<GLView> view = RefPtr<GLView>::adopt(new GLView());
    view->setDesignResolutionSize(1366, 768, ResolutionPolicy::NO_BORDER);
    // The frame changes after the policy was set, and the geometry must follow without a second
    // call: the scale becomes max(1.499, 2) = 2 and the origin (1366 - 1024) / 2 = 171.
    view->setFrameSize(2048, 1536);
    EXPECT_FLOAT_EQ(view->getScaleX(), 2);
    EXPECT_NEAR(view->getVisibleOrigin().x, 171, kEps);
}

TEST(GLView, BadSizesAreRefused) {
    LogCapture capture;
    RefPtr<GLView> view = RefPtr<GLView>::adopt(new GLView());
    view->setFrameSize(0, 768);
    view->setFrameSize(-5, 10);
    view->setDesignResolutionSize(0, 0, ResolutionPolicy::NO_BORDER);
    view->setDesignResolutionSize(1366, 768, ResolutionPolicy::UNKNOWN);
    // A zero or negative size and an unknown policy each log a refusal and leave the earlier
    // values in place, so the defaults are still there below.
    EXPECT_EQ(capture.count("refused"), 4u);
    EXPECT_EQ(view->getFrameSize(), Size(1366, 768));
    EXPECT_EQ(view->getScaleX(), 1);
}

TEST(GLView, CoordinateConversions) {
    RefPtr<GLView> view = RefPtr<GLView>::adopt(new GLView());
    view->setFrameSize(2960, 1440);
    view->setDesignResolutionSize(1366, 768, ResolutionPolicy::NO_BORDER);
    // The top-left frame pixel is the top-left of the visible rectangle.
    Vec2 inView = view->frameToView({0, 0});
    EXPECT_NEAR(inView.x, 0, kEps);
    // The viewport starts at (1440 - 768 * 2.1669) / 2 = -112.1 pixels. Taking that off and
    // dividing by the scale gives 51.73 points of design hidden above the frame.
    EXPECT_NEAR(inView.y, 51.73f, kEps);
    Vec2 loc = view->viewToDesign(inView);
    // View coordinates run down from the top and design coordinates run up from the bottom, so the
    // conversion is 768 - y.
    EXPECT_NEAR(loc.y, 768 - 51.73f, kEps);
    // The bottom-right pixel is the bottom-right of the visible rectangle.
    Vec2 br = view->viewToDesign(view->frameToView({2960, 1440}));
    EXPECT_NEAR(br.x, 1366, kEps);
    EXPECT_NEAR(br.y, 51.73f, kEps);
    // designToFrame (bottom-left origin) inverts both.
    Vec2 px = view->designToFrame({683, 384});
    // The centre of the design maps to the centre of the frame, because the cut is equal on both
    // sides.
    EXPECT_NEAR(px.x, 1480, 0.05);
    EXPECT_NEAR(px.y, 720, 0.05);
}

TEST(GLView, ScissorInPointsRoundsOutward) {
    RefPtr<GLView> view = RefPtr<GLView>::adopt(new GLView());
    view->setFrameSize(1280, 720);
    view->setDesignResolutionSize(1366, 768, ResolutionPolicy::NO_BORDER);
    // scale 0.9375, viewport x = (1280 - 1280.625) / 2 = -0.3125
    view->setScissorInPoints(10.5f, 20, 100, 50);
    // The getter returns the points as they were given; rounding affects the pixel rectangle
    // alone.
    EXPECT_EQ(view->getScissorRect(), Rect(10.5f, 20, 100, 50));
    const Rect& px = view->getScissorPixels();
    // x0 = floor(10.5 * 0.9375 - 0.3125) = floor(9.53) = 9; x1 = ceil(110.5 * 0.9375 - 0.3125) = ceil(103.28)
    // = 104
    EXPECT_EQ(px.origin.x, 9);
    EXPECT_EQ(px.size.width, 95);
    // y0 = floor(20 * 0.9375) = 18; y1 = ceil(70 * 0.9375) = ceil(65.625) = 66
    EXPECT_EQ(px.origin.y, 18);
    // No offset enters on this axis, since 768 * 0.9375 = 720 fills the frame's height exactly.
    EXPECT_EQ(px.size.height, 48);
    view->setViewPortInPoints(0, 0, 683, 384);
    // Unlike the scissor, the viewport is not rounded to whole pixels: 683 * 0.9375 = 640.3125.
    EXPECT_NEAR(view->getCurrentViewPort().size.width, 640.3125f, 1e-3);
}

TEST(GLView, ContextAttributesAndFactory) {
    GLContextAttrs attrs{8, 8, 8, 8, 24, 8};
    GLView::setGLContextAttrs(attrs);
    EXPECT_EQ(GLView::getGLContextAttrs().depthBits, 24);
    EXPECT_EQ(GLView::getGLContextAttrs().stencilBits, 8);
    {
        // The factory below returns autoreleased views, and this scope collects them. The raw
        // pointers must not be used after the closing brace.
        AutoreleasePoolScope pool;
        GLView* v = GLView::createWithFrameSize("game", Size(1280, 720));
        EXPECT_EQ(v->getViewName(), "game");
        EXPECT_EQ(v->getFrameSize(), Size(1280, 720));
        int made = 0;
        // The factory outlives this block but captures a local counter by reference, so it has to
        // be cleared before the block ends.
        GLView::setFactory([&](const std::string& name, const Size& frame) {
            ++made;
            GLView* g = new GLView();
            // The added mark shows in the name which path made the view.
            g->setViewName(name + "!");
            g->setFrameSize(frame.width, frame.height);
            g->autorelease();
            return g;
        });
        EXPECT_EQ(GLView::create("x")->getViewName(), "x!");
        EXPECT_EQ(made, 1);
        GLView::setFactory(nullptr);
        // With the factory cleared, create falls back to the built-in view, so the name comes back
        // without the mark.
        EXPECT_EQ(GLView::create("y")->getViewName(), "y");
    }
}

// Touch locations from host pixels, through a driver on each frame of the table.
TEST(GLView, TouchLocationsInDesignPoints) {
    for (const auto& c : kFrames) {
        SCOPED_TRACE(::testing::Message() << c.frame.width << "x" << c.frame.height);
        engine::testing::TestDriver::Options options;
        options.frameSize = c.frame;
        engine::testing::TestDriver driver(options);
        Scene* scene = Scene::create();
        driver.runScene(scene);
        driver.step();
        Vec2 location, inView;
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [&](Touch* t, Event*) {
            location = t->getLocation();
            inView = t->getLocationInView();
            // Returning false declines the touch. The locations are taken when it begins, so no
            // later events are needed.
            return false;
        };
        driver.runner()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, scene);

        // The host's top-left pixel.
        intptr_t id = 0;
        float x = 0, y = 0;
        // Touches arrive as parallel arrays of ids and coordinates, in host pixels from the top
        // left; here there is one entry.
        driver.view()->handleTouchesBegin(1, &id, &x, &y);
        EXPECT_NEAR(location.x, c.origin.x, kEps);
        // The top-left pixel shows the top of the visible area. On the 2960 x 1440 frame that is
        // 51.73 + 664.54 = 716.27 in design points and 768 - 716.27 = 51.73 in view points.
        EXPECT_NEAR(location.y, c.origin.y + c.visible.height, kEps);
        EXPECT_NEAR(inView.x, c.origin.x, kEps);
        EXPECT_NEAR(inView.y, 768 - (c.origin.y + c.visible.height), kEps);
        // The first touch is ended here so that it is not still held when the next one begins.
        driver.view()->handleTouchesCancel(1, &id, &x, &y);

        // The driver's design-point injection lands where it says.
        driver.touchDown(1, {500, 300});
        // The point (500, 300) lies inside the visible rectangle of all the frames in the table,
        // so it must come back unchanged whatever the scale.
        EXPECT_NEAR(location.x, 500, kEps);
        EXPECT_NEAR(location.y, 300, kEps);
        EXPECT_NEAR(inView.y, 468, kEps);
        driver.touchUp(1, {500, 300});
    }
}

}  // namespace
