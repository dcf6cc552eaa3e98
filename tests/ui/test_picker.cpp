/*
 * Exercises a list picker, first on its own and then through the menu item that opens it. Rows
 * come from makeRows, a tick is made by handing a row item to setTick, and the choice travels as a
 * map from row index to row, read from getTicked or the close callback. Tests that put the picker
 * on screen step the driver once before they look for its parent or send touches. The menu item
 * tests follow the same map into the item's label and the stored settings.
 */
#include <string>
#include <vector>

#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Settings.h"
#include "toolkit_fixture.h"
#include "ui/MMenu.h"
#include "ui/MenuItemPicker.h"
#include "ui/PickerView.h"

namespace {

// The content depends on the index alone, so a test can call this again and take row 4 to get an
// equal row for a ticked map.
std::vector<vq::PickerRow> makeRows(int n) {
    std::vector<vq::PickerRow> rows;
    for (int i = 0; i < n; ++i) rows.push_back({{"Row " + std::to_string(i), "id" + std::to_string(i)}});
    return rows;
}

class PickerTest : public toolkittest::ToolkitFixture {};

TEST_F(PickerTest, SliderOnlyAboveFiveRows) {
    struct Case {
        int rows;
        bool slider;
    } cases[] = {{3, false}, {5, false}, {6, true}, {12, true}};
    for (const auto& c : cases) {
        vq::PickerView* p = vq::PickerView::create(makeRows(c.rows), 1, {}, nullptr);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(vq::PickerView::kTag, p->getTag());
        EXPECT_EQ(c.slider, p->getSlider() != nullptr) << c.rows;
        if (c.slider) {
            EXPECT_TRUE(p->getSlider()->isVisible()) << c.rows;  // the first scroll step shows it
            // The list is 480 high and a row 95, so five rows (475) fit and six (570) do not. The
            // slider shrinks by the ratio of content to view: 6 rows give 480 / 1.1875, about 404,
            // and 12 rows give 480 / 2.375, about 202.
            EXPECT_FLOAT_EQ(480 / (c.rows * 95.0f / 480), p->getSlider()->getContentSize().height);
        }
    }
}

TEST_F(PickerTest, StartsScrolledTowardsLastTickedRow) {
    vq::PickerView* none = vq::PickerView::create(makeRows(10), 1, {}, nullptr);
    EXPECT_EQ(-1, none->getLastTicked());
    vq::PickerMap ticked{{4, makeRows(10)[4]}, {7, makeRows(10)[7]}};
    vq::PickerView* p = vq::PickerView::create(makeRows(10), 2, ticked, nullptr);
    // With rows 4 and 7 preset the value is the smaller index, and -1 above stands for no ticked
    // row.
    EXPECT_EQ(4, p->getLastTicked());
    EXPECT_EQ(2u, p->getTickedCellCount());
    EXPECT_EQ(8u, p->getUntickedCellCount());
}

TEST_F(PickerTest, SingleTickMovesAndKeepsCellsEnabled) {
    vq::PickerView* p = vq::PickerView::create(makeRows(4), 1, {}, nullptr);
    p->setTick(p->getRowItem(1));
    ASSERT_EQ(1u, p->getTicked().size());
    EXPECT_EQ(1u, p->getTicked().count(1));
    EXPECT_TRUE(p->getRowItem(1)->getChildByTag(1001)->isVisible());
    // At a limit of one a second tick replaces the first, so the map still holds one entry and row
    // 1 loses its mark.
    p->setTick(p->getRowItem(3));
    ASSERT_EQ(1u, p->getTicked().size());
    EXPECT_EQ(1u, p->getTicked().count(3));
    EXPECT_FALSE(p->getRowItem(1)->getChildByTag(1001)->isVisible());
    // The tags used here fit 1000 plus the row index for the mark and 2000 plus the row index for
    // the coloured child.
    EXPECT_EQ(engine::Color3B(71, 71, 71), p->getRowItem(1)->getChildByTag(2001)->getColor());
    EXPECT_EQ(engine::Color3B(62, 206, 52), p->getRowItem(3)->getChildByTag(2003)->getColor());
    // A single choice leaves the other rows enabled, since tapping one of them moves the tick.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(p->getRowItem(i)->isEnabled());
    p->setTick(p->getRowItem(3));  // tapping the ticked row unticks it
    EXPECT_TRUE(p->getTicked().empty());
}

TEST_F(PickerTest, FullChoiceDisablesOthersUntilUnticked) {
    vq::PickerView* p = vq::PickerView::create(makeRows(6), 3, {}, nullptr);
    // The third tick reaches the limit of 3. From then on the unticked rows are disabled, while
    // ticked ones stay enabled so that a tick can be taken back.
    for (int i : {0, 2, 4}) p->setTick(p->getRowItem(i));
    ASSERT_EQ(3u, p->getTicked().size());
    for (int i : {1, 3, 5}) EXPECT_FALSE(p->getRowItem(i)->isEnabled()) << i;
    for (int i : {0, 2, 4}) EXPECT_TRUE(p->getRowItem(i)->isEnabled()) << i;
    p->setTick(p->getRowItem(2));
    EXPECT_EQ(2u, p->getTicked().size());
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(p->getRowItem(i)->isEnabled()) << i;
}

TEST_F(PickerTest, MoveOutsideAfterOutsideStartClosesOnce) {
    int calls = 0;
    vq::PickerMap seen;
    vq::PickerView* p = vq::PickerView::create(makeRows(3), 1, {{1, makeRows(3)[1]}}, [&](vq::PickerMap m) {
        ++calls;
        seen = m;
    });
    p->show();
    driver->step();
    ASSERT_NE(nullptr, p->getParent());
    driver->touchDown(0, {50, 50});
    // The press and this move both lie outside the box, which closes the picker without waiting
    // for the release. The later move and release must not call back again.
    driver->touchMove(0, {60, 60});
    EXPECT_EQ(1, calls);
    EXPECT_EQ(1u, seen.count(1));
    driver->touchMove(0, {70, 70});
    driver->touchUp(0, {70, 70});
    EXPECT_EQ(1, calls);
    driver->step();
}

TEST_F(PickerTest, DragStartedOnTheListDoesNotClose) {
    int calls = 0;
    vq::PickerView* p = vq::PickerView::create(makeRows(3), 1, {}, [&](vq::PickerMap) { ++calls; });
    p->show();
    driver->step();
    // The rows' menu and the scroll view in the box take the touch before the picker does.
    driver->touchDown(0, {683, 384});
    driver->touchMove(0, {60, 60});
    // These are the points that close the picker in the test above, so here the starting point of
    // the touch makes the difference.
    driver->touchMove(0, {50, 50});
    driver->touchUp(0, {50, 50});
    EXPECT_EQ(0, calls);
    EXPECT_NE(nullptr, p->getParent());
}

class MenuItemPickerTest : public toolkittest::ToolkitFixture {
  protected:
    vq::MenuItemPicker* makeItem(vq::PickerCloseCallback cb = nullptr) {
        auto* item = vq::MenuItemPicker::create(
            engine::LayerColor::create(engine::Color4B(255, 255, 255, 255), 200, 60),
            engine::LayerColor::create(engine::Color4B(200, 200, 200, 255), 200, 60), "Choose", font(),
            engine::Color3B(10, 10, 10), 30, makeRows(4), 2, std::move(cb));
        // EXPECT is used because a fatal ASSERT returns void and cannot stand in a function with a
        // result.
        EXPECT_NE(nullptr, item);
        return item;
    }
};

TEST_F(MenuItemPickerTest, StoresChoiceUnderOwnPrefixNotTheLanguageKey) {
    engine::Settings::getInstance()->setStringForKey("set-0", "de");
    vq::MenuItemPicker* item = makeItem();
    EXPECT_EQ("Choose", item->getLabel()->getString());
    item->setMap({{2, makeRows(4)[2]}});
    EXPECT_EQ("Row 2", engine::Settings::getInstance()->getStringForKey("picker-set-0"));
    EXPECT_EQ("de", engine::Settings::getInstance()->getStringForKey("set-0"));
    EXPECT_EQ("Row 2", item->getLabel()->getString());
    item->setMap({{0, makeRows(4)[0]}, {3, makeRows(4)[3]}});
    EXPECT_EQ("selected items: 2", item->getLabel()->getString());
    // Keys are numbered by position in the map and not by row: row 3 is the second entry and lands
    // under index 1.
    EXPECT_EQ("Row 3", engine::Settings::getInstance()->getStringForKey("picker-set-1"));
    item->setMap({});
    EXPECT_EQ("Choose", item->getLabel()->getString());
    item->setKeyPrefix("");
    EXPECT_EQ("picker-set-", item->getKeyPrefix());
}

TEST_F(MenuItemPickerTest, ActivationOpensPickerAndCloseUpdatesItem) {
    vq::PickerMap got;
    vq::MenuItemPicker* item = makeItem([&](vq::PickerMap m) { got = m; });
    vq::MMenu* menu = vq::MMenu::create(item, nullptr);
    scene->addChild(menu);
    item->activate();
    driver->step();
    vq::PickerView* p = item->getOpenPicker();
    ASSERT_NE(nullptr, p);
    EXPECT_NE(nullptr, p->getParent());
    p->setTick(p->getRowItem(1));
    // Closing hands the map to the caller's callback and to the item, which updates its own ticks
    // and label.
    p->onClose(p);
    EXPECT_EQ(1u, got.count(1));
    EXPECT_EQ(1u, item->getTicked().count(1));
    EXPECT_EQ("Row 1", item->getLabel()->getString());
    driver->step();
}

}  // namespace
