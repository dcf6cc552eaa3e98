/*
 * Checks that a list view carries the toolkit's own scroll bar on its scrolling axis, and that
 * drags near the bar and elsewhere move the content differently. The tests share makeList, which
 * builds and lays out the same list, then read the inner container's position before and after a
 * simulated drag. A frame is stepped before each reading.
 */
#include <cmath>

#include "engine/NineSliceSprite.h"
#include "engine/ui/Widget.h"
#include "toolkit_fixture.h"
#include "ui/TovoListView.h"

namespace {

class TovoListViewTest : public toolkittest::ToolkitFixture {
  protected:
    // Pictures load only with a GL context; without one the bar has no picture.
    engine::testing::TestDriver::Options options() override {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        return o;
    }
    void writeAssets(const std::string& root) override {
        // Both pictures are written under the bar's own path constants, so it finds one whether it
        // picks the phone or the tablet look.
        toolkittest::writePng(root + vq::TovoScrollViewBar::kPhonePicture, 74, 72);
        toolkittest::writePng(root + vq::TovoScrollViewBar::kTabletPicture, 28, 32);
    }

    // A 400 x 300 list at (100, 100) holding ten 400 x 100 items: content 1000 high.
    vq::TovoListView* makeList() {
        vq::TovoListView* list = vq::TovoListView::create();
        EXPECT_NE(nullptr, list);
        list->setContentSize(engine::Size(400, 300));
        list->setPosition(100, 100);
        // With inertia off the content stops where the finger leaves it, so positions can be
        // compared with small tolerances.
        list->setInertiaScrollEnabled(false);
        for (int i = 0; i < 10; ++i) {
            engine::ui::Widget* item = engine::ui::Widget::create();
            item->setContentSize(engine::Size(400, 100));
            list->pushBackCustomItem(item);
        }
        scene->addChild(list);
        // The items need a layout pass before the inner container has its full height and starting
        // position, which the drag tests read as their base.
        list->doLayout();
        driver->step();
        return list;
    }
};

TEST_F(TovoListViewTest, HasLibraryBarOnlyForVertical) {
    vq::TovoListView* list = makeList();
    auto* bar = dynamic_cast<vq::TovoScrollViewBar*>(list->getVerticalScrollBar());
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(nullptr, list->getHorizontalScrollBar());
    if (driver->hasGL()) {
        ASSERT_NE(nullptr, bar->getPicture());
        EXPECT_EQ(engine::Vec2(0.5f, 0), bar->getPicture()->getAnchorPoint());
        // The picture is stretched to the bar's length and anchored at its bottom middle.
        EXPECT_FLOAT_EQ(bar->getLength(), bar->getPicture()->getContentSize().height);
    }
    // A change of direction swaps the bars, so the test asks the list again instead of using the
    // earlier pointer.
    list->setDirection(engine::ui::ScrollView::Direction::HORIZONTAL);
    EXPECT_EQ(nullptr, list->getVerticalScrollBar());
    EXPECT_NE(nullptr, dynamic_cast<vq::TovoScrollViewBar*>(list->getHorizontalScrollBar()));
}

TEST_F(TovoListViewTest, DragOnBarMovesAgainstFingerScaled) {
    vq::TovoListView* list = makeList();
    // Touches are given in world coordinates while the bar's position is relative to the list,
    // hence the conversion.
    const float barX = list->convertToWorldSpace(list->getVerticalScrollBar()->getPosition()).x;
    const float y0 = list->getInnerContainerPosition().y;
    // 20 points left of the bar: a bar drag. Finger down by 30 -> content moves up by 30 * 1000 / 300.
    const float x = barX - 20;
    driver->touchDown(0, {x, 300});
    driver->touchMove(0, {x, 290});
    driver->touchMove(0, {x, 270});
    driver->step();
    const float moved = list->getInnerContainerPosition().y - y0;
    // Two moves of 10 and 20 points add up to 30 downward, and 30 * 1000 / 300 = 100. The sign is
    // opposite to the finger's, as y grows upward.
    EXPECT_NEAR(30.0f * 1000 / 300, moved, 0.5f);
    driver->touchUp(0, {x, 270});
}

TEST_F(TovoListViewTest, DragAwayFromBarFollowsFinger) {
    vq::TovoListView* list = makeList();
    const float y0 = list->getInnerContainerPosition().y;
    // x = 150 is 50 points inside the list's left edge. Here the finger rises from 200 to 240 and
    // the content follows one to one, by 40.
    driver->touchDown(0, {150, 200});
    driver->touchMove(0, {150, 220});
    driver->touchMove(0, {150, 240});
    driver->step();
    EXPECT_NEAR(40, list->getInnerContainerPosition().y - y0, 0.5f);
    driver->touchUp(0, {150, 240});
}

}  // namespace
