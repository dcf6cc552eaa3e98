// The alert: button layout, answers by click, remote keys and back key, keep-open, the gate in
// front of it.

#include "dialogs_fixture.h"
#include "engine/Label.h"
#include "engine/NineSliceSprite.h"
#include "AlertDialog2.h"
#include "Button9png.h"
#include "Label.h"
#include "ParentalLock.h"
#include "VisibleRect.h"
#include "platform/NativeManager.h"

using dialogtest::DialogFixture;

namespace {

// Runs alerts in a live scene and checks their layout, their answers and how long they stay alive.
// Each alert from make() reports into the shared answers vector, so a test compares the whole
// sequence of results and not just the last one. Input comes either from activate() on a button or
// through the driver as keys and taps. Whether an alert has gone is read from its parent or from
// the stack of the dialog manager, which lives on between alerts.
class AlertFixture : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // looked for here before going on.
        if (HasFatalFailure() || IsSkipped()) return;
        if (!pictures()) GTEST_SKIP() << "the alert's buttons are pictures: no GL context";
    }
    // The callback captures the fixture, so an alert must not answer once the fixture is gone. A
    // null alert is recorded as a failure but still returned to the caller.
    vq::AlertDialog2* make() {
        vq::AlertDialog2* a = vq::AlertDialog2::create(
            nullptr, [this](bool r) { answers.push_back(r); }, vq::Translator::Result("TITLE"),
            vq::Translator::Result("TEXT"));
        EXPECT_NE(nullptr, a);
        return a;
    }
    void enter() { driver->key(engine::EventKeyboard::KeyCode::KEY_ENTER); }
    void dpad(int code) { driver->key(code); }
    std::vector<bool> answers;
};

// The position marks the anchor point, so the anchor's share of the width is taken off: at x 200
// with anchor 0.5 and width 100 the edges are 150 and 250. Scale is not counted.
float leftEdge(engine::Node* n) { return n->getPosition().x - n->getAnchorPoint().x * n->getContentSize().width; }
float rightEdge(engine::Node* n) { return leftEdge(n) + n->getContentSize().width; }

}  // namespace

TEST_F(AlertFixture, CreatedHiddenAtTheCentreWithItsTag) {
    vq::AlertDialog2* a = make();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(34, a->getTag());
    EXPECT_FALSE(a->getKeepOpen());
    // The four buttons exist from creation and are merely hidden, so other tests can take one by
    // its getter without showing it first.
    for (vq::Button9png* b : {a->getPositiveButton(), a->getNegativeButton(), a->getOKButton(), a->getContinueButton()}) {
        ASSERT_NE(nullptr, b);
        EXPECT_FALSE(b->isVisible());
    }
    EXPECT_FLOAT_EQ(VisibleRect::center().x, a->getPosition().x);
    ASSERT_NE(nullptr, a->getMessageLabel());
    EXPECT_EQ("TEXT", a->getMessageLabel()->getString());
}

TEST_F(AlertFixture, YesAndNoSpreadApartOkStaysCentred) {
    const float d = vq::NativeManager::shared()->isPhone() ? 80 : 50;
    for (bool rtl : {false, true}) {
        // Set before make(), so the same direction holds while the alert is built and while it is
        // shown.
        vq::Shared::rtlActive = rtl;
        vq::AlertDialog2* a = make();
        a->showPositiveButton();
        a->showNegativeButton();
        a->show();
        // The middle in the body's own coordinates. With a body 600 wide and d = 80, yes ends at
        // 220 and no begins at 380; right to left, the two change places.
        const float mid = a->getBody()->getContentSize().width / 2;
        vq::Button9png* yes = a->getPositiveButton();
        vq::Button9png* no = a->getNegativeButton();
        if (!rtl) {
            EXPECT_NEAR(mid - d, rightEdge(yes), 0.01);
            EXPECT_NEAR(mid + d, leftEdge(no), 0.01);
        } else {
            EXPECT_NEAR(mid + d, leftEdge(yes), 0.01);
            EXPECT_NEAR(mid - d, rightEdge(no), 0.01);
        }
        a->close();
    }
    // The flag is static and would turn the layout of the OK case and of later tests.
    vq::Shared::rtlActive = false;
    vq::AlertDialog2* ok = make();
    ok->showOKButton();
    ok->show();
    const float mid = ok->getBody()->getContentSize().width / 2;
    EXPECT_NEAR(mid, (leftEdge(ok->getOKButton()) + rightEdge(ok->getOKButton())) / 2, 0.01);
}

TEST_F(AlertFixture, ClicksAnswerOnceAndClose) {
    struct Case {
        const char* button;
        bool expected;
    };
    for (const Case& c : {Case{"yes", true}, Case{"no", false}, Case{"ok", true}, Case{"continue", true}}) {
        answers.clear();
        vq::AlertDialog2* a = make();
        // -1 marks a second callback that was not called; the false answer must leave it so, while
        // a true answer passes 0.
        int second = -1;
        a->setSecondCallback([&](int v) { second = v; });
        a->showPositiveButton();
        a->showNegativeButton();
        a->show();
        vq::Button9png* b = std::string(c.button) == "yes"  ? a->getPositiveButton()
                            : std::string(c.button) == "no" ? a->getNegativeButton()
                            : std::string(c.button) == "ok" ? a->getOKButton()
                                                            : a->getContinueButton();
        // Answering takes the alert out of the scene, and this reference keeps it and its button
        // readable for the checks and for the second click.
        engine::RefPtr<vq::AlertDialog2> hold(a);
        b->activate();
        EXPECT_EQ(std::vector<bool>{c.expected}, answers) << c.button;
        EXPECT_EQ(c.expected ? 0 : -1, second) << c.button;
        EXPECT_EQ(nullptr, a->getParent()) << c.button;
        // A click after the alert left the scene does nothing.
        b->activate();
        EXPECT_EQ(1u, answers.size()) << c.button;
    }
}

TEST_F(AlertFixture, EnterAnswersOnceLikeAClick) {
    vq::AlertDialog2* a = make();
    a->showPositiveButton();
    a->showNegativeButton();
    a->show();
    enter();
    // This key arrives after the alert has closed and must not add a second answer.
    enter();
    EXPECT_EQ(std::vector<bool>{true}, answers);
    EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty());
}

TEST_F(AlertFixture, RemoteArrowsSwapTheActiveButton) {
    vq::AlertDialog2* a = make();
    a->showPositiveButton();
    a->showNegativeButton();
    a->show();
    EXPECT_TRUE(a->isPositiveActive());
    dpad(160);
    EXPECT_FALSE(a->isPositiveActive());
    // The active button wears the teal and the other one the grey, so the colours have to move
    // together with the active flag.
    EXPECT_EQ(engine::Color3B(0, 167, 181), a->getNegativeButton()->getNormalImage()->getColor());
    EXPECT_EQ(engine::Color3B(153, 153, 153), a->getPositiveButton()->getNormalImage()->getColor());
    dpad(159);
    EXPECT_TRUE(a->isPositiveActive());
    // The same key that went back to yes now goes on to no: it swaps the two buttons and does not
    // stand for one side.
    dpad(159);
    enter();  // no is active: false and closed
    EXPECT_EQ(std::vector<bool>{false}, answers);
    EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty());
}

TEST_F(AlertFixture, BackKeyAnswersFalseAndCloses) {
    vq::AlertDialog2* a = make();
    a->showOKButton();
    a->show();
    // The back key counts as a refusal even though OK, which would answer true, is the one button
    // shown.
    back();
    EXPECT_EQ(std::vector<bool>{false}, answers);
    EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty());
}

TEST_F(AlertFixture, KeepOpenAnswersWithoutClosing) {
    vq::AlertDialog2* a = make();
    a->setKeepOpen(true);
    a->showPositiveButton();
    a->show();
    a->getPositiveButton()->activate();
    back();
    // Both answers arrive, in order, because the alert is still there for the back key. The outer
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<bool>{true, false}), answers);
    EXPECT_EQ(scene, a->getParent());
}

TEST_F(AlertFixture, CloseCrossReportsNoResult) {
    vq::AlertDialog2* a = make();
    a->show();
    // Unlike the back key, the cross closes without calling the callback at all.
    a->getCloseButton()->activate();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(nullptr, a->getParent());
}

TEST_F(AlertFixture, GateInFront) {
    // Passed: the alert opens once the gate closes.
    {
        vq::AlertDialog2* a = make();
        a->showOKButton();
        // With true, the gate alone goes on the stack; the alert is held back until the gate has
        // been passed.
        a->show(true);
        auto stack = vq::DialogManager::getInstance()->getStack();
        ASSERT_EQ(1u, stack.size());
        auto* gate = dynamic_cast<vq::ParentalLock*>(stack[0]);
        ASSERT_NE(nullptr, gate);
        EXPECT_EQ(vq::ParentalLock::SectionLogin, gate->getSection());
        // Called directly, this passes the gate without waiting for its timer.
        gate->timerFinished(1);
        // The local stack is a copy, so it must be fetched again to see the change.
        stack = vq::DialogManager::getInstance()->getStack();
        ASSERT_EQ(1u, stack.size());
        EXPECT_EQ(a, stack[0]);
        driver->step();  // the extra reference goes at the end of the frame; the scene holds it
        EXPECT_EQ(scene, a->getParent());
        a->close();
    }
    // Failed: never shown, nothing reported.
    {
        vq::AlertDialog2* a = make();
        a->show(true);
        auto* gate = dynamic_cast<vq::ParentalLock*>(vq::DialogManager::getInstance()->getTopDialog());
        ASSERT_NE(nullptr, gate);
        // The back key fails the gate, and the waiting alert is dropped together with it.
        back();
        EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty());
        EXPECT_TRUE(answers.empty());
    }
}

TEST_F(AlertFixture, VietnameseButtonTextsAreSmaller) {
    // The font size is settled while the alert is built, so the language has to be set before
    // make().
    vq::Shared::langString = "vi";
    vq::AlertDialog2* a = make();
    auto* label = a->getPositiveButton()->getLabel();
    ASSERT_NE(nullptr, label);
    EXPECT_FLOAT_EQ(25, label->getTTFConfig().fontSize);
    vq::Shared::langString = "en";
    vq::AlertDialog2* b = make();
    EXPECT_FLOAT_EQ(vq::NativeManager::shared()->isPhone() ? 50 : 33,
                    b->getPositiveButton()->getLabel()->getTTFConfig().fontSize);
}

TEST_F(AlertFixture, SetOkTextResizesTheButton) {
    vq::AlertDialog2* a = make();
    const float before = a->getOKButton()->getContentSize().width;
    // The button is still hidden here, yet its width follows the new text.
    a->setOKText(vq::Translator::Result("A MUCH LONGER OK TEXT"));
    EXPECT_GT(a->getOKButton()->getContentSize().width, before);
    EXPECT_EQ("A MUCH LONGER OK TEXT", a->getOKButton()->getLabel()->getString());
}

TEST_F(AlertFixture, RealTapOnYesReachesTheButtonThroughTheDialog) {
    vq::AlertDialog2* a = make();
    a->showPositiveButton();
    a->showNegativeButton();
    a->show();
    vq::Button9png* yes = a->getPositiveButton();
    const engine::Size s = yes->getContentSize();
    // The point is given in the button's own space, (100, 40) for a button of 200 x 80. The tap
    // then has to find its way through the dialog's touch handling, which activate() skips.
    const engine::Vec2 at = yes->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
    driver->tap(0, at);
    EXPECT_EQ(std::vector<bool>{true}, answers);
    EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty());
}

TEST_F(AlertFixture, GateGoneWithItsSceneDropsTheAlert) {
    vq::AlertDialog2* a = make();
    engine::RefPtr<vq::AlertDialog2> watch(a);
    a->show(true);
    // Drops the reference left over from creation, so that the counts below are exact.
    engine::AutoreleasePool::framePool()->drain();
    EXPECT_EQ(2u, a->getReferenceCount());  // ours and the one held for the gate
    newScene();
    // One more frame lets go of references whose release was put off to the end of a frame.
    driver->step();
    EXPECT_EQ(1u, a->getReferenceCount());  // only ours is left
    EXPECT_TRUE(answers.empty());
}
