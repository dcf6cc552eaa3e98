// Key input: priority order, disabled delegates, Enter as centre key, consumption of every key,
// and delegates that go away (removed, destroyed during a walk, destroyed while registered).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KeyController.h"
#include "engine/ActionManager.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "testing/TestDriver.h"

namespace {

using engine::EventKeyboard;

// Appears as 159 in the expected logs below.
constexpr int kLeft = static_cast<int>(EventKeyboard::KeyCode::KEY_DPAD_LEFT);

// Records every key it is offered as "name:code".
struct Recorder : vq::KeyDelegate {
    // The log is held by reference and shared between recorders, so one list shows the order
    // across all of them. The handles flag is the answer given to the controller: true ends the
    // walk.
    Recorder(std::vector<std::string>& log, std::string name, bool handles = false)
        : log(log), name(std::move(name)), handles(handles) {}
    bool keyPressed(int code) override {
        log.push_back(name + ":" + std::to_string(code));
        // Runs after the key is logged and before handles is read, so the action may remove other
        // delegates but must not destroy this recorder.
        if (onKey) onKey();
        return handles;
    }
    std::vector<std::string>& log;
    std::string name;
    bool handles;
    std::function<void()> onKey;
};

class Keys : public ::testing::Test {
  protected:
    void SetUp() override {
        driver = std::make_unique<engine::testing::TestDriver>();
        driver->runScene(engine::Scene::create());
        driver->step();
        // The controller is shared by the whole process and outlives each test. The recorders are
        // locals that leave its list when destroyed, so the next test starts with no delegates.
        keys = vq::KeyController::shared();
    }
    void TearDown() override { driver.reset(); }

    std::vector<std::string> log;
    std::unique_ptr<engine::testing::TestDriver> driver;
    vq::KeyController* keys = nullptr;
};

// The delegates are added lowest first to show that priority decides, not the order of adding. As
// "high" does not handle the key, "low" gets it too; "top" handles it and nobody after it is
// asked.
TEST_F(Keys, HighestPriorityFirstUntilOneHandles) {
    Recorder low(log, "low"), high(log, "high"), top(log, "top", true);
    keys->addDelegate(&low, 0);
    keys->addDelegate(&high, 1);
    driver->key(kLeft);
    EXPECT_EQ((std::vector<std::string>{"high:159", "low:159"}), log);

    log.clear();
    keys->addDelegate(&top, 5);
    driver->key(kLeft);
    EXPECT_EQ((std::vector<std::string>{"top:159"}), log);
}

// A new entry goes behind those of the same priority, so ties keep the order in which they were
// added.
TEST_F(Keys, EqualPrioritiesInOrderOfAdding) {
    Recorder first(log, "first"), second(log, "second"), third(log, "third");
    keys->addDelegate(&first, 2);
    keys->addDelegate(&second, 2);
    keys->addDelegate(&third, 2);
    driver->key(kLeft);
    EXPECT_EQ((std::vector<std::string>{"first:159", "second:159", "third:159"}), log);
}

TEST_F(Keys, DisabledDelegateSkippedButKeepsItsPlace) {
    Recorder a(log, "a"), b(log, "b");
    keys->addDelegate(&a, 0);
    keys->addDelegate(&b, 1);
    b.setKeyEnabled(false);
    driver->key(kLeft);
    EXPECT_EQ((std::vector<std::string>{"a:159"}), log);
    // Disabling leaves the entry in the list, which is why "b" is again ahead of "a" once enabled,
    // without being added a second time.
    EXPECT_EQ(2u, keys->getDelegates().size());

    log.clear();
    b.setKeyEnabled(true);
    driver->key(kLeft);
    EXPECT_EQ((std::vector<std::string>{"b:159", "a:159"}), log);
}

// Enter is translated to 163 before the delegates are asked, so a delegate has to check for just
// one code. Neither handles it, so both receive the translated one.
TEST_F(Keys, EnterArrivesAsCentreKey) {
    Recorder a(log, "a"), b(log, "b");
    keys->addDelegate(&a, 0);
    keys->addDelegate(&b, 1);
    driver->key(EventKeyboard::KeyCode::KEY_ENTER);
    EXPECT_EQ((std::vector<std::string>{"b:163", "a:163"}), log);
}

// Adding does not look for duplicates: the delegate is called twice per key, and its own priority
// is that of the latest call, 3. A single removal takes out both entries.
TEST_F(Keys, AddedTwiceListedTwiceRemovedTogether) {
    Recorder a(log, "a");
    keys->addDelegate(&a, 0);
    keys->addDelegate(&a, 3);
    EXPECT_EQ(3, a.getKeyPriority());
    driver->key(kLeft);
    EXPECT_EQ(2u, log.size());
    keys->removeDelegate(&a);
    EXPECT_TRUE(keys->getDelegates().empty());
    log.clear();
    driver->key(kLeft);
    EXPECT_TRUE(log.empty());
}

TEST_F(Keys, EveryKeyStopsAtTheController) {
    // A listener behind the controller never hears a key, handled or not, with or without delegates.
    int behind = 0;
    auto* listener = engine::EventListenerKeyboard::create();
    listener->onKeyReleased = [&](EventKeyboard::KeyCode, engine::Event*) { ++behind; };
    driver->runner()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 2);
    // No delegate is registered for this first key, and the second goes to one that does not
    // handle it. The controller consumes both.
    driver->key(kLeft);
    Recorder a(log, "a");
    keys->addDelegate(&a, 0);
    driver->key(kLeft);
    EXPECT_EQ(0, behind);
    EXPECT_EQ(1u, log.size());
    // The listener refers to a local counter, so it is taken out before the test returns, while
    // the driver still exists.
    driver->runner()->getEventDispatcher()->removeEventListener(listener);
}

// A delegate takes itself off the list when destroyed, so its owner need not call removeDelegate
// and no dead pointer is left for the next key.
TEST_F(Keys, DestroyedDelegateLeavesTheList) {
    auto a = std::make_unique<Recorder>(log, "a");
    Recorder b(log, "b");
    keys->addDelegate(a.get(), 1);
    keys->addDelegate(&b, 0);
    a.reset();
    ASSERT_EQ(1u, keys->getDelegates().size());
    driver->key(kLeft);
    EXPECT_EQ((std::vector<std::string>{"b:159"}), log);
}

TEST_F(Keys, DelegatesRemovedOrDestroyedDuringTheWalkAreNotCalled) {
    auto doomed = std::make_unique<Recorder>(log, "doomed");
    Recorder removed(log, "removed"), last(log, "last");
    Recorder first(log, "first");
    // Changes the list while the controller is walking it: the entries with priority 2 and 1
    // vanish while the one with priority 3 is being called. The walk must notice this before each
    // call and still reach "last".
    first.onKey = [&] {
        doomed.reset();
        keys->removeDelegate(&removed);
    };
    keys->addDelegate(&first, 3);
    keys->addDelegate(doomed.get(), 2);
    keys->addDelegate(&removed, 1);
    keys->addDelegate(&last, 0);
    driver->key(kLeft);
    EXPECT_EQ((std::vector<std::string>{"first:159", "last:159"}), log);
}

TEST_F(Keys, ControllerFollowsANewSceneRunner) {
    Recorder a(log, "a");
    keys->addDelegate(&a, 0);
    // Destroys the runner the controller was listening to. The delegate is not added again, so its
    // entry has to survive, and the same controller has to hear keys from the new runner.
    driver.reset();
    driver = std::make_unique<engine::testing::TestDriver>();
    driver->runScene(engine::Scene::create());
    driver->step();
    EXPECT_EQ(keys, vq::KeyController::shared());
    driver->key(kLeft);
    EXPECT_EQ((std::vector<std::string>{"a:159"}), log);
}

// One pulse grows to 1.2 in 0.4 s and shrinks back to 1.0 in the next 0.4 s, 24 frames each way.
// The tolerance of 0.02 absorbs a frame more or less.
TEST_F(Keys, FocusMarkerPulses) {
    engine::Sprite* focus = vq::KeyController::createFocus();
    ASSERT_NE(nullptr, focus);
    EXPECT_FLOAT_EQ(0.25f, focus->getAnchorPoint().x);
    EXPECT_FLOAT_EQ(0.9f, focus->getAnchorPoint().y);
    driver->runningScene()->addChild(focus);
    driver->step(24);  // 0.4 s
    EXPECT_NEAR(1.2f, focus->getScale(), 0.02f);
    driver->step(24);
    EXPECT_NEAR(1.0f, focus->getScale(), 0.02f);
    // An action is still running after a full cycle, so the pulse repeats instead of ending at its
    // starting size.
    EXPECT_EQ(1u, focus->getNumberOfRunningActions());
}

}  // namespace
