// ui::ListView layout: items in order with margins, gravity across the list, the inner container
// growing with the items, and edits relaying out before the next frame.

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/ui/ListView.h"
#include "testing/TestDriver.h"

namespace {

using engine::Size;
using engine::Vec2;
using engine::testing::TestDriver;
using engine::ui::ListView;
using engine::ui::Widget;
using Gravity = ListView::Gravity;

// Checks where a list view places its items by reading their positions rather than pixels. The
// fixture puts an empty 200 x 300 list in a running scene; tests add widgets, let driver.step() or
// doLayout() apply the layout, and only then read positions. Those are in the inner container's
// space with y upward, so the first item of a column has the highest y. Items are anchored at
// their centre, which is why the expected values are offset by half an item.
Widget* item(float w, float h) {
    Widget* it = Widget::create();  // anchor (0.5, 0.5)
    it->setContentSize(Size(w, h));
    return it;
}

class ListFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        scene = engine::Scene::create();
        driver.runScene(scene);
        // The scene is stepped once before the list is added, so the list joins a scene that is
        // already running.
        driver.step();
        list = ListView::create();
        list->setContentSize(Size(200, 300));
        scene->addChild(list);
    }
    TestDriver driver;
    engine::Scene* scene = nullptr;
    ListView* list = nullptr;
};

struct GravityCase {
    ListView::Direction direction;
    Gravity gravity;
    float across;  // expected centre of a 100 x 50 item across the list
};

class ListGravity : public ListFixture, public ::testing::WithParamInterface<GravityCase> {};

TEST_P(ListGravity, ItemsLineUpWithMarginsAndGravity) {
    const GravityCase& c = GetParam();
    list->setDirection(c.direction);
    list->setGravity(c.gravity);
    list->setItemsMargin(10);
    // Along a column three items take 3 * 50 + 2 * 10 = 170, less than 300; along a row 3 * 100 +
    // 2 * 10 = 320, more than 200.
    for (int i = 0; i < 3; ++i) list->pushBackCustomItem(item(100, 50));
    driver.step();
    bool vertical = c.direction == ListView::Direction::VERTICAL;
    for (int i = 0; i < 3; ++i) {
        Vec2 p = list->getItem(i)->getPosition();
        if (vertical) {
            EXPECT_FLOAT_EQ(p.x, c.across);
            // The centres come out at 275, 215 and 155.
            EXPECT_FLOAT_EQ(p.y, 300 - 25 - i * 60.0f) << "from the top, 50 + 10 apart";
        } else {
            EXPECT_FLOAT_EQ(p.y, c.across);
            EXPECT_FLOAT_EQ(p.x, 50 + i * 110.0f) << "from the left, 100 + 10 apart";
        }
    }
    // A short column keeps the view's size; the row is longer than the view.
    EXPECT_EQ(list->getInnerContainerSize(), vertical ? Size(200, 300) : Size(320, 300));
}

// A 100-wide item in 200 centres at 50, 100 or 150, and a 50-high one in 300 at 25, 150 or 275. A
// gravity meant for the other axis falls back to left or top: CENTER_VERTICAL in a column gives 50
// and RIGHT in a row gives 275.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListGravity,
    ::testing::Values(GravityCase{ListView::Direction::VERTICAL, Gravity::LEFT, 50},
                      GravityCase{ListView::Direction::VERTICAL, Gravity::RIGHT, 150},
                      GravityCase{ListView::Direction::VERTICAL, Gravity::CENTER_HORIZONTAL, 100},
                      GravityCase{ListView::Direction::VERTICAL, Gravity::CENTER_VERTICAL, 50},
                      GravityCase{ListView::Direction::HORIZONTAL, Gravity::RIGHT, 275},
                      GravityCase{ListView::Direction::HORIZONTAL, Gravity::TOP, 275},
                      GravityCase{ListView::Direction::HORIZONTAL, Gravity::BOTTOM, 25},
                      GravityCase{ListView::Direction::HORIZONTAL, Gravity::CENTER_VERTICAL, 150}));

TEST_F(ListFixture, LongListsGrowTheContainerAndStartAtTheTop) {
    list->setItemsMargin(10);
    for (int i = 0; i < 10; ++i) list->pushBackCustomItem(item(100, 50));
    // doLayout() lays out at once, so no frame has to pass before the checks.
    list->doLayout();
    EXPECT_EQ(list->getInnerContainerSize(), Size(200, 10 * 50 + 9 * 10));
    // At -290 the container's top edge meets the view's top. Scrolled to the bottom it is 0, where
    // the bottom edges meet.
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, 300 - 590.0f);
    EXPECT_FLOAT_EQ(list->getItem(0)->getPositionY(), 590 - 25);
    EXPECT_FLOAT_EQ(list->getItem(9)->getPositionY(), 25);
    list->jumpToBottom();
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, 0);
}

TEST_F(ListFixture, EditsRelayOutInOrder) {
    Widget* a = item(100, 50);
    Widget* b = item(100, 30);
    Widget* c = item(100, 20);
    list->pushBackCustomItem(a);
    list->pushBackCustomItem(c);
    // Inserting at 1 pushes c to index 2. With no margin the centres are 300 - 25 = 275, 300 - 50
    // - 15 = 235 and 300 - 80 - 10 = 210.
    list->insertCustomItem(b, 1);
    driver.step();
    ASSERT_EQ(list->getItems().size(), 3u);
    EXPECT_EQ(list->getIndex(b), 1);
    EXPECT_EQ(b->getParent(), list->getInnerContainer());
    EXPECT_FLOAT_EQ(a->getPositionY(), 275);
    EXPECT_FLOAT_EQ(b->getPositionY(), 235);
    EXPECT_FLOAT_EQ(c->getPositionY(), 210);

    // This reference keeps a alive after the list lets go of it, so its parent and index can still
    // be queried.
    engine::RefPtr<Widget> keepA(a);
    list->removeItem(0);
    driver.step();
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_FLOAT_EQ(b->getPositionY(), 285);
    EXPECT_FLOAT_EQ(c->getPositionY(), 260);
    EXPECT_EQ(list->getIndex(a), -1);

    // Item anchors are honoured.
    c->setAnchorPoint(Vec2::ZERO);
    // With a bottom-left anchor c's position is its lower edge, 300 - 30 - 20 = 250, instead of
    // its centre at 260.
    list->requestDoLayout();
    driver.step();
    EXPECT_FLOAT_EQ(c->getPositionY(), 250);
    EXPECT_FLOAT_EQ(c->getPositionX(), 0) << "default gravity: a column's items sit at the left";

    engine::LogCapture log;
    // An index past the end, a null widget and a duplicate are refused: three log lines and still
    // two items.
    list->removeItem(5);
    list->insertCustomItem(nullptr, 0);
    list->pushBackCustomItem(b);  // already in the list
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(list->getItems().size(), 2u);

    list->removeAllItems();
    EXPECT_TRUE(list->getItems().empty());
    // Removing items also detaches them from the inner container, not just from the item list.
    EXPECT_EQ(list->getInnerContainer()->getChildrenCount(), 0u);
}

}  // namespace
