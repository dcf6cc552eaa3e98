// The IME dispatcher: one attached delegate at a time with both sides agreeing, text and keys to
// the attached one only, keyboard notifications to all, the recorded keyboard state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/IMEDispatcher.h"

namespace {

using engine::IMEDispatcher;
using engine::IMEKeyboardNotificationInfo;

// Attach, detach and keyboard calls go to a log shared by the probes, so their order across
// delegates can be compared. Text and deletes are kept per probe to show who received them. The
// log is borrowed and must outlive the probe.
class Probe : public engine::IMEDelegate {
  public:
    explicit Probe(std::vector<std::string>* log, std::string name) : _log(log), _name(std::move(name)) {}
    bool canAttachWithIME() override { return allowAttach; }
    bool canDetachWithIME() override { return allowDetach; }
    void didAttachWithIME() override { _log->push_back(_name + " attached"); }
    void didDetachWithIME() override { _log->push_back(_name + " detached"); }
    // The length alone decides how much is taken, so the text needs no terminating zero.
    void insertText(const char* text, size_t len) override { typed.append(text, len); }
    void deleteBackward() override { ++deletes; }
    const std::string& getContentText() override { return typed; }
    void keyboardWillShow(IMEKeyboardNotificationInfo& info) override {
        // The cast drops the fraction, so a height of 300.0f is logged as "300" and not
        // "300.000000".
        _log->push_back(_name + " will show " + std::to_string(static_cast<int>(info.end.size.height)));
    }
    void keyboardDidHide(IMEKeyboardNotificationInfo&) override { _log->push_back(_name + " did hide"); }

    bool allowAttach = true;
    bool allowDetach = true;
    std::string typed;
    int deletes = 0;

  private:
    std::vector<std::string>* _log;
    std::string _name;
};

TEST(IMEDispatch, OneAttachedDelegateAtATime) {
    IMEDispatcher* d = IMEDispatcher::sharedDispatcher();
    std::vector<bool> keyboard;
    d->setKeyboardHandler([&](bool open) { keyboard.push_back(open); });
    std::vector<std::string> log;
    // The dispatcher is shared by the whole process, so the count is compared with this starting
    // value and not with zero.
    size_t before = d->getDelegateCount();
    {
        // a is built, and so registered, before b. The notification order checked below depends on
        // this.
        Probe a(&log, "a"), b(&log, "b");
        EXPECT_EQ(d->getDelegateCount(), before + 2) << "delegates register themselves";
        EXPECT_FALSE(d->isAnyDelegateAttachedWithIME());

        a.allowAttach = false;
        EXPECT_FALSE(a.attachWithIME());
        EXPECT_FALSE(d->isKeyboardOpen());
        a.allowAttach = true;
        EXPECT_TRUE(a.attachWithIME());
        EXPECT_TRUE(a.isAttachedWithIME());
        EXPECT_TRUE(d->isKeyboardOpen());
        EXPECT_EQ(keyboard, std::vector<bool>{true});

        // b takes over only when a lets go.
        a.allowDetach = false;
        // Attaching b first asks a to let go. When a refuses, a stays attached and neither probe
        // logs anything.
        EXPECT_FALSE(b.attachWithIME());
        EXPECT_EQ(d->getAttachedDelegate(), &a);
        a.allowDetach = true;
        EXPECT_TRUE(b.attachWithIME());
        EXPECT_EQ(log, (std::vector<std::string>{"a attached", "a detached", "b attached"}));

        d->dispatchInsertText("hi", 2);
        d->dispatchInsertText("", 0);
        // A null pointer is ignored even with a length of 3, so b still holds just "hi".
        d->dispatchInsertText(nullptr, 3);
        d->dispatchDeleteBackward();
        EXPECT_EQ(b.typed, "hi");
        EXPECT_EQ(a.typed, "");
        EXPECT_EQ(b.deletes, 1);
        EXPECT_EQ(d->getContentText(), "hi");

        EXPECT_FALSE(a.detachWithIME()) << "a is not attached";
        b.allowDetach = false;
        EXPECT_FALSE(b.detachWithIME());
        b.allowDetach = true;
        EXPECT_TRUE(b.detachWithIME());
        EXPECT_FALSE(d->isKeyboardOpen());
        // Only the last report is checked, which leaves open whether the handover from a to b
        // reports anything.
        EXPECT_EQ(keyboard.back(), false);
        d->dispatchInsertText("lost", 4);
        EXPECT_EQ(b.typed, "hi");
        EXPECT_EQ(d->getContentText(), "");

        // Notifications reach every delegate.
        log.clear();
        IMEKeyboardNotificationInfo info;
        info.end = engine::Rect(0, 0, 1366, 300);
        info.duration = 0.25f;
        d->dispatchKeyboardWillShow(info);
        d->dispatchKeyboardDidHide(info);
        EXPECT_EQ(log, (std::vector<std::string>{"a will show 300", "b will show 300", "a did hide", "b did hide"}));

        // a is left attached on purpose, so that its destructor runs at the closing brace while it
        // still holds the keyboard.
        EXPECT_TRUE(a.attachWithIME());
    }
    // The attached delegate died: nothing is attached, the keyboard closed, dispatch is harmless.
    EXPECT_EQ(d->getDelegateCount(), before);
    EXPECT_FALSE(d->isAnyDelegateAttachedWithIME());
    EXPECT_FALSE(d->isKeyboardOpen());
    d->dispatchInsertText("x", 1);
    d->dispatchDeleteBackward();
    // The handler captures the local vector by reference and the dispatcher outlives this test, so
    // it must be removed before returning.
    d->setKeyboardHandler(nullptr);
}

}  // namespace
