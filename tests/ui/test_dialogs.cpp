// Dialog stack, dim layer, key and touch capture, back-key order, the standard dialog's look.

#include <cstdlib>

#include "dialogs_fixture.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/NineSliceSprite.h"
#include "engine/SceneRunner.h"
#include "Label.h"
#include "VisibleRect.h"

using dialogtest::DialogFixture;

namespace {

// A back-key handler whose answer can be set: handles = false lets the press go on to the next
// delegate. Several probes can share one order list, which then records the sequence in which they
// were asked.
struct BackProbe : vq::BackKeyDelegate {
    int calls = 0;
    bool handles = true;
    std::vector<std::string>* order = nullptr;
    std::string name;
    bool backPressed() override {
        ++calls;
        if (order) order->push_back(name);
        return handles;
    }
};

// Claims the keys it gets, so its count shows how many got past whatever stands before it.
struct KeyProbe : vq::KeyDelegate {
    int calls = 0;
    bool keyPressed(int) override {
        ++calls;
        return true;
    }
};

// The dialog keeps the pointer to the counter in its callback, so the counter has to outlive the
// dialog. A failed create is passed on as null.
vq::StandardDialog* smallDialog(int* closes = nullptr) {
    vq::StandardDialog* d = vq::StandardDialogSmall::create(vq::DialogSystem::kCloseCross);
    if (d && closes) d->setCloseCallback([closes] { ++*closes; });
    return d;
}

}  // namespace

TEST_F(DialogFixture, StackPrioritiesDimAndBackOrder) {
    BackProbe screen;
    vq::BackKeyController::shared()->addDelegate(&screen, vq::kBackKeyPriorityScreen);
    int closesA = 0, closesB = 0;
    vq::StandardDialog* a = smallDialog(&closesA);
    vq::StandardDialog* b = smallDialog(&closesB);
    ASSERT_TRUE(a && b);
    a->open();
    b->open();
    auto* manager = vq::DialogManager::getInstance();
    ASSERT_EQ(2u, manager->getStack().size());
    // The priority follows the depth in the stack, 1 for the first dialog and 2 for the second, so
    // the top one is asked first for back and for other keys.
    EXPECT_EQ(1, a->getBackKeyPriority());
    EXPECT_EQ(2, b->getBackKeyPriority());
    EXPECT_EQ(2, b->getKeyPriority());
    EXPECT_EQ(scene, a->getParent());
    EXPECT_EQ(vq::DialogManager::kDialogZOrder, a->getLocalZOrder());
    ASSERT_NE(nullptr, manager->getDimLayer());
    // Two dialogs share one dim layer. It is a child of the top one, so the lower dialog is dimmed
    // along with the screen.
    EXPECT_EQ(b, manager->getDimLayer()->getParent());
    EXPECT_EQ(77, manager->getDimLayer()->getOpacity());
    EXPECT_EQ(vq::DialogManager::kDimZOrder, manager->getDimLayer()->getLocalZOrder());

    back();
    EXPECT_EQ(1, closesB);
    EXPECT_EQ(0, closesA);
    EXPECT_EQ(nullptr, b->getParent());
    ASSERT_EQ(1u, manager->getStack().size());
    EXPECT_EQ(a, manager->getDimLayer()->getParent());  // the dim layer moved under the new top

    back();
    EXPECT_EQ(1, closesA);
    EXPECT_TRUE(manager->getStack().empty());
    EXPECT_EQ(nullptr, manager->getDimLayer());
    // The screen was registered from the start, yet both presses were used up by the dialogs.
    EXPECT_EQ(0, screen.calls);

    back();  // no dialog left: the screen gets it
    EXPECT_EQ(1, screen.calls);
    vq::BackKeyController::shared()->removeDelegate(&screen);
}

TEST_F(DialogFixture, DimLayerCoversTheScreenWhereverTheDialogLies) {
    vq::StandardDialog* d = smallDialog();
    d->setPosition(engine::Vec2(400, 300));
    d->open();
    engine::LayerColor* dim = vq::DialogManager::getInstance()->getDimLayer();
    ASSERT_NE(nullptr, dim);
    // The dim layer is positioned in its dialog's coordinates, so it has to undo the dialog's
    // offset: with the dialog's lower left corner at (100, 50) it would lie at (-100, -50).
    // Converted to the screen, that must give (0, 0).
    const engine::Vec2 world = d->convertToWorldSpace(dim->getPosition());
    EXPECT_NEAR(0, world.x, 0.01);
    EXPECT_NEAR(0, world.y, 0.01);
    const engine::Size win = driver->runner()->getWinSize();
    EXPECT_FLOAT_EQ(win.width, dim->getContentSize().width);
    EXPECT_FLOAT_EQ(win.height, dim->getContentSize().height);
}

TEST_F(DialogFixture, SceneChangeStartsANewStack) {
    vq::StandardDialog* a = smallDialog();
    vq::StandardDialog* b = smallDialog();
    a->open();
    b->open();
    EXPECT_EQ(2, b->getBackKeyPriority());
    // The first two dialogs go away with the old scene, so their pointers are not used from here
    // on.
    newScene();
    auto* manager = vq::DialogManager::getInstance();
    EXPECT_TRUE(manager->getStack().empty());
    vq::StandardDialog* c = smallDialog();
    c->open();
    // The numbering starts again at 1. A stack carried over from the old scene would give 3.
    EXPECT_EQ(1, c->getBackKeyPriority());
    ASSERT_EQ(1u, manager->getStack().size());
    EXPECT_EQ(c, manager->getDimLayer()->getParent());
}

TEST_F(DialogFixture, CloseAllRunsNoCloseCallback) {
    int closes = 0;
    vq::StandardDialog* a = smallDialog(&closes);
    vq::StandardDialog* b = smallDialog(&closes);
    a->open();
    b->open();
    // Unlike a back press, which runs the close callback, this removes the dialogs silently. Code
    // that relies on the callback is not told.
    vq::DialogManager::getInstance()->closeAllDialogs();
    EXPECT_EQ(0, closes);
    EXPECT_EQ(nullptr, a->getParent());
    EXPECT_EQ(nullptr, b->getParent());
    EXPECT_EQ(nullptr, vq::DialogManager::getInstance()->getDimLayer());
}

TEST_F(DialogFixture, ClosingADialogNotOnTheStackOnlyRemovesIt) {
    vq::StandardDialog* open = smallDialog();
    open->open();
    vq::StandardDialog* loose = smallDialog();
    // Added straight to the scene without open(), so the manager does not know it. Closing it must
    // leave the stack and the dim layer with the dialog that was really opened.
    scene->addChild(loose);
    vq::DialogManager::getInstance()->closeDialog(loose);
    EXPECT_EQ(nullptr, loose->getParent());
    ASSERT_EQ(1u, vq::DialogManager::getInstance()->getStack().size());
    EXPECT_EQ(open, vq::DialogManager::getInstance()->getDimLayer()->getParent());
}

TEST_F(DialogFixture, OpenDialogConsumesKeysAndTouches) {
    KeyProbe screenKeys;
    vq::KeyController::shared()->addDelegate(&screenKeys, 0);
    int screenTouches = 0;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](engine::Touch*, engine::Event*) {
        ++screenTouches;
        return true;
    };
    // The listener stands behind the dialog's own touch capture, so a touch the dialog swallows
    // does not get here.
    driver->runner()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 10);

    // A baseline without a dialog: both probes hear their event once. The unchanged counts later
    // then prove capture and not a probe that was never connected.
    driver->key(engine::EventKeyboard::KeyCode::KEY_ENTER);
    driver->tap(0, engine::Vec2(5, 5));
    EXPECT_EQ(1, screenKeys.calls);
    EXPECT_EQ(1, screenTouches);

    vq::StandardDialog* d = smallDialog();
    d->open();
    driver->key(engine::EventKeyboard::KeyCode::KEY_ENTER);
    driver->tap(0, engine::Vec2(5, 5));  // outside the dialog's rectangle: still swallowed
    EXPECT_EQ(1, screenKeys.calls);
    EXPECT_EQ(1, screenTouches);
    EXPECT_NE(nullptr, d->getParent());  // a touch outside does not close it

    d->close();
    driver->key(engine::EventKeyboard::KeyCode::KEY_ENTER);
    EXPECT_EQ(2, screenKeys.calls);
    // The listener holds a reference to a local counter, so it has to go before the test returns.
    driver->runner()->getEventDispatcher()->removeEventListener(listener);
    vq::KeyController::shared()->removeDelegate(&screenKeys);
}

// The intro swallows the back key at 999; a gate or alert opened over it must still get it.
TEST_F(DialogFixture, DialogOverTheIntroStillGetsTheBackKey) {
    BackProbe intro;
    vq::BackKeyController::shared()->addDelegate(&intro, vq::kBackKeyPriorityIntro);
    BackProbe contextMenu;
    contextMenu.handles = false;  // closed: declines
    vq::BackKeyController::shared()->addDelegate(&contextMenu, vq::kBackKeyPriorityContextMenu);
    int closes = 0;
    vq::StandardDialog* d = smallDialog(&closes);
    d->open();
    // The depth in the stack alone would give 1, below the intro's 999, and the intro would take
    // the key. The dialog is raised to one above it: 999 + 1 = 1000.
    EXPECT_EQ(1000, d->getBackKeyPriority());
    back();
    EXPECT_EQ(1, closes);
    EXPECT_EQ(0, intro.calls);
    // The context menu ranks above even the raised dialog. It was asked first and declined, and
    // the press went on to the dialog.
    EXPECT_EQ(1, contextMenu.calls);
    // With the dialog gone, the second press falls through to the intro.
    back();
    EXPECT_EQ(1, intro.calls);
    vq::BackKeyController::shared()->removeDelegate(&intro);
    vq::BackKeyController::shared()->removeDelegate(&contextMenu);
}

TEST_F(DialogFixture, BackKeyOrderAndPassThrough) {
    std::vector<std::string> order;
    BackProbe first, second, low;
    first.name = "first";
    second.name = "second";
    low.name = "low";
    for (BackProbe* p : {&first, &second, &low}) p->order = &order;
    first.handles = second.handles = false;
    // This local name hides the fixture's back(), hence this->back() below.
    auto* back = vq::BackKeyController::shared();
    // Added first but asked last: priority decides before the order of adding, and negative values
    // are allowed. The two at 5 are asked in the order in which they were added.
    back->addDelegate(&low, -500);
    back->addDelegate(&first, 5);
    back->addDelegate(&second, 5);
    this->back();
    EXPECT_EQ((std::vector<std::string>{"first", "second", "low"}), order);

    order.clear();
    // A disabled delegate stays registered but is passed over.
    first.setBackKeyEnabled(false);
    this->back();
    EXPECT_EQ((std::vector<std::string>{"second", "low"}), order);

    // Other keys pass to the key controller untouched.
    KeyProbe keys;
    vq::KeyController::shared()->addDelegate(&keys, 0);
    order.clear();
    driver->key(engine::EventKeyboard::KeyCode::KEY_ENTER);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(1, keys.calls);
    // The back key never reaches the key delegates, handled or not.
    back->removeDelegate(&low);
    back->removeDelegate(&first);
    back->removeDelegate(&second);
    // Nobody in this test is left to claim the press, and it still must not turn into an ordinary
    // key.
    this->back();
    EXPECT_EQ(1, keys.calls);
    vq::KeyController::shared()->removeDelegate(&keys);
}

TEST_F(DialogFixture, DestroyedDelegateLeavesTheList) {
    auto* back = vq::BackKeyController::shared();
    // The controller is shared and may hold other delegates, so sizes are compared, not absolute
    // numbers.
    const size_t before = back->getDelegates().size();
    {
        // The probe is destroyed at the end of the block without removeDelegate: its destructor
        // has to take it off the list, or the next press would call a dead object.
        BackProbe p;
        back->addDelegate(&p, 3);
        EXPECT_EQ(before + 1, back->getDelegates().size());
    }
    EXPECT_EQ(before, back->getDelegates().size());
    this->back();  // nothing dangling is called
}

TEST_F(DialogFixture, WideDialogsGetTheFlatLookNarrowOnesTheNineSlice) {
    if (!pictures()) GTEST_SKIP() << "the narrow look is a picture: no GL context";
    vq::StandardDialog* large = vq::StandardDialogLarge::create(vq::DialogSystem::kCloseCross);
    vq::StandardDialog* small = vq::StandardDialogSmall::create(vq::DialogSystem::kCloseCross);
    ASSERT_TRUE(large && small);
    // The type of the header node tells the look: a plain coloured rectangle for the wide dialog,
    // a stretched picture for the narrow one.
    EXPECT_NE(nullptr, dynamic_cast<vq::DialogTools::ColoredRect*>(large->getHeader()));
    EXPECT_NE(nullptr, dynamic_cast<engine::NineSliceSprite*>(small->getHeader()));
    const float h = vq::StandardDialog::defaultHeaderHeight();
    // Header and body share the height without gap or overlap. With a height of 400 and a header
    // of 100, the body would be 300 high and the header would start at y = 300.
    EXPECT_FLOAT_EQ(small->getContentSize().height - h, small->getBody()->getContentSize().height);
    EXPECT_FLOAT_EQ(small->getContentSize().height - h, small->getHeader()->getPosition().y);
    const engine::Vec2 centre = VisibleRect::center();
    EXPECT_FLOAT_EQ(centre.x, large->getPosition().x);
    EXPECT_FLOAT_EQ(centre.y, large->getPosition().y);
}

TEST_F(DialogFixture, CloseButtonPlacesAndRunsItsCallbackThenCloses) {
    struct Case {
        int type;
        bool rtl;
        bool right;  // near the right edge
    };
    // Type 0 has its button on the right and type 1 on the left; right-to-left swaps the sides.
    for (const Case& c : {Case{0, false, true}, Case{0, true, false}, Case{1, false, false}, Case{1, true, true}}) {
        // Set before create(), since the button is placed while the dialog is built. The flag is
        // global, so it is put back after the loop for later tests.
        vq::Shared::rtlActive = c.rtl;
        vq::StandardDialog* d = vq::StandardDialogSmall::create(c.type);
        ASSERT_NE(nullptr, d);
        ASSERT_NE(nullptr, d->getCloseButton()) << c.type;
        const float x = d->getCloseButton()->getPosition().x;
        EXPECT_EQ(c.right, x > d->getContentSize().width / 2) << c.type << " rtl " << c.rtl;
        // Mirrored by a negative scale for type 1 in right-to-left and in no other case of the
        // table; the comparison checks both directions.
        EXPECT_EQ(c.type == 1 && c.rtl, d->getCloseButton()->getScaleX() < 0);
    }
    vq::Shared::rtlActive = false;
    // Any other type: no visible close button.
    vq::StandardDialog* none = vq::StandardDialogSmall::create(vq::DialogSystem::kNoCloseButton);
    ASSERT_NE(nullptr, none);
    // Two results are accepted: no button at all, or one at x = 0 with an empty label.
    if (none->getCloseButton()) {
        EXPECT_FLOAT_EQ(0, none->getCloseButton()->getPosition().x);
        EXPECT_TRUE(none->getCloseButton()->getNormalLabel()->getString().empty());
    }

    std::vector<std::string> order;
    vq::StandardDialog* d = vq::StandardDialogSmall::create(0);
    d->setCloseButtonCallback([&] { order.push_back("button"); });
    d->setCloseCallback([&] { order.push_back("close"); });
    d->open();
    // Triggers the button directly, without a touch. The button's own callback has to run while
    // the dialog is still open, then the close callback.
    d->getCloseButton()->activate();
    EXPECT_EQ((std::vector<std::string>{"button", "close"}), order);
    EXPECT_EQ(nullptr, d->getParent());
}

// Points come column by column: point k belongs to column k / rows and row k % rows. The random
// offset must stay within the jitter around the centre of the cell.
TEST(DialogTools, JitteredGridCoversTheAreaColumnByColumn) {
    struct Case {
        engine::Size size, cell;
        int jitter;
        size_t columns, rows;
    };
    // Cells are counted by rounding up, so a started cell is a full one: a width of 101 with cells
    // of 50 gives 3 columns, a height of 49 gives 1 row. A width of 0 gives no columns and an
    // empty grid.
    const Case cases[] = {
        {{100, 100}, {50, 50}, 20, 2, 2},
        {{101, 49}, {50, 50}, 20, 3, 1},
        {{0, 100}, {50, 50}, 20, 0, 0},
        {{60, 60}, {60, 60}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // A fixed seed makes the offsets the same on every run.
        srand48(7);
        const auto grid = vq::DialogTools::RandomGridGenerator::createGrid(c.size, c.cell, c.jitter);
        ASSERT_EQ(c.columns * c.rows, grid.size());
        for (size_t k = 0; k < grid.size(); ++k) {
            // With 0 rows the grid is empty and the loop does not start, so there is no division
            // by zero here.
            const size_t i = k / c.rows, j = k % c.rows;
            const float cx = i * c.cell.width + c.cell.width / 2, cy = j * c.cell.height + c.cell.height / 2;
            // The jitter is halved as an integer and the upper end is excluded: 20 gives offsets
            // from -10 up to but not including 10, while 1 gives 0 up to but not including 1,
            // because 1 / 2 is 0.
            EXPECT_GE(grid[k].x, cx - c.jitter / 2);
            EXPECT_LT(grid[k].x, cx + c.jitter - c.jitter / 2);
            EXPECT_GE(grid[k].y, cy - c.jitter / 2);
            EXPECT_LT(grid[k].y, cy + c.jitter - c.jitter / 2);
        }
    }
    // A cell size of 0 must give an empty grid, not a division by zero.
    EXPECT_TRUE(vq::DialogTools::RandomGridGenerator::createGrid({100, 100}, {0, 0}, 20).empty());
}

TEST(DialogTools, SystemFontLanguages) {
    for (const char* l : {"zh", "ru", "ja", "ar", "th", "vi", "he", "hi", "uk", "ko"})
        EXPECT_TRUE(vq::StandardDialog::useSystemFont(l)) << l;
    // A code with a region, such as es_MX, and an empty code both keep the dialogs' own font.
    for (const char* l : {"en", "de", "es_MX", ""}) EXPECT_FALSE(vq::StandardDialog::useSystemFont(l)) << l;
}
