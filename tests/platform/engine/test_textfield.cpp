// Text fields: TextFieldTTF's placeholder, secure entry, UTF-8 deletes, line break and delegate
// refusals; ui::TextField's attach on a tap inside and detach on a tap outside, events, max
// length and password mode.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FontAtlas.h"
#include "engine/IMEDispatcher.h"
#include "engine/Scene.h"
#include "engine/TextFieldTTF.h"
#include "engine/ui/TextField.h"
#include "support_gl.h"
#include "testing/TestDriver.h"

namespace {

using engine::IMEDispatcher;
using engine::Size;
using engine::TextFieldTTF;
using engine::Vec2;
using engine::testing::TestDriver;
using engine::ui::TextField;

// The UTF-8 form of one bullet character takes three bytes, so masked text is joined from one copy
// per character and never measured in bytes.
const std::string BULLET = "\xE2\x80\xA2";

// What the label shows (TextFieldTTF::getString is the input).
std::string shown(const TextFieldTTF* f) {
    // The cast matters: called through a Label pointer, getString gives the text on display, which
    // may be the placeholder or bullets, while the same call on the field gives what was typed.
    return static_cast<const engine::Label*>(f)->getString();
}

// Returning true from a hook vetoes the action and false lets it go ahead, so a fresh Refuser
// permits everything and a test switches on one veto at a time.
struct Refuser : engine::TextFieldDelegate {
    bool attach = false, detach = false, insert = false, del = false;
    std::vector<std::string> inserted;
    bool onTextFieldAttachWithIME(TextFieldTTF*) override { return attach; }
    bool onTextFieldDetachWithIME(TextFieldTTF*) override { return detach; }
    bool onTextFieldInsertText(TextFieldTTF*, const char* text, size_t len) override {
        // Recorded before the verdict is returned, so refused text shows up in the list as well.
        // The explicit length avoids relying on a terminator.
        inserted.emplace_back(text, len);
        return insert;
    }
    bool onTextFieldDeleteBackward(TextFieldTTF*, const char*, size_t) override { return del; }
};

// Glyph atlases are shared caches: each test drops what it made.
class TextFieldTTFTest : public ::testing::Test {
  protected:
    // TearDown runs before the fixture's members are destroyed, so the driver still exists while
    // the atlases are dropped.
    void TearDown() override { engine::FontAtlas::removeAllAtlases(); }
    TestDriver driver;
};

TEST_F(TextFieldTTFTest, PlaceholderSecureEntryAndEditing) {
    TextFieldTTF* f = TextFieldTTF::textFieldWithPlaceHolder("Name", "DejaVuSans.ttf", 20);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isShowingPlaceHolder());
    EXPECT_EQ(shown(f), "Name");
    EXPECT_EQ(static_cast<engine::Label*>(f)->getTextColor(), f->getColorSpaceHolder());

    ASSERT_TRUE(f->attachWithIME());
    // Five bytes but three characters, as h takes one byte and each é takes two. The counts below
    // tell the two measures apart.
    IMEDispatcher::sharedDispatcher()->dispatchInsertText("h\xC3\xA9\xC3\xA9", 5);  // "héé"
    EXPECT_EQ(f->getString(), "h\xC3\xA9\xC3\xA9");
    EXPECT_EQ(f->getCharCount(), 3);
    EXPECT_EQ(shown(f), f->getString());
    f->setSecureTextEntry(true);
    // Switching secure entry on masks text that is already there, without waiting for the next
    // edit.
    EXPECT_EQ(shown(f), BULLET + BULLET + BULLET);
    IMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    EXPECT_EQ(f->getString(), "h\xC3\xA9") << "a two-byte character goes at once";
    EXPECT_EQ(shown(f), BULLET + BULLET);
    f->setSecureTextEntry(false);

    // A line break ends editing; the text before it is kept.
    IMEDispatcher::sharedDispatcher()->dispatchInsertText("x\ny", 3);
    // The x stands before the break and is kept; the y after it is discarded along with the break.
    EXPECT_EQ(f->getString(), "h\xC3\xA9x");
    EXPECT_FALSE(f->isAttachedWithIME());

    // Setting the text works on a detached field too, and emptying it brings the placeholder back.
    f->setString("");
    EXPECT_EQ(shown(f), "Name");
    // The label shows "Name" at this point, but that is not input, so a delete must leave the
    // empty input as it is.
    f->deleteBackward();  // nothing to delete
    EXPECT_EQ(f->getString(), "");
}

TEST_F(TextFieldTTFTest, DelegateRefusals) {
    TextFieldTTF* f = TextFieldTTF::textFieldWithPlaceHolder("", "DejaVuSans.ttf", 20);
    ASSERT_NE(f, nullptr);
    Refuser r;
    f->setDelegate(&r);
    // A veto on attach makes attachWithIME return false; once the flag is cleared the same call
    // succeeds.
    r.attach = true;
    EXPECT_FALSE(f->attachWithIME());
    r.attach = false;
    EXPECT_TRUE(f->attachWithIME());
    r.insert = true;
    f->insertText("abc", 3);
    EXPECT_EQ(f->getString(), "");
    // The delegate was asked once with the whole text, even though none of it reached the field.
    EXPECT_EQ(r.inserted, std::vector<std::string>{"abc"});
    r.insert = false;
    // Accepted this time, which gives the vetoed delete below something it could have removed.
    f->insertText("abc", 3);
    r.del = true;
    f->deleteBackward();
    EXPECT_EQ(f->getString(), "abc");
    r.detach = true;
    EXPECT_FALSE(f->detachWithIME());
    EXPECT_TRUE(f->isAttachedWithIME());
    // Lifting the veto lets the field detach, so the shared dispatcher is not left attached to it
    // when the test ends.
    r.detach = false;
    EXPECT_TRUE(f->detachWithIME());
}

class TextFieldWidget : public ::testing::Test {
  protected:
    void SetUp() override {
        scene = engine::Scene::create();
        driver.runScene(scene);
        driver.step();
        field = TextField::create("Type here", "DejaVuSans.ttf", 24);
        ASSERT_NE(field, nullptr);
        field->setPosition(400, 400);
        // Events are logged in arrival order, so a test can compare the whole sequence, including
        // the absence of extra ones.
        field->addEventListener([this](engine::Ref*, TextField::EventType t) { events.push_back(t); });
        scene->addChild(field);
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp fails, hence the null check. Detaching
        // keeps the shared dispatcher from carrying this field into the next test.
        if (field) field->detachWithIME();
        engine::FontAtlas::removeAllAtlases();
    }
    // Goes through the dispatcher as keyboard input would, so the text reaches a field only while
    // one is attached.
    void type(const std::string& s) { IMEDispatcher::sharedDispatcher()->dispatchInsertText(s.c_str(), s.size()); }

    TestDriver driver;
    engine::Scene* scene = nullptr;
    TextField* field = nullptr;
    std::vector<TextField::EventType> events;
};

TEST_F(TextFieldWidget, TapInsideAttachesAndTapOutsideDetaches) {
    using E = TextField::EventType;
    Size s = field->getContentSize();
    EXPECT_GT(s.width, 0);
    EXPECT_GT(s.height, 0);
    // The dispatcher is shared between tests, so its request counter is compared with this
    // starting value and not with zero.
    int opens = IMEDispatcher::sharedDispatcher()->getKeyboardOpenRequests();
    driver.tap(0, Vec2(400, 400));
    EXPECT_TRUE(field->isAttachedWithIME());
    EXPECT_TRUE(IMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    EXPECT_EQ(IMEDispatcher::sharedDispatcher()->getKeyboardOpenRequests(), opens + 1);

    type("ok");
    EXPECT_EQ(field->getString(), "ok");
    IMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    EXPECT_EQ(field->getString(), "o");

    driver.tap(0, Vec2(1000, 100));
    EXPECT_FALSE(field->isAttachedWithIME());
    EXPECT_FALSE(IMEDispatcher::sharedDispatcher()->isKeyboardOpen());
    // Typing "ok" gives a single INSERT_TEXT: events follow insert calls, not characters.
    EXPECT_EQ(events, (std::vector<E>{E::ATTACH_WITH_IME, E::INSERT_TEXT, E::DELETE_BACKWARD, E::DETACH_WITH_IME}));
    // With nothing attached the text has no receiver, and the field keeps its "o".
    type("lost");
    EXPECT_EQ(field->getString(), "o");

    // A touch area of its own: taps beside the text still hit.
    field->setTouchSize(Size(s.width + 200, s.height + 100));
    // The touch area is 200 wider than the text, which adds 100 on either side of the centre at
    // 400. A tap 50 past the text's right edge therefore misses the text but lands in the area.
    driver.tap(0, Vec2(400 + s.width / 2 + 50, 400));
    EXPECT_TRUE(field->isAttachedWithIME());
}

TEST_F(TextFieldWidget, MaxLengthAndPasswordMode) {
    field->setMaxLengthEnabled(true);
    field->setMaxLength(5);
    field->attachWithIME();
    type("abcdefgh");
    // Text that is too long is cut to fit, not refused whole: eight characters come in and the
    // first five stay.
    EXPECT_EQ(field->getString(), "abcde");
    size_t inserts = events.size();
    type("z");
    EXPECT_EQ(field->getString(), "abcde");
    EXPECT_EQ(events.size(), inserts) << "nothing inserted, no event";
    IMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    // The delete left "abcd", so there is room for one more character. The limit counts
    // characters, and the result is five characters in six bytes; a limit in bytes would split the
    // é.
    type("\xC3\xA9\xC3\xA9");  // two characters, four bytes: one fits
    EXPECT_EQ(field->getString(), "abcd\xC3\xA9");
    EXPECT_EQ(field->getStringLength(), 5);
    // The limit holds for text set by code as well as for typed text.
    field->setString("0123456789");
    EXPECT_EQ(field->getString(), "01234");

    field->setPasswordEnabled(true);
    EXPECT_TRUE(field->isPasswordEnabled());
    // The virtual renderer is the inner text field that does the drawing. Password mode changes
    // what it shows, while the widget's own string stays readable.
    EXPECT_EQ(shown(field->getVirtualRenderer()), BULLET + BULLET + BULLET + BULLET + BULLET);
    field->setPasswordStyleText("*");
    EXPECT_EQ(shown(field->getVirtualRenderer()), "*****");
    EXPECT_EQ(field->getString(), "01234");
}

TEST_F(TextFieldWidget, FixedSizeBoxAndPlaceholder) {
    // Once the widget stops adapting to its content, the size set next must survive a text far too
    // long for it.
    field->ignoreContentAdaptWithSize(false);
    field->setContentSize(Size(300, 60));
    field->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    field->setString("a much longer text than before");
    EXPECT_EQ(field->getContentSize(), Size(300, 60));
    EXPECT_EQ(field->getTextHorizontalAlignment(), engine::TextHAlignment::CENTER);
    field->setString("");
    EXPECT_EQ(shown(field->getVirtualRenderer()), "Type here");
    field->setPlaceHolder("Other");
    EXPECT_EQ(field->getPlaceHolder(), "Other");
    field->setPlaceHolderColor(engine::Color3B(10, 20, 30));
    // The colour went in without alpha and comes back with alpha 255, fully opaque.
    EXPECT_EQ(field->getPlaceHolderColor(), engine::Color4B(10, 20, 30, 255));
    // The renderer is protected: not among the children.
    EXPECT_EQ(field->getChildrenCount(), 0u);
    EXPECT_EQ(field->getProtectedChildren().size(), 1u);
}

class TextFieldDraw : public gltest::RenderTest {
  protected:
    // Glyph atlases are shared caches: drop them so the fixture's leak check sees none.
    void TearDown() override {
        engine::FontAtlas::removeAllAtlases();
        gltest::RenderTest::TearDown();
    }
};

TEST_F(TextFieldDraw, InkStaysInsideTheFieldAndPasswordsShowBullets) {
    TextField* f = TextField::create("", "DejaVuSans.ttf", 30);
    ASSERT_NE(f, nullptr);
    // White text lets the ink count below look at the red channel alone.
    f->setTextColor(engine::Color4B(255, 255, 255, 255));
    f->setString("MMMM");
    f->setPosition(400, 400);
    scene()->addChild(f);
    renderFrame();
    engine::Rect box = f->getBoundingBox();
    auto inkIn = [&](const engine::Rect& r) {
        engine::Image* img = grab();
        size_t n = 0;
        for (int y = 0; y < img->getHeight(); ++y)
            for (int x = 0; x < img->getWidth(); ++x) {
                // Takes the pixel's centre and flips the row, since image rows run down while
                // scene y runs up: in an image 768 high, row 0 becomes y = 767.5.
                engine::Vec2 p(x + 0.5f, img->getHeight() - y - 0.5f);
                // The threshold leaves out the faint pixels that antialiasing puts at glyph edges.
                if (r.containsPoint(p) && gltest::imagePixel(img, x, y).r > 128) ++n;
            }
        return n;
    };
    // Two units of slack on each side allow for glyph edges that spill slightly over the box.
    engine::Rect grown(box.origin.x - 2, box.origin.y - 2, box.size.width + 4, box.size.height + 4);
    size_t inside = inkIn(grown), all = inkIn(engine::Rect(0, 0, 1366, 768));
    // A floor is needed because the equality below would also hold for a blank frame, with zero on
    // both sides.
    EXPECT_GT(inside, 200u);
    EXPECT_EQ(inside, all) << "no ink outside the field";
    f->setPasswordEnabled(true);
    renderFrame();
    size_t bullets = inkIn(engine::Rect(0, 0, 1366, 768));
    // Shows that bullets were drawn at all; an empty field would pass the comparison below.
    EXPECT_GT(bullets, 20u);
    EXPECT_LT(bullets, inside) << "bullets have less ink than four Ms";
}

}  // namespace
