// Menus: item hit testing (front-most, visible, enabled), selection following the finger,
// activation on release, cancel and exit, disabled and invisible menus, toggles and image items.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Scene.h"
#include "testing/TestDriver.h"

using namespace engine;
using engine::testing::TestDriver;

namespace {

// Plays scripted touches on menus and checks which items react and in what order. Recording items
// append to a log held by the fixture, and take() empties it between gestures, so each expectation
// covers only what happened since the last one. A menu must be in the scene and the driver stepped
// before touches are sent. Item positions are offsets from the menu's origin at the screen centre,
// half of 1366 x 768, hence the kCentre + offset touch points. The later tests check toggles,
// picture items and alignment.
const Vec2 kCentre(683, 384);

// An item that records its selection changes and activations in a shared log.
class RecordingItem : public MenuItem {
  public:
    static RecordingItem* create(const std::string& name, std::vector<std::string>* log) {
        auto* item = new RecordingItem();
        // The callback copies the log pointer and the name, so it does not depend on create()'s
        // arguments after the call returns.
        item->initWithCallback([log, name](Ref*) { log->push_back("activate " + name); });
        item->_log = log;
        item->_label = name;
        item->setContentSize(Size(100, 50));
        // The creation reference goes to the autorelease pool, so whoever wants to keep the item,
        // such as a menu taking it as a child, has to hold its own.
        item->autorelease();
        return item;
    }
    void selected() override {
        // The base call comes first, so the item is already in its new state when the entry is
        // written.
        MenuItem::selected();
        _log->push_back("select " + _label);
    }
    void unselected() override {
        MenuItem::unselected();
        _log->push_back("unselect " + _label);
    }

  private:
    std::vector<std::string>* _log = nullptr;
    std::string _label;
};

class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scene = Scene::create();
        driver.runScene(scene);
        driver.step();
    }
    // Items at positions relative to the screen centre.
    RecordingItem* item(const std::string& name, const Vec2& pos) {
        RecordingItem* i = RecordingItem::create(name, &log);
        i->setPosition(pos);
        return i;
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        // Swapping with an empty vector returns the entries and clears the log in one step.
        out.swap(log);
        return out;
    }
    using Log = std::vector<std::string>;

    TestDriver driver;
    Scene* scene = nullptr;
    Log log;
};

TEST_F(MenuTest, MenuSitsAtTheDesignCentre) {
    Menu* menu = Menu::create(item("a", Vec2(0, 0)));
    scene->addChild(menu);
    // Ignoring the anchor puts the menu's origin, not its middle, at the screen centre, so an item
    // at (0, 0) appears exactly there.
    EXPECT_TRUE(menu->isIgnoreAnchorForPosition());
    EXPECT_EQ(menu->getContentSize(), Size(1366, 768));
    EXPECT_EQ(menu->getPosition(), kCentre);
    driver.step();
    // The item reaches 50 to the side and 25 up, so (45, 20) is inside. The item is unselected
    // before its callback runs.
    driver.tap(0, kCentre + Vec2(45, 20));
    EXPECT_EQ(take(), (Log{"select a", "unselect a", "activate a"}));
    driver.tap(0, kCentre + Vec2(55, 0));  // outside the 100 x 50 item
    EXPECT_TRUE(take().empty());
}

TEST_F(MenuTest, FrontMostVisibleEnabledItemIsHit) {
    RecordingItem* back = item("back", Vec2(0, 0));
    RecordingItem* front = item("front", Vec2(20, 0));
    // back covers x -50 to 50 and front -30 to 70, so x = 10 hits both. At equal z the one added
    // later is in front.
    Menu* menu = Menu::create(back, front);
    scene->addChild(menu);
    driver.step();
    driver.tap(0, kCentre + Vec2(10, 0));  // where both overlap
    EXPECT_EQ(take(), (Log{"select front", "unselect front", "activate front"}));
    front->setEnabled(false);
    driver.tap(0, kCentre + Vec2(10, 0));
    EXPECT_EQ(take(), (Log{"select back", "unselect back", "activate back"})) << "disabled items are skipped";
    front->setEnabled(true);
    front->setVisible(false);
    driver.tap(0, kCentre + Vec2(10, 0));
    EXPECT_EQ(take(), (Log{"select back", "unselect back", "activate back"})) << "invisible items are skipped";
    // A higher local z puts the back item in front.
    front->setVisible(true);
    menu->reorderChild(back, 5);
    driver.tap(0, kCentre + Vec2(10, 0));
    EXPECT_EQ(take(), (Log{"select back", "unselect back", "activate back"}));
}

TEST_F(MenuTest, SelectionFollowsTheFingerAndActivatesOnEnd) {
    // a covers x -250 to -150 and b 150 to 250, which leaves the centre as a gap between them.
    Menu* menu = Menu::create(item("a", Vec2(-200, 0)), item("b", Vec2(200, 0)));
    scene->addChild(menu);
    driver.step();
    driver.touchDown(0, kCentre + Vec2(-200, 0));
    EXPECT_EQ(take(), (Log{"select a"}));
    EXPECT_EQ(menu->getState(), Menu::State::TRACKING_TOUCH);
    driver.touchMove(0, kCentre + Vec2(-190, 5));
    EXPECT_TRUE(take().empty()) << "still over a";
    driver.touchMove(0, kCentre);
    EXPECT_EQ(take(), (Log{"unselect a"}));
    // Leaving every item clears the selection but does not end the tracking, so the same finger
    // can go on to select b, although it went down on a.
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    driver.touchMove(0, kCentre + Vec2(200, 0));
    EXPECT_EQ(take(), (Log{"select b"}));
    driver.touchUp(0, kCentre + Vec2(200, 0));
    EXPECT_EQ(take(), (Log{"unselect b", "activate b"}));
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    // Released away from every item: nothing is activated.
    driver.touchDown(0, kCentre + Vec2(-200, 0));
    // This point is far above both items, so the release finds nothing selected.
    driver.touchMove(0, kCentre + Vec2(0, 300));
    driver.touchUp(0, kCentre + Vec2(0, 300));
    EXPECT_EQ(take(), (Log{"select a", "unselect a"}));
}

TEST_F(MenuTest, CancelUnselectsWithoutActivating) {
    scene->addChild(Menu::create(item("a", Vec2(0, 0))));
    driver.step();
    driver.touchDown(0, kCentre);
    // A cancel ends the gesture like a release over the item would, but without the activation.
    driver.touchCancel(0, kCentre);
    EXPECT_EQ(take(), (Log{"select a", "unselect a"}));
}

TEST_F(MenuTest, ExitWhileTrackingUnselects) {
    Menu* menu = Menu::create(item("a", Vec2(0, 0)));
    scene->addChild(menu);
    driver.step();
    driver.touchDown(0, kCentre);
    // Removal drops the scene's reference. This extra one keeps the menu alive for the state check
    // and is given back at the end of the test.
    menu->retain();
    menu->removeFromParent();
    EXPECT_EQ(take(), (Log{"select a", "unselect a"}));
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    // The gesture ended when the menu left the scene, so the late release must not reach the item.
    driver.touchUp(0, kCentre);
    EXPECT_TRUE(take().empty());
    menu->release();
}

TEST_F(MenuTest, ItemRemovedWhileTrackedIsNotActivated) {
    Menu* menu = Menu::create(item("a", Vec2(0, 0)));
    scene->addChild(menu);
    driver.step();
    driver.touchDown(0, kCentre);
    menu->removeAllChildren();  // the item is released by the menu; the tracking keeps it alive
    // The finger stays within the item's former bounds, so the missing activation is due to the
    // removal and not to the position.
    driver.touchMove(0, kCentre + Vec2(1, 1));
    driver.touchUp(0, kCentre);
    EXPECT_EQ(take(), (Log{"select a", "unselect a"}));
    EXPECT_EQ(menu->getState(), Menu::State::WAITING);
}

TEST_F(MenuTest, RefusedTouchesReachListenersBehind) {
    Menu* menu = Menu::create(item("a", Vec2(0, 0)));
    scene->addChild(menu);
    int behind = 0;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&behind](Touch*, Event*) {
        ++behind;
        // Returning true claims the touch, and the counter shows how many touches the menu let
        // through.
        return true;
    };
    // This priority places the listener after the menu, so it sees only the touches that the menu
    // refuses.
    scene->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 10);
    driver.step();

    driver.tap(0, kCentre);
    EXPECT_EQ(behind, 0) << "the menu swallows what it claims";
    // Drops the entries of the first tap, so that the cases below start from an empty log.
    take();
    // Each case makes the menu refuse touches in one way and is undone afterwards, so the causes
    // are tested one at a time.
    struct Case {
        const char* what;
        std::function<void()> apply, undo;
    } cases[] = {
        {"disabled menu", [menu] { menu->setEnabled(false); }, [menu] { menu->setEnabled(true); }},
        {"invisible menu", [menu] { menu->setVisible(false); }, [menu] { menu->setVisible(true); }},
        {"invisible ancestor", [this] { scene->setVisible(false); }, [this] { scene->setVisible(true); }},
    };
    for (const Case& c : cases) {
        behind = 0;
        c.apply();
        driver.tap(0, kCentre);
        EXPECT_EQ(behind, 1) << c.what;
        EXPECT_TRUE(take().empty()) << c.what;
        c.undo();
    }
    // While one finger is tracked, a second one is refused.
    behind = 0;
    driver.touchDown(0, kCentre);
    // The second finger falls through to the listener behind, while the first one's gesture goes
    // on and still activates the item.
    driver.touchDown(1, kCentre);
    EXPECT_EQ(behind, 1);
    driver.touchUp(1, kCentre);
    driver.touchUp(0, kCentre);
    EXPECT_EQ(take(), (Log{"select a", "unselect a", "activate a"}));
    // The listener's callback refers to the local counter, so it has to be gone before the test
    // returns.
    scene->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(MenuTest, DisabledItemDoesNotCallBack) {
    RecordingItem* a = item("a", Vec2(0, 0));
    a->setEnabled(false);
    // activate() is called directly, with no menu or touch involved, so the item itself must check
    // that it is enabled.
    a->activate();
    EXPECT_TRUE(take().empty());
    a->setEnabled(true);
    a->activate();
    EXPECT_EQ(take(), (Log{"activate a"}));
    // With the anchor in the middle the lower-left corner is 0 - 100 / 2 = -50 and 0 - 50 / 2 =
    // -25.
    EXPECT_EQ(a->rect(), Rect(-50, -25, 100, 50)) << "centred anchor, parent's space";
}

TEST_F(MenuTest, ToggleMovesToTheNextSubItemBeforeCallingBack) {
    std::vector<unsigned> seen;
    MenuItem* on = MenuItem::create();
    on->setContentSize(Size(80, 40));
    MenuItem* off = MenuItem::create();
    off->setContentSize(Size(120, 40));
    // Declared ahead of the callback, which captures it by reference and reads it only when a tap
    // runs it, after create has assigned it.
    MenuItemToggle* toggle = nullptr;
    toggle = MenuItemToggle::createWithCallback(
        [&seen, &toggle](Ref* sender) {
            EXPECT_EQ(sender, toggle);
            seen.push_back(toggle->getSelectedIndex());
        },
        on, off);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->getSubItems().size(), 2u);
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(toggle->getContentSize(), Size(80, 40));
    scene->addChild(Menu::create(toggle));
    driver.step();
    driver.tap(0, kCentre);
    driver.tap(0, kCentre);
    driver.tap(0, kCentre);
    // The index advances before the callback, so the first tap already reports 1. The second wraps
    // from 1 back to 0.
    EXPECT_EQ(seen, (std::vector<unsigned>{1, 0, 1}));
    EXPECT_EQ(toggle->getSelectedItem(), off);
    // The toggle takes the size of the selected sub-item, so its touch area changes with the
    // selection.
    EXPECT_EQ(toggle->getContentSize(), Size(120, 40));
    EXPECT_EQ(off->getParent(), toggle);
    EXPECT_EQ(on->getParent(), nullptr) << "only the selected sub-item is shown";
    // With two sub-items only 0 and 1 are valid, and the selection stays at 1.
    toggle->setSelectedIndex(7);  // ignored
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
    toggle->setEnabled(false);
    // Disabling the toggle passes down to the sub-item it shows.
    EXPECT_FALSE(off->isEnabled());
    driver.tap(0, kCentre);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(MenuTest, SpriteItemShowsTheImageOfItsState) {
    Node* normal = Node::create();
    normal->setContentSize(Size(90, 30));
    // This node has no size of its own; the item's size comes from the normal image.
    Node* selected = Node::create();
    MenuItemSprite* it = MenuItemSprite::create(normal, selected, nullptr, nullptr);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->getContentSize(), Size(90, 30));
    EXPECT_EQ(normal->getParent(), it);
    // The image is re-anchored to its lower-left corner, which lines it up with the item's own
    // box.
    EXPECT_EQ(normal->getAnchorPoint(), Vec2::ZERO);
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(selected->isVisible());
    it->selected();
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(selected->isVisible());
    it->unselected();
    it->setEnabled(false);  // no disabled image: the normal one shows
    EXPECT_TRUE(normal->isVisible());
    it->setEnabled(true);
    // One node serving several states is added once and shown for each.
    Node* shared = Node::create();
    shared->setContentSize(Size(10, 10));
    MenuItemSprite* two = MenuItemSprite::create(shared, shared, shared, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->getChildrenCount(), 1u);
    two->selected();
    EXPECT_TRUE(shared->isVisible());
    two->setEnabled(false);
    EXPECT_TRUE(shared->isVisible());
    // Replacing one state's image keeps the shared node for the others.
    Node* other = Node::create();
    // shared still serves the normal and disabled states, so it stays a child beside the new node,
    // which makes two.
    two->setSelectedImage(other);
    EXPECT_EQ(shared->getParent(), two);
    EXPECT_EQ(two->getChildrenCount(), 2u);
}

TEST_F(MenuTest, AlignItemsVertically) {
    RecordingItem* a = item("a", Vec2(0, 0));
    RecordingItem* b = item("b", Vec2(0, 0));
    Menu* menu = Menu::create(a, b);
    // Two 50-high items and a gap of 10 make 110, so the column starts at y = 55 and the centres
    // are 55 - 25 = 30 and 30 - 60 = -30. No scene or step is needed.
    menu->alignItemsVerticallyWithPadding(10);
    EXPECT_EQ(a->getPosition(), Vec2(0, 30));
    EXPECT_EQ(b->getPosition(), Vec2(0, -30));
    // Without padding the row is 200 wide and starts at -100, which puts the centres at -50 and
    // 50.
    menu->alignItemsHorizontallyWithPadding(0);
    EXPECT_EQ(a->getPosition(), Vec2(-50, 0));
    EXPECT_EQ(b->getPosition(), Vec2(50, 0));
}

}  // namespace
