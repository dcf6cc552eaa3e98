// The touch menu's single-touch rule, its 0.1 s lock, hit testing and leaving the scene; the items'
// callbacks; the slide mix-in.

#include "dialogs_fixture.h"
#include "engine/ActionInterval.h"
#include "Label.h"

using dialogtest::DialogFixture;

namespace {

class MenuFixture : public DialogFixture {
  protected:
    // Uses a bare sized node instead of a picture, so no image has to load. The item is anchored
    // at its middle and covers centre ± side / 2: at (200, 200) with the default side, 150 to 250
    // on both axes.
    vq::MenuItemSprite* item(const std::string& name, const engine::Vec2& centre, float side = 100) {
        engine::Node* normal = engine::Node::create();
        normal->setContentSize(engine::Size(side, side));
        vq::MenuItemSprite* it = vq::MenuItemSprite::create(normal, nullptr, [this, name](engine::Ref*) {
            clicks.push_back(name);
        });
        it->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        it->setPosition(centre);
        return it;
    }
    vq::MMenu* menu(std::vector<engine::MenuItem*> items) {
        vq::MMenu* m = vq::MMenu::createWithArray(items);
        // At the zero position the items' coordinates equal those of the touches, so tests can tap
        // at the numbers they gave to item().
        m->setPosition(engine::Vec2::ZERO);
        scene->addChild(m);
        return m;
    }
    // Names of the clicked items in order; a refused touch leaves no entry.
    std::vector<std::string> clicks;
};

}  // namespace

TEST_F(MenuFixture, TapClicksThenLocksForATenthOfASecond) {
    menu({item("a", {200, 200})});
    driver->tap(0, {200, 200});
    EXPECT_EQ(std::vector<std::string>{"a"}, clicks);
    driver->step(3);  // 0.05 s
    driver->tap(0, {200, 200});
    EXPECT_EQ(1u, clicks.size());
    // Counting the stepped frames, the third tap comes 8 / 60 = 0.133 s after the first but 5 / 60
    // = 0.083 s after the refused one. Its success shows that a refused tap doesn't start the lock
    // again.
    driver->step(5);  // past 0.1 s
    driver->tap(0, {200, 200});
    EXPECT_EQ(2u, clicks.size());
}

TEST_F(MenuFixture, OnlyTheFirstFingerAndOneMenuAtATime) {
    menu({item("a", {200, 200})});
    menu({item("b", {600, 200})});
    driver->touchDown(0, {200, 200});
    // lastMenuTag is static and names the menu that holds the finger. While it is set, other menus
    // refuse touches, which is why the second finger on "b" has no effect.
    EXPECT_NE(nullptr, vq::MMenu::lastMenuTag);
    driver->touchDown(1, {600, 200});  // a second finger
    driver->touchUp(1, {600, 200});
    EXPECT_TRUE(clicks.empty());
    driver->touchUp(0, {200, 200});
    EXPECT_EQ(std::vector<std::string>{"a"}, clicks);
    EXPECT_EQ(nullptr, vq::MMenu::lastMenuTag);
}

TEST_F(MenuFixture, AnotherMenuTrackingRefusesTheTouch) {
    vq::MMenu* a = menu({item("a", {200, 200})});
    vq::MMenu* b = menu({item("b", {600, 200})});
    // The claim is set by hand, without a touch on a, so b's refusal can come from this pointer
    // alone.
    vq::MMenu::lastMenuTag = a;  // a tracks the finger
    driver->tap(0, {600, 200});
    EXPECT_TRUE(clicks.empty());
    EXPECT_FALSE(b->isTracking());
    // No touch ends here to clear the claim, and a static pointer would outlive the menu and block
    // later tests.
    vq::MMenu::lastMenuTag = nullptr;
}

TEST_F(MenuFixture, SlideOffAndBack) {
    menu({item("a", {200, 200})});
    driver->touchDown(0, {200, 200});
    driver->touchMove(0, {500, 500});
    driver->touchUp(0, {500, 500});
    EXPECT_TRUE(clicks.empty());
    // This touch follows the first at once and is accepted, so a touch that ends without a click
    // leaves no lock behind.
    driver->touchDown(0, {200, 200});
    driver->touchMove(0, {500, 500});
    // (210, 210) is back inside the item's 150 to 250 square, so it is selected again and the lift
    // counts as a click.
    driver->touchMove(0, {210, 210});
    driver->touchUp(0, {210, 210});
    EXPECT_EQ(std::vector<std::string>{"a"}, clicks);
}

TEST_F(MenuFixture, OverlappingItemsHigherZThenLaterChildWins) {
    vq::MMenu* m = menu({});
    m->addChild(item("low", {200, 200}), 5);
    m->addChild(item("high", {220, 220}), 7);
    m->addChild(item("later", {240, 240}), 5);
    // The point lies in all three squares, which span 150 to 250, 170 to 270 and 190 to 290. The
    // item with z 7 wins, although "later" was added after it.
    driver->tap(0, {230, 230});
    EXPECT_EQ(std::vector<std::string>{"high"}, clicks);

    vq::MMenu* n = menu({});
    n->addChild(item("first", {800, 200}), 1);
    n->addChild(item("second", {820, 220}), 1);
    // Ten frames are 0.167 s, longer than the lock started by the click above, so it can't be what
    // decides the next tap.
    driver->step(10);
    clicks.clear();
    // With equal z the order of adding decides: (810, 210) is inside both squares and the second
    // child gets the click.
    driver->tap(0, {810, 210});
    EXPECT_EQ(std::vector<std::string>{"second"}, clicks);
}

TEST_F(MenuFixture, InvisibleDisabledOrHiddenAncestorNotClaimed) {
    vq::MenuItemSprite* off = item("off", {200, 200});
    off->setEnabled(false);
    menu({off});
    vq::MMenu* hidden = menu({item("hidden", {600, 200})});
    hidden->setVisible(false);
    engine::Node* parent = engine::Node::create();
    scene->addChild(parent);
    vq::MMenu* inner = vq::MMenu::createWithArray({item("inner", {1000, 200})});
    inner->setPosition(engine::Vec2::ZERO);
    parent->addChild(inner);
    // The inner menu's own visible flag stays true; hiding its parent must be enough, so the menu
    // has to look at its ancestors.
    parent->setVisible(false);
    for (engine::Vec2 p : {engine::Vec2(200, 200), engine::Vec2(600, 200), engine::Vec2(1000, 200)}) driver->tap(0, p);
    EXPECT_TRUE(clicks.empty());
}

TEST_F(MenuFixture, ViewRectangleLimitsTouches) {
    vq::MMenu* m = menu({item("a", {200, 200}, 300)});
    // The item covers 50 to 350 on both axes, but the view ends at x = 200. A touch must lie in
    // both: x = 300 fails and x = 150 passes.
    m->setViewRect(engine::Rect(0, 0, 200, 400));
    driver->tap(0, {300, 200});  // on the item but outside the view
    EXPECT_TRUE(clicks.empty());
    driver->tap(0, {150, 200});
    EXPECT_EQ(std::vector<std::string>{"a"}, clicks);
}

TEST_F(MenuFixture, ForwardersSeeTheRawTouches) {
    vq::MMenu* m = menu({item("a", {200, 200})});
    int began = 0, moved = 0, ended = 0;
    m->setTouchBeganCallback([&](engine::Touch*, engine::Event*) {
        ++began;
        // Returning false doesn't refuse the touch: the move and the end are still forwarded
        // afterwards.
        return false;
    });
    // Adds up touches, not calls, so one move of one finger counts as 1.
    m->setTouchesMovedCallback([&](const std::vector<engine::Touch*>& t, engine::Event*) { moved += int(t.size()); });
    m->setTouchEndedCallback([&](engine::Touch*, engine::Event*) { ++ended; });
    driver->touchDown(0, {200, 200});
    driver->touchMove(0, {205, 205});
    driver->touchUp(0, {205, 205});
    EXPECT_EQ(1, began);
    EXPECT_EQ(1, moved);
    EXPECT_EQ(1, ended);
}

TEST_F(MenuFixture, LeavingTheSceneMidTouchReleasesTheFinger) {
    vq::MMenu* a = menu({item("a", {200, 200})});
    menu({item("b", {600, 200})});
    // Keeps the menu alive once the scene lets go of it, because its state is read after the
    // removal.
    engine::RefPtr<vq::MMenu> hold(a);
    driver->touchDown(0, {200, 200});
    ASSERT_EQ(a, vq::MMenu::lastMenuTag);
    a->removeFromParent();
    EXPECT_EQ(nullptr, vq::MMenu::lastMenuTag);
    // Leaving the scene also drops the menu's items and leaves it locked, so this menu isn't ready
    // to be added again as it stands.
    EXPECT_TRUE(a->getChildren().empty());
    EXPECT_FALSE(a->isTouchUnlocked());
    // Ends the finger on the driver's side too; the tap below reuses the same finger number.
    driver->touchCancel(0, {200, 200});
    driver->tap(0, {600, 200});  // other menus work again
    EXPECT_EQ(std::vector<std::string>{"b"}, clicks);
}

TEST_F(MenuFixture, DestroyingAnIdleMenuKeepsAnotherMenusClaim) {
    vq::MMenu* a = menu({item("a", {200, 200})});
    driver->touchDown(0, {200, 200});
    {
        vq::MMenu* idle = vq::MMenu::create();
        idle->retain();
        idle->release();  // destroyed here
        (void)idle;
    }
    // Drops what the pool still holds now instead of at the end of a frame, so destruction has
    // happened before the claim is checked.
    engine::AutoreleasePool::framePool()->drain();
    // A menu being destroyed may clear the claim only when it is its own; otherwise the finger
    // held on "a" would lose its click.
    EXPECT_EQ(a, vq::MMenu::lastMenuTag);
    driver->touchUp(0, {200, 200});
    EXPECT_EQ(std::vector<std::string>{"a"}, clicks);
}

TEST_F(MenuFixture, ToggleSwitchesBeforeItsCallback) {
    engine::Node* n0 = engine::Node::create();
    n0->setContentSize({80, 80});
    engine::Node* n1 = engine::Node::create();
    n1->setContentSize({80, 80});
    // 99 is no valid index for two items, so a callback that never ran can't pass for a result.
    unsigned seen = 99;
    // Declared before the assignment because the callback captures the variable by reference and
    // reads it when it runs, by which time it is set.
    vq::MenuItemToggle* toggle = nullptr;
    toggle = vq::MenuItemToggle::createWithTarget(
        [&](engine::Ref*) { seen = toggle->getSelectedIndex(); }, vq::MenuItemSprite::create(n0, nullptr, nullptr),
        vq::MenuItemSprite::create(n1, nullptr, nullptr), nullptr);
    ASSERT_NE(nullptr, toggle);
    EXPECT_EQ(0u, toggle->getSelectedIndex());
    toggle->activate();
    EXPECT_EQ(1u, seen);
}

TEST_F(MenuFixture, ItemHooksAndCallFunc) {
    std::vector<std::string> order;
    vq::MenuItemSprite* it = item("a", {200, 200});
    it->setPreClickCallback([&] { order.push_back("pre"); });
    it->setSelectCallback([&] { order.push_back("select"); });
    it->setUnselectCallback([&] { order.push_back("unselect"); });
    // Replaces the callback given by item(), so this click is recorded in order and not in clicks.
    it->setCallback([&](engine::Ref* sender) {
        EXPECT_EQ(it, sender);
        order.push_back("click");
    });
    menu({it});
    driver->tap(0, {200, 200});
    EXPECT_EQ((std::vector<std::string>{"select", "unselect", "pre", "click"}), order);

    int runs = 0;
    // Without a function no action is made; callers have to expect null.
    EXPECT_EQ(nullptr, vq::CallFunc::create(nullptr));
    scene->runAction(engine::Sequence::create(engine::DelayTime::create(0.05f), vq::CallFunc::create([&] { ++runs; }),
                                              nullptr));
    // Five frames are 0.083 s, enough for the 0.05 s delay and the call after it, which must run
    // once.
    driver->step(5);
    EXPECT_EQ(1, runs);
}

TEST_F(MenuFixture, SlideMovesAndTheNewerMoveWins) {
    engine::Node* n = engine::Node::create();
    n->setContentSize({50, 50});
    vq::MenuItemSpriteInOut* it = vq::MenuItemSpriteInOut::create(n, nullptr, nullptr);
    menu({it});
    it->setPosition({0, 0});
    it->setMovedInPos({100, 0});
    it->setMovedOutPos({-100, 0});
    it->setMoveDuration(0.5f);
    it->moveIn();
    driver->step(10);
    it->moveOut();  // replaces the move in
    // One running action means the move in was stopped. Had both stayed, they would pull the item
    // towards 100 and -100 at once.
    EXPECT_EQ(1u, it->getNumberOfRunningActions());
    driver->step(40);
    EXPECT_NEAR(-100, it->getPosition().x, 0.01);

    // While moves are disabled, a plain moveIn leaves the item where it is; passing true overrides
    // that.
    it->setMoveEnabled(false);
    it->moveIn();
    driver->step(40);
    EXPECT_NEAR(-100, it->getPosition().x, 0.01);
    it->moveIn(true);
    driver->step(40);
    EXPECT_NEAR(100, it->getPosition().x, 0.01);
    it->moveOutNow(true);
    // One frame is enough here because moveOutNow places the item without a slide.
    driver->step(1);
    EXPECT_NEAR(-100, it->getPosition().x, 0.01);
}

TEST_F(MenuFixture, GameFiveSlidesInAFifthOfASecondWithoutEasing) {
    // The game id is shared state, so it is put back at the end. The checks in between are
    // EXPECTs, which let the test run on to that line after a failure.
    const std::string saved = vq::Shared::getGameId();
    vq::Shared::setGameId("5");
    engine::Node* n = engine::Node::create();
    n->setContentSize({50, 50});
    vq::MenuItemSpriteInOut* it = vq::MenuItemSpriteInOut::create(n, nullptr, nullptr);
    menu({it});
    it->setPosition({0, 0});
    it->setMovedInPos({100, 0});
    // Asks for 3 s on purpose: this game ignores it and takes 0.2 s. After 6 frames x is near 50,
    // and after 13 frames, 0.217 s, it is at 100.
    it->setMoveInDuration(3);
    it->moveIn();
    driver->step(6);  // 0.1 s: half way, linear
    EXPECT_NEAR(50, it->getPosition().x, 2);
    driver->step(7);
    EXPECT_NEAR(100, it->getPosition().x, 0.01);
    vq::Shared::setGameId(saved);
}

TEST_F(MenuFixture, TextItemFollowsItsText) {
    vq::MenuItemText* t = vq::MenuItemText::create(std::string("Hi"), [this](engine::Ref*) { clicks.push_back("t"); },
                                                   30, engine::Color3B(10, 20, 30), "vqfonts/NotoSans-Regular.ttf");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(engine::Color3B(10, 20, 30), t->getNormalLabel()->getColor());
    const float before = t->getContentSize().width;
    // One call has to update the normal, selected and disabled labels and then the item's size, or
    // the touch area would no longer match the text.
    t->setText(std::string("A much longer text"));
    EXPECT_GT(t->getContentSize().width, before);
    EXPECT_FLOAT_EQ(t->getDisabledLabel()->getContentSize().width, t->getContentSize().width);
    EXPECT_EQ("A much longer text", t->getSelectedLabel()->getString());
    t->setFontColor(engine::Color3B(1, 2, 3));
    EXPECT_EQ(engine::Color3B(1, 2, 3), t->getDisabledLabel()->getColor());
    // With an area the labels sit at its centre and the item takes its size.
    vq::MenuItemText* boxed = vq::MenuItemText::create(std::string("Box"), nullptr, engine::Size(200, 80), 30,
                                                       engine::Color3B::WHITE, "vqfonts/NotoSans-Regular.ttf");
    ASSERT_NE(nullptr, boxed);
    EXPECT_FLOAT_EQ(200, boxed->getContentSize().width);
    // Half of the area's width of 200.
    EXPECT_FLOAT_EQ(100, boxed->getNormalLabel()->getPosition().x);
    t->activate();
    EXPECT_EQ(std::vector<std::string>{"t"}, clicks);
}
