/*
 * Tests text entry end to end: focusing a field attaches it to the input dispatcher, typed bytes
 * reach whichever field is attached, and losing focus detaches it again. The host's keyboard
 * height arrives through NativeManager and makes the scene slide so that the field stays in view.
 * Focus, keyboard height and the attached field are global, so the fixture clears the first two
 * before each test and a field must be focused before type or backspace has any effect on it. The
 * last test covers a separate handler that moves the camera for a plain node.
 */
#include <clocale>
#include <string>

#include "core/platform/NativeManager.h"
#include "engine/Camera.h"
#include "engine/IMEDispatcher.h"
#include "toolkit_fixture.h"
#include "ui/TextField.h"

namespace {

class TextFieldTest : public toolkittest::ToolkitFixture {
  protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // The manager is shared between tests, and a height left by an earlier one would count as
        // an open keyboard.
        vq::NativeManager::shared()->reciveKeyboardHeight(0);
        vq::TextField::currentFocused = nullptr;
    }
    void TearDown() override {
        // Reported while the scene and its fields still exist, so before the base class tears them
        // down.
        vq::NativeManager::shared()->reciveKeyboardHeight(0);
        ToolkitFixture::TearDown();
    }

    vq::TextField* addField(const engine::Vec2& pos, const std::string& text = "") {
        vq::TextField* f = vq::TextField::create(text, font(), 30);
        EXPECT_NE(nullptr, f);
        f->setSize(engine::Size(400, 50));
        f->setPosition(pos);
        scene->addChild(f);
        return f;
    }
    // Goes through the dispatcher as real input does, and not straight to a field.
    void type(const std::string& text) {
        engine::IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.c_str(), text.size());
    }
    void backspace() { engine::IMEDispatcher::sharedDispatcher()->dispatchDeleteBackward(); }
};

TEST_F(TextFieldTest, CreationFailsForUnreadableFont) {
    EXPECT_EQ(nullptr, vq::TextField::create("x", "vqfonts/missing.ttf", 30));
    vq::TextField* f = vq::TextField::create("hi", font(), 30);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ("hi", f->getText());
    EXPECT_FALSE(f->getCursor()->isVisible());
    EXPECT_EQ(0, f->getKeyboardType());
}

TEST_F(TextFieldTest, PastedLineFeedInsertsFirstPartThenUnfocuses) {
    vq::TextField* f = addField({600, 400});
    int changes = 0;
    f->setTextChangedCallback([&](vq::TextField*) { ++changes; });
    f->focus();
    EXPECT_TRUE(f->isAttachedWithIME());
    type("abc\ndef");
    // The text after the line feed is dropped, and the part before it counts as one change.
    EXPECT_EQ("abc", f->getText());
    EXPECT_EQ(1, changes);
    EXPECT_FALSE(f->isFocused());
    EXPECT_FALSE(f->isAttachedWithIME());
    EXPECT_EQ(nullptr, vq::TextField::currentFocused);
}

TEST_F(TextFieldTest, LineFeedAloneUnfocusesWithoutChange) {
    vq::TextField* f = addField({600, 400}, "xy");
    int changes = 0;
    f->setTextChangedCallback([&](vq::TextField*) { ++changes; });
    f->focus();
    type("\n");
    EXPECT_EQ("xy", f->getText());
    EXPECT_EQ(0, changes);
    EXPECT_FALSE(f->isFocused());
}

TEST_F(TextFieldTest, MaximumLengthCountsBytes) {
    vq::TextField* f = addField({600, 400});
    f->setMaxLength(5);
    f->focus();
    for (const char* letter : {"a", "\xC3\xA9", "c", "d", "e"}) type(letter);
    // The accented letter takes two bytes, so a, it, c and d make 1 + 2 + 1 + 1 = 5 and the "e"
    // would be the sixth. The character count is 4 all the same.
    EXPECT_EQ("a\xC3\xA9" "cd", f->getText());
    EXPECT_EQ(4, f->getCharacterCount());
}

TEST_F(TextFieldTest, WidthLimitTrimsUnlessScrolling) {
    vq::TextField* f = addField({600, 400});
    f->setSize(engine::Size(60, 50));
    f->focus();
    type("WWWWWWWWWW");
    // Ten wide letters at size 30 cannot fit in 60, so the end is cut until the text does, but not
    // down to nothing.
    EXPECT_LT(f->getText().size(), 10u);
    EXPECT_FALSE(f->getText().empty());
    EXPECT_LE(f->getContentSize().width, 60);
}

TEST_F(TextFieldTest, DeleteBackwardRemovesWholeCharacterAndLowersCount) {
    vq::TextField* f = addField({600, 400});
    f->focus();
    type("a\xC3\xA9");
    EXPECT_EQ(2, f->getCharacterCount());
    // One call removes both bytes of the accented letter; taking one would leave broken UTF-8.
    backspace();
    EXPECT_EQ("a", f->getText());
    EXPECT_EQ(1, f->getCharacterCount());
    backspace();
    EXPECT_EQ("", f->getText());
    EXPECT_EQ(0, f->getCharacterCount());
    backspace();  // empty: nothing happens
    EXPECT_EQ(0, f->getCharacterCount());
}

TEST_F(TextFieldTest, UpperCaseKeepsUtf8Whole) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the next setlocale call may overwrite the string that the pointer
    // refers to.
    std::string saved = old ? old : "C";
    const bool utf8 = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    vq::TextField* f = addField({600, 400});
    f->setUppercase(true);
    f->focus();
    type("a\xC3\xA9z");
    if (utf8) {
        EXPECT_EQ("A\xC3\x89Z", f->getText());
    } else {
        // Without a UTF-8 locale the accented letter may have no upper case form, so only the
        // ASCII letter is checked.
        EXPECT_EQ('A', f->getText()[0]);
    }
    EXPECT_EQ(3, f->getCharacterCount());
    // The locale belongs to the whole process. The checks above are EXPECTs, so a failed one does
    // not skip this line.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(TextFieldTest, FocusingSecondFieldUnfocusesFirstAndRestoresPlaceholder) {
    vq::TextField* a = addField({600, 400});
    vq::TextField* b = addField({600, 200});
    a->setPlaceHolder("Name");
    // The qualified call reads what the label draws, here the placeholder.
    EXPECT_EQ("Name", a->engine::Label::getString());
    a->focus();
    EXPECT_EQ("", a->engine::Label::getString());
    EXPECT_EQ(a, vq::TextField::currentFocused);
    // Focusing `b` is enough: it takes over currentFocused and unfocuses `a`, whose placeholder
    // returns because it is still empty.
    b->focus();
    EXPECT_FALSE(a->isFocused());
    EXPECT_TRUE(b->isFocused());
    EXPECT_EQ(b, vq::TextField::currentFocused);
    EXPECT_EQ("Name", a->engine::Label::getString());
    EXPECT_TRUE(b->isAttachedWithIME());
}

TEST_F(TextFieldTest, TapInsideFocusesTapOutsideClosesAndSlidesBack) {
    vq::TextField* f = addField({600, 200});
    driver->tap(0, {600, 200});
    EXPECT_TRUE(f->isFocused());
    // The host reports the keyboard: the scene slides up to put the field above it.
    vq::NativeManager::shared()->reciveKeyboardHeight(300);
    run(0.3f);
    EXPECT_TRUE(vq::TextField::animationInProgress == false);
    // The field is lifted to three quarters of the 768 high screen: 576 - 200 = 376. The slide
    // starts with the keyboard report, but its length does not follow the reported 300.
    EXPECT_FLOAT_EQ(std::trunc(768 * 0.75f - 200), scene->getPosition().y);
    driver->tap(0, {100, 700});
    EXPECT_FALSE(f->isFocused());
    EXPECT_FALSE(engine::IMEDispatcher::sharedDispatcher()->isAnyDelegateAttachedWithIME());
    vq::NativeManager::shared()->reciveKeyboardHeight(0);
    // Three frames are too few to finish the slide back, which shows that the scene is animated
    // and does not jump.
    driver->step(3);
    EXPECT_GT(scene->getPosition().y, 0);  // still on its way
    run(0.2f);
    EXPECT_FLOAT_EQ(0, scene->getPosition().y);
}

TEST_F(TextFieldTest, TouchOnOneFieldLeavesOtherFieldsAlone) {
    vq::TextField* a = addField({600, 200});
    vq::TextField* b = addField({600, 600});
    (void)b;
    driver->tap(0, {600, 200});
    vq::NativeManager::shared()->reciveKeyboardHeight(300);
    run(0.3f);
    // The tap below needs this shift, since the field's place on screen has moved up with the
    // scene.
    const float up = scene->getPosition().y;
    ASSERT_GT(up, 0);
    // A second tap on the focused field (now moved up with the scene): the unfocused field must
    // not pull the scene back.
    driver->tap(0, {600, 200 + up});
    run(0.3f);
    EXPECT_TRUE(a->isFocused());
    EXPECT_FLOAT_EQ(up, scene->getPosition().y);
}

TEST_F(TextFieldTest, KeyboardHiddenByHostUnfocuses) {
    vq::TextField* f = addField({600, 200});
    f->focus();
    vq::NativeManager::shared()->reciveKeyboardHeight(250);
    driver->step();
    // A height of 0 after a positive one means the user put the keyboard away, and the field has
    // to give up focus by itself.
    vq::NativeManager::shared()->reciveKeyboardHeight(0);
    driver->step();
    EXPECT_FALSE(f->isFocused());
}

TEST_F(TextFieldTest, PasswordModeSetsKeyboardTypeAndMasks) {
    vq::TextField* f = addField({600, 400});
    f->setPasswordMode(true);
    EXPECT_EQ(12, f->getKeyboardType());
    f->focus();
    type("ab");
    EXPECT_EQ("ab", f->getText());
    // One three-byte bullet is drawn for each character, while getText keeps the real text.
    EXPECT_EQ("\xE2\x80\xA2\xE2\x80\xA2", f->engine::Label::getString());
}

TEST_F(TextFieldTest, LeavingWhileFocusedPutsSceneBack) {
    vq::TextField* f = addField({600, 200});
    f->focus();
    vq::NativeManager::shared()->reciveKeyboardHeight(300);
    run(0.3f);
    ASSERT_GT(scene->getPosition().y, 0);
    f->removeFromParent();
    EXPECT_EQ(nullptr, vq::TextField::currentFocused);
    // Checked without a frame in between: once the field is gone it cannot animate the way back,
    // so the scene is put in place at once.
    EXPECT_FLOAT_EQ(0, scene->getPosition().y);
    EXPECT_FALSE(engine::IMEDispatcher::sharedDispatcher()->isAnyDelegateAttachedWithIME());
}

TEST_F(TextFieldTest, UniversalHandlerMovesCameraAndBack) {
    engine::Node* field = engine::Node::create();
    field->setPosition(300, 100);
    scene->addChild(field);
    engine::Camera* camera = scene->getDefaultCamera();
    ASSERT_NE(nullptr, camera);
    const float x = camera->getPosition().x;
    vq::UniversalTextFieldEventHandler::handleEvent(field, vq::UniversalTextFieldEventHandler::kAttach);
    // trunc(trunc(384) - (384 - 100)) - 100
    EXPECT_FLOAT_EQ(0, camera->getPosition().y);
    // Only the height changes on attach; the sideways position stays as it was.
    EXPECT_FLOAT_EQ(x, camera->getPosition().x);
    vq::UniversalTextFieldEventHandler::handleEvent(field, vq::UniversalTextFieldEventHandler::kDetach);
    EXPECT_EQ(engine::Vec2(683, 384), camera->getPosition());
    // A null node and an unknown event code are both ignored, so the camera stays at the centre.
    vq::UniversalTextFieldEventHandler::handleEvent(nullptr, vq::UniversalTextFieldEventHandler::kAttach);
    vq::UniversalTextFieldEventHandler::handleEvent(field, 7);
    EXPECT_EQ(engine::Vec2(683, 384), camera->getPosition());
}

}  // namespace
