// The version bubble: which twin, the version text, the eighth tap and the mirrored layout, on the
// packaged demo content.

#include <gtest/gtest.h>

#include <string>

#include "Label.h"
#include "VisibleRect.h"
#include "engine/Sprite.h"
#include "engine/NineSliceSprite.h"
#include "parents/VersionInfoDialog.h"
#include "platform/NativeManager.h"

#include "test_settings_fixture.h"

namespace {

// The tests start the demo content through the base class, open a bubble with openBubble and read
// it back through bubbleText and isOpen. Tests that need particular version data store the setting
// or call writeVersions before the bubble is opened.
class VersionBubble : public SettingsTestBase {
  protected:
    // start() has to run first. One frame runs after open(), so callers can tap and read straight
    // away; they test the result because a failed create() gives nullptr.
    vq::VersionInfoDialog* openBubble() {
        vq::VersionInfoDialog* bubble = vq::VersionInfoDialog::create();
        if (!bubble) return nullptr;
        bubble->setPosition(VisibleRect::center());
        bubble->open();
        driver->step();
        return bubble;
    }
    // The text of the bubble's label, "" when it has none.
    static std::string bubbleText(vq::VersionInfoDialog* bubble) {
        // The first child that casts to Label wins, so the arrow sprite is passed over.
        // getBubble() is used unchecked and must not be null.
        for (engine::Node* child : bubble->getBubble()->getChildren())
            if (auto* label = dynamic_cast<engine::Label*>(child)) return label->getString();
        return std::string();
    }
    // Binary mode keeps each "\n" as one byte, which the exact comparison after the eighth tap
    // relies on. The cached file entries are purged so that a lookup made earlier cannot hide the
    // new file.
    void writeVersions(const std::string& text) {
        std::filesystem::create_directories(overlay + "vqother");
        std::ofstream(overlay + "vqother/versions.txt", std::ios::binary | std::ios::trunc) << text;
        engine::FileUtils::getInstance()->purgeCachedEntries();
    }
    // Open means on top of the dialog stack: a bubble under another dialog counts as not open. The
    // pointer is compared, not followed.
    bool isOpen(vq::VersionInfoDialog* bubble) {
        return vq::DialogManager::getInstance()->getTopDialog() == bubble;
    }
};

TEST_F(VersionBubble, TabletTwinOnATablet) {
    start();
    auto* tablet = vq::VersionInfoDialog::create();
    // create() returns the base type and picks the twin itself, so the cast is what shows which
    // one was made.
    EXPECT_NE(dynamic_cast<vq::VersionInfoDialogTablet*>(tablet), nullptr);
    ASSERT_NE(tablet->getBubble(), nullptr);
    EXPECT_EQ(tablet->getBubble()->getContentSize(), engine::Size(330, 170));
}

TEST_F(VersionBubble, MobileTwinOnAPhone) {
    // The flag has to be set before start(), or the tablet twin would be made.
    phone = true;
    start();
    auto* mobile = vq::VersionInfoDialog::create();
    EXPECT_NE(dynamic_cast<vq::VersionInfoDialogMobile*>(mobile), nullptr);
    ASSERT_NE(mobile->getBubble(), nullptr);
    EXPECT_EQ(mobile->getBubble()->getContentSize(), engine::Size(350, 200));
}

TEST_F(VersionBubble, VersionTextFromTheSettingsElseTheHost) {
    start();
    // With no application_version stored, the text comes from the host; once the key is set, the
    // stored text wins.
    EXPECT_EQ(vq::VersionInfoDialog::versionText(), vq::NativeManager::shared()->getBundleVersion());
    engine::Settings::getInstance()->setStringForKey("application_version", "2.3.4 (77)");
    EXPECT_EQ(vq::VersionInfoDialog::versionText(), "2.3.4 (77)");
    vq::VersionInfoDialog* bubble = openBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubbleText(bubble), "2.3.4 (77)");
}

TEST_F(VersionBubble, EighthTapShowsTheBuildInformation) {
    start();
    // The file says 9.9 and the setting 1.2, so the label's text shows which of the two sources is
    // in use at each tap.
    writeVersions("version: 9.9\nbuild: 42\n");
    engine::Settings::getInstance()->setStringForKey("application_version", "1.2");
    vq::VersionInfoDialog* bubble = openBubble();
    ASSERT_NE(bubble, nullptr);
    ASSERT_NE(bubble->getBubble(), nullptr);
    const engine::Vec2 inside = centreOf(bubble->getBubble());
    // Taps one to seven only raise the count; the text and both children stay as they were.
    for (int tap = 1; tap <= 7; ++tap) {
        tapAt(inside);
        EXPECT_EQ(bubble->getTapCount(), tap);
        EXPECT_EQ(bubbleText(bubble), "1.2") << "tap " << tap;
        EXPECT_EQ(bubble->getBubble()->getChildrenCount(), 2u) << "the text and the arrow";
    }
    // The eighth tap puts the whole file into the label, final line break included, and takes the
    // arrow out, so the children go from 2 to 1.
    tapAt(inside);
    EXPECT_EQ(bubbleText(bubble), "version: 9.9\nbuild: 42\n");
    EXPECT_EQ(bubble->getBubble()->getChildrenCount(), 1u) << "the arrow is gone";
    tapAt(inside);
    EXPECT_EQ(bubble->getBubble()->getChildrenCount(), 1u) << "a ninth tap changes nothing";
    EXPECT_TRUE(isOpen(bubble));
}

TEST_F(VersionBubble, TapOutsideClosesWhateverTheCount) {
    start();
    // The three counts stand for an untouched bubble, one part way to the eighth tap, and one past
    // it.
    for (int taps : {0, 3, 8}) {
        vq::VersionInfoDialog* bubble = openBubble();
        ASSERT_NE(bubble, nullptr);
        for (int i = 0; i < taps; ++i) tapAt(centreOf(bubble->getBubble()));
        ASSERT_TRUE(isOpen(bubble)) << taps;
        // Five units in from the screen's lower left corner is well clear of the centred bubble.
        tapAt(VisibleRect::leftBottom() + engine::Vec2(5, 5));
        EXPECT_TRUE(vq::DialogManager::getInstance()->getStack().empty()) << taps;
    }
}

TEST_F(VersionBubble, RightToLeftMirrorsTheLayout) {
    struct Case {
        bool phone, rtl;
        float glyphAnchorX, bubbleAnchorX, arrowShare;  // arrow x as a share of the bubble width
    };
    const Case cases[] = {
        {false, false, 0, 0.15f, 0.15f},
        {false, true, 1, 0.85f, 0.85f},
        {true, false, 0, 0.05f, 0.05f},
        {true, true, 1, 0.95f, 0.95f},
    };
    start();
    for (const Case& c : cases) {
        // The flag is set before each create(), and the twins are made by class rather than by the
        // device choice, so one start() serves the four rows.
        vq::Shared::rtlActive = c.rtl;
        // The cast gives both branches a common pointer type; two sibling classes alone would not
        // compile here.
        vq::VersionInfoDialog* bubble = c.phone ? static_cast<vq::VersionInfoDialog*>(vq::VersionInfoDialogMobile::create())
                                                : vq::VersionInfoDialogTablet::create();
        ASSERT_NE(bubble, nullptr);
        ASSERT_NE(bubble->getBubble(), nullptr);
        EXPECT_FLOAT_EQ(bubble->getGlyph()->getAnchorPoint().x, c.glyphAnchorX);
        EXPECT_FLOAT_EQ(bubble->getBubble()->getAnchorPoint().x, c.bubbleAnchorX);
        const float half = bubble->getGlyph()->getContentSize().width / 2;
        const float width = bubble->getBubble()->getContentSize().width;
        if (!c.phone) {
            // On the tablet the bubble itself is shifted by half the glyph, towards the right, or
            // towards the left when mirrored. The phone layout puts that shift on the arrow
            // instead.
            EXPECT_FLOAT_EQ(bubble->getBubble()->getPosition().x, c.rtl ? -half : half);
        }
        engine::Node* arrow = nullptr;
        for (engine::Node* child : bubble->getBubble()->getChildren())
            if (dynamic_cast<engine::Sprite*>(child)) arrow = child;
        ASSERT_NE(arrow, nullptr);
        // With the tablet width of 330 the arrow belongs at 49.5, mirrored at 280.5. With the
        // phone width of 350 it is 17.5 plus half the glyph, mirrored 332.5 minus half the glyph.
        float expected = width * c.arrowShare;
        if (c.phone) expected += c.rtl ? -half : half;
        EXPECT_NEAR(arrow->getPosition().x, expected, 0.01f) << c.phone << c.rtl;
        EXPECT_FLOAT_EQ(arrow->getRotation(), 180);
    }
    // The flag is static and outlives this test, so it goes back to left-to-right.
    vq::Shared::rtlActive = false;
}

}  // namespace
