/*
 * Builds a help bubble around the point where its opener places it and closes it on an outside
 * touch. create picks the phone or tablet class, and both share build, which differs only in sizes
 * and in the side the bubble takes. The glyph sits at the origin, the bubble is placed relative to
 * the glyph's size, and arrow and text are children of the bubble. Only a missing glyph makes
 * build fail; other missing parts are left out.
 */
#include "parents/GameplayTimerHelpDialog.h"

#include <string>

#include "Label.h"
#include "Shared.h"
#include "Translator.h"
#include "engine/Log.h"
#include "engine/NineSliceSprite.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"
#include "parents/SettingsAnalyticsController.h"
#include "platform/NativeManager.h"

namespace vq {

namespace {
const char* const kLog = "GameplayTimerHelpDialog";
const char* const kHelpGlyph = "\xEF\x81\x99";  // U+F059

}  // namespace

GameplayTimerHelpDialog* GameplayTimerHelpDialog::create() {
    // Recorded before anything is built, so the hint counts as used even if the bubble cannot be
    // made.
    SettingsAnalyticsController::getInstance()->hintUsed();
    if (NativeManager::shared()->isPhone()) return GameplayTimerHelpDialogMobile::create();
    return GameplayTimerHelpDialogTablet::create();
}

GameplayTimerHelpDialogMobile* GameplayTimerHelpDialogMobile::create() {
    auto* dialog = new GameplayTimerHelpDialogMobile();
    // init must succeed before build adds children. Until autorelease the object belongs to this
    // function, which is why a failure deletes it directly.
    if (!dialog->init() || !dialog->build(true)) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the help bubble could not be made");
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

GameplayTimerHelpDialogTablet* GameplayTimerHelpDialogTablet::create() {
    auto* dialog = new GameplayTimerHelpDialogTablet();
    if (!dialog->init() || !dialog->build(false)) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the help bubble could not be made");
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

bool GameplayTimerHelpDialog::build(bool phone) {
    // The dialog's origin is where it is placed: the help button's world position.
    setContentSize(engine::Size::ZERO);
    setAnchorPoint(engine::Vec2::ZERO);
    const bool rtl = Shared::rtlActive;
    const bool hebrew = Shared::langString == "he";

    // The same glyph as the help button, drawn over it.
    Label* glyph = Label::create(std::string(kHelpGlyph), "vqfonts/fontawesome-webfont.ttf", phone ? 90 : 35);
    if (!glyph) return false;
    glyph->setColor(phone ? engine::Color3B(0, 167, 181) : engine::Color3B::WHITE);
    if (phone) {
        glyph->setAnchorPoint(rtl && hebrew ? engine::Vec2(0, 0.5f) : engine::Vec2(1, 0.5f));
    } else {
        glyph->setAnchorPoint(rtl && hebrew ? engine::Vec2(1, 0) : engine::Vec2(0, 0));
    }
    // Right-to-left languages other than Hebrew get a mirrored glyph. The flip is about the
    // anchor, so it covers the same area as the unflipped Hebrew one: on a tablet a glyph 30 wide
    // with anchor x 0 spans -30 to 0, just as with anchor x 1.
    if (rtl && !hebrew) glyph->setScaleX(-1);
    glyph->setPosition(engine::Vec2::ZERO);
    addChild(glyph);
    _glyph = glyph;
    const engine::Size g = glyph->getContentSize();

    _bubble = engine::NineSliceSprite::create("images/settings/bubble_text.png", engine::Rect(15, 15, 152, 152));
    if (!_bubble) {
        // Without its picture the bubble is left out; any touch then closes the dialog.
        engine::logPrint(engine::LOG_WARN, kLog, "missing images/settings/bubble_text.png");
        return true;
    }
    const engine::Size bubble = phone ? engine::Size(786, 336) : engine::Size(451, 200);
    _bubble->setContentSize(bubble);
    if (phone) {
        // An anchor outside 0 to 1 adds a gap for the arrow: 0.025 of 786 is about 20, so with the
        // 20 in the position the bubble ends about 40 from the glyph.
        _bubble->setAnchorPoint(rtl ? engine::Vec2(-0.025f, 0.48f) : engine::Vec2(1.025f, 0.52f));
        _bubble->setPosition(rtl ? engine::Vec2(g.width + 20, 0) : engine::Vec2(-20 - g.width, 0));
    } else {
        // The anchor puts the arrow over the middle of the glyph: 0.244 of 451 is 110 and 0.756 of
        // 451 is 341, the arrow's x values below. The -0.15 lifts the bubble by 30, on top of the
        // 25 in the position. Change these numbers together.
        _bubble->setAnchorPoint(rtl ? engine::Vec2(0.756f, -0.15f) : engine::Vec2(0.244f, -0.15f));
        _bubble->setPosition(rtl ? engine::Vec2(-g.width / 2, g.height / 2 + 25) : engine::Vec2(g.width / 2, g.height / 2 + 25));
    }
    addChild(_bubble);

    if (engine::Sprite* arrow = engine::Sprite::create("images/settings/bubble_arrow.png")) {
        // Anchored at the middle of its top edge, the arrow hangs below the bubble on a tablet; on
        // a phone a quarter turn makes it stick out of the side facing the glyph.
        arrow->setAnchorPoint(engine::Vec2(0.5f, 1));
        if (phone) {
            arrow->setPosition(rtl ? engine::Vec2(2, bubble.height / 2) : engine::Vec2(bubble.width, bubble.height / 2));
            arrow->setRotation(rtl ? 90 : 270);
        } else {
            arrow->setPosition(rtl ? engine::Vec2(341, 0) : engine::Vec2(110, 0));
        }
        _bubble->addChild(arrow);
    } else {
        engine::logPrint(engine::LOG_WARN, kLog, "missing images/settings/bubble_arrow.png");
    }

    // Keeps the text off the edges: lines wrap at 636 on a phone (786 - 150) and at 351 on a
    // tablet (451 - 100).
    const float wrap = bubble.width - (phone ? 150 : 100);
    if (Label* text = Label::create(tr["LABEL_TIMER_LONG_DESC"], getFont("vqfonts/NotoSans-Regular.ttf"),
                                    phone ? 30 : 19, engine::Size(wrap, 0), engine::TextHAlignment::CENTER,
                                    engine::TextVAlignment::CENTER)) {
        text->setColor(engine::Color3B(85, 85, 85));
        text->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        text->setPosition(phone ? engine::Vec2(bubble.width / 2 - 22.5f, bubble.height / 2)
                                : engine::Vec2(bubble.width / 2, bubble.height / 2 - 10));
        _bubble->addChild(text);
    }
    return true;
}

void GameplayTimerHelpDialog::onTouchEnded(engine::Touch* touch, engine::Event*) {
    if (!touch) return;
    // The bounding box is in the coordinates of the bubble's parent, this dialog, so the touch is
    // converted to them first. The glyph lies outside the box, so a touch on it closes the dialog
    // too.
    if (_bubble && _bubble->getBoundingBox().containsPoint(convertToNodeSpace(touch->getLocation()))) return;
    close();
}

}  // namespace vq
