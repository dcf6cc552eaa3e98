/*
 * Lays out an information glyph with a speech bubble below it around a zero-size dialog, then
 * sorts finished touches into taps on the bubble and taps elsewhere. The build step fixes the
 * layout from the device kind and text direction, and initContent adds the version text last
 * because it needs the bubble's final size. Touches inside the bubble go on to onClick, which
 * counts them and swaps the text once. The bubble may be null for the dialog's whole life, so the
 * later steps check for it.
 */
#include "parents/VersionInfoDialog.h"

#include <string>

#include "Label.h"
#include "Shared.h"
#include "Translator.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/NineSliceSprite.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "platform/NativeManager.h"

namespace vq {

namespace {
const char* const kLog = "VersionInfoDialog";
const char* const kInfoGlyph = "\xEF\x81\x9A";  // U+F05A
const char* const kTextFont = "vqfonts/NotoSans-Regular.ttf";
const char* const kVersionsFile = "vqother/versions.txt";
// Keeps the text in front of the arrow, which is added to the same bubble without an order of its
// own.
const int kTextZ = 10;

}  // namespace

VersionInfoDialog* VersionInfoDialog::create() {
    if (NativeManager::shared()->isPhone()) return VersionInfoDialogMobile::create();
    return VersionInfoDialogTablet::create();
}

VersionInfoDialogMobile* VersionInfoDialogMobile::create() {
    auto* dialog = new VersionInfoDialogMobile();
    // The layout is built only after the base setup has succeeded. Until autorelease is called
    // this function is the sole owner, so a failed dialog is deleted directly.
    if (!dialog->init() || !dialog->build(true)) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the version bubble could not be made");
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

VersionInfoDialogTablet* VersionInfoDialogTablet::create() {
    auto* dialog = new VersionInfoDialogTablet();
    if (!dialog->init() || !dialog->build(false)) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the version bubble could not be made");
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

std::string VersionInfoDialog::versionText() {
    engine::Settings* settings = engine::Settings::getInstance();
    // "" stored explicitly is a value, not an absence: only a missing key falls back.
    const std::string marker = "\x01";
    // A missing key makes the settings return the marker itself, which a real version text is not
    // expected to equal.
    const std::string stored = settings->getStringForKey("application_version", marker);
    if (stored != marker) return stored;
    return NativeManager::shared()->getBundleVersion();
}

// Fails only when the glyph cannot be made; a missing bubble or arrow picture is logged and the
// dialog still opens.
bool VersionInfoDialog::build(bool phone) {
    // The dialog's origin is where it is placed: the info button's world position.
    setContentSize(engine::Size::ZERO);
    setAnchorPoint(engine::Vec2::ZERO);
    const bool rtl = Shared::rtlActive;

    Label* glyph = Label::create(std::string(kInfoGlyph), "vqfonts/fontawesome-webfont.ttf", phone ? 60 : 45);
    if (!glyph) return false;
    // The glyph grows to the right of the origin, or to the left in right-to-left mode. It is
    // centred on the origin vertically on phones and hangs below it on tablets.
    glyph->setAnchorPoint(engine::Vec2(rtl ? 1 : 0, phone ? 0.5f : 1));
    glyph->setPosition(engine::Vec2::ZERO);
    addChild(glyph);
    _glyph = glyph;
    const float half = glyph->getContentSize().width / 2;

    _bubble = engine::NineSliceSprite::create("images/settings/bubble_text.png", engine::Rect(15, 15, 152, 152));
    if (!_bubble) {
        // Without its picture the bubble is left out; any tap then closes the dialog.
        engine::logPrint(engine::LOG_WARN, kLog, "missing images/settings/bubble_text.png");
        return true;
    }
    const engine::Size bubble = phone ? engine::Size(350, 200) : engine::Size(330, 170);
    _bubble->setContentSize(bubble);
    if (phone) {
        _bubble->setAnchorPoint(engine::Vec2(rtl ? 0.95f : 0.05f, 1));
        _bubble->setPosition(engine::Vec2(0, -60));
    } else {
        _bubble->setAnchorPoint(engine::Vec2(rtl ? 0.85f : 0.15f, 1));
        // The point at 15% of the width (85% in right-to-left mode) is placed under the middle of
        // the glyph. The arrow uses the same fraction, so the two must change together.
        _bubble->setPosition(engine::Vec2(rtl ? -half : half, -80));
    }
    addChild(_bubble);

    if (engine::Sprite* arrow = engine::Sprite::create("images/settings/bubble_arrow.png")) {
        // The turn is made around the anchor at the picture's top centre, so the arrow stands
        // upwards from its position, out of the bubble's top edge and towards the glyph.
        arrow->setRotation(180);
        arrow->setAnchorPoint(engine::Vec2(0.5f, 1));
        float x;
        if (phone) {
            // On phones the bubble's 5% point sits at the origin, the glyph's edge, so half a
            // glyph is added to reach its middle. With a glyph 60 wide the arrow is at 17.5 + 30 =
            // 47.5, or at 332.5 - 30 = 302.5 in right-to-left mode.
            x = rtl ? bubble.width * 0.95f - half : bubble.width * 0.05f + half;
        } else {
            x = rtl ? bubble.width * 0.85f : bubble.width * 0.15f;
        }
        arrow->setPosition(engine::Vec2(x, bubble.height - (phone ? 2 : 1)));
        _bubble->addChild(arrow);
    } else {
        engine::logPrint(engine::LOG_WARN, kLog, "missing images/settings/bubble_arrow.png");
    }
    initContent();
    return true;
}

void VersionInfoDialog::initContent() {
    if (!_bubble) return;
    const engine::Size bubble = _bubble->getContentSize();
    // The text wraps at 300 on phones and 280 on tablets, which leaves 25 free on each side.
    Label* text = Label::create(versionText(), getFont(kTextFont), 30, engine::Size(bubble.width - 50, 0),
                                engine::TextHAlignment::CENTER, engine::TextVAlignment::CENTER);
    if (!text) return;
    text->setColor(engine::Color3B(85, 85, 85));
    text->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    text->setPosition(engine::Vec2(bubble.width / 2, bubble.height / 2));
    _bubble->addChild(text, kTextZ);
}

void VersionInfoDialog::onTouchEnded(engine::Touch* touch, engine::Event*) {
    if (!touch) return;
    // The bounding box is expressed in the dialog's space, so the touch is converted to that space
    // and not to the bubble's own.
    if (_bubble && _bubble->getBoundingBox().containsPoint(convertToNodeSpace(touch->getLocation()))) {
        onClick();
        return;
    }
    close();
}

void VersionInfoDialog::onClick() {
    // The count before this tap is compared: the first tap sees 0 and the eighth sees 7. Later
    // taps see larger numbers, so the swap happens once.
    const int before = _tapCount++;
    if (before != 7 || !_bubble) return;
    // This removes the arrow along with the version text, as both are children of the bubble.
    _bubble->removeAllChildren();
    const std::string info = engine::FileUtils::getInstance()->getStringFromFile(kVersionsFile);
    if (info.empty()) engine::logPrint(engine::LOG_WARN, kLog, "no build information in %s", kVersionsFile);
    const engine::Size bubble = _bubble->getContentSize();
    // No width is given, so the lines break where the file breaks them.
    Label* text = Label::create(info, getFont(kTextFont), 15);
    if (!text) return;
    text->setColor(engine::Color3B::BLACK);
    text->setAnchorPoint(engine::Vec2(0.5f, 1));
    text->setPosition(engine::Vec2(bubble.width / 2, bubble.height - 20));
    _bubble->addChild(text, kTextZ);
}

}  // namespace vq
