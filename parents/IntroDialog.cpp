/*
 * Builds a modal layer with three sliding pages, decides whether it is due, and runs it until it
 * closes. The static `show` tests the stored flag, has `initContent` build everything, adds the
 * layer hidden and reveals it from a delayed action. The arrows change `_currentSlide`, and the
 * pages, the active dot and the visible arrows all follow that index. The cross, the game button,
 * a touch outside the panel on the last page and a further step forward there all end in
 * `dismiss`. `dismiss` clears the button pointers before the layer leaves its parent, because
 * `onExit` still runs after that and uses them through null checks.
 */
#include "parents/IntroDialog.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Button9png.h"
#include "DataStorage.h"
#include "Debugger.h"
#include "DialogSystem.h"
#include "Label.h"
#include "MMenu.h"
#include "ParentalLock.h"
#include "ScissorNode.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "account/TovoAccountController.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/NineSliceSprite.h"
#include "engine/Settings.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Touch.h"
#include "parents/ReleaseNotesDialog.h"
#include "platform/MediaCapture.h"
#include "platform/NativeManager.h"
#include "platform/VqLocalytics.h"

namespace vq {

const char* const IntroDialog::kDefaultGooglePlayLink = "market://details?id=com.vodaduzodiza.gateway";
const char* const IntroDialog::kDefaultAmazonLink = "amzn://apps/android?p=com.vodaduzodiza.gateway";

int IntroDialog::_shown = 0;

namespace {

const char* const kLog = "IntroDialog";
const char* const kIconFont = "vqfonts/fontawesome-webfont.ttf";
const char* const kTextFont = "vqfonts/VARodEvur-Regular.ttf";
const char* const kShownKey = "gameIntroShowed";
const char* const kExitKey = "introExitAction";
const char* const kDurationEvent = "INTRO duration";
const char* const kGatewayAttribute = "TOVO GATEWAY";
const char* const kPrevGlyph = "\xEF\x81\x93";   // U+F053
const char* const kNextGlyph = "\xEF\x81\x94";   // U+F054
const char* const kCloseGlyph = "\xEF\x80\x8D";  // U+F00D
const engine::Color3B kInk(81, 81, 81);
// The clip window is centred on its node's origin: its start point (-408, -389) is about half of
// 817 by 779. Positions inside it are therefore offsets from the middle of the visible area.
const engine::Size kClipSize(817, 779);
const engine::Size kPanelSize(817, 759);
// Equal to the clip's width, so a page moved by this much to either side lies outside the window.
const float kSlideWidth = 817;
const float kMove = 0.2f;

// One slide's table row.
struct SlideSpec {
    const char* title;
    const char* paragraphs[3];
    engine::Vec2 pictureAnchor;
    engine::Vec2 picturePlace;
    float widths[3];  // 0: 687 minus the picture's width
};

const SlideSpec kSlides[3] = {
    {"LABEL_INTRO_PAGE1_TITLE",
     {"LABEL_INTRO_PAGE1_PARAGRAPH1", "LABEL_INTRO_PAGE1_PARAGRAPH2", "LABEL_INTRO_PAGE1_PARAGRAPH3"},
     engine::Vec2(1, 0.5f), engine::Vec2(378, -90), {371, 300, 300}},
    {"LABEL_INTRO_PAGE2_TITLE",
     {"LABEL_INTRO_PAGE2_PARAGRAPH1", "LABEL_INTRO_PAGE2_PARAGRAPH2", "LABEL_INTRO_PAGE2_PARAGRAPH3"},
     engine::Vec2(1, 1), engine::Vec2(338, 80), {0, 0, 0}},
    {"LABEL_INTRO_PAGE3_TITLE",
     {"LABEL_INTRO_PAGE3_PARAGRAPH1", "LABEL_INTRO_PAGE3_PARAGRAPH2", "LABEL_INTRO_PAGE3_PARAGRAPH3"},
     engine::Vec2(1, 0.5f), engine::Vec2(413, -80), {390, 260, 310}},
};

}  // namespace

// Reads a layout number from a translated text. "12.5" and "12.5 " give 12.5, while "12px" gives 0
// because something other than blanks follows the number.
float IntroDialog::textOffset(const std::string& text) {
    if (text.empty()) return 0;
    const char* begin = text.c_str();
    char* end = nullptr;
    // `strtof` sets `errno` only on failure, so an older value has to be cleared first. "1e99"
    // overflows a float, sets it and gives 0; "inf" and "nan" parse without an error and are
    // caught by the finite test.
    errno = 0;
    const float value = std::strtof(begin, &end);
    if (end == begin || errno != 0 || !std::isfinite(value)) return 0;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0' ? value : 0;
}

namespace {

MenuItemText* makeArrow(const char* glyph, const engine::Vec2& place, const engine::Vec2& anchor,
                        const engine::Color3B& pressed, std::function<void(engine::Ref*)> callback) {
    MenuItemText* item =
        MenuItemText::create(std::string(glyph), std::move(callback), engine::Size(96, 96), 48, engine::Color3B::WHITE,
                             kIconFont);
    if (!item) return nullptr;
    item->setSelectedFontColor(pressed);
    item->setAnchorPoint(anchor);
    item->setPosition(place);
    return item;
}

// May return null; the callers then leave the button without a caption.
Label* buttonLabel(const char* key) {
    Label* label = Label::create(tr[key], getFont(kTextFont), 20, engine::Size::ZERO, engine::TextHAlignment::CENTER);
    if (label) label->enableShadow(engine::Color4B(0, 0, 0, 204), engine::Size(-0.5f, -0.7f));
    return label;
}

}  // namespace

// ---- slide page ----------------------------------------------------------------------------

SlidePage* SlidePage::create() {
    auto* page = new SlidePage();
    // Only an initialised page goes to the autorelease pool. It lives on only if a parent takes it
    // before the pool drains, which `buildSlide` does at once.
    if (!page->init()) {
        delete page;
        return nullptr;
    }
    page->autorelease();
    return page;
}

// ---- entry ---------------------------------------------------------------------------------

IntroDialog* IntroDialog::show(engine::Node* parent, std::function<void()> onShown,
                               std::function<void()> onDismissed) {
    Callback shown, dismissed;
    // An empty function must stay empty: wrapped in a lambda it would pass the later null tests
    // and throw when called.
    if (onShown) shown = [onShown](engine::Node*) { onShown(); };
    if (onDismissed) dismissed = [onDismissed](engine::Node*) { onDismissed(); };
    return show(parent, std::move(shown), std::move(dismissed));
}

IntroDialog* IntroDialog::show(engine::Node* parent, Callback onShown, Callback onDismissed) {
    // Counted before any check, so calls with a null parent or with an intro that is not due count
    // too.
    ++_shown;
    if (!parent) {
        engine::logPrint(engine::LOG_ERROR, kLog, "intro without a parent");
        return nullptr;
    }
    const bool due = !DataStorage::get(kShownKey, true, false) || Debugger::flag2;
    // Neither callback runs on this path, so a caller that waits for `onDismissed` must look at
    // the null result.
    if (!due) {
        ReleaseNotesDialog::showGameUpdatedAlert(parent, &IntroDialog::downloadUpgrade);
        return nullptr;
    }
    FlurryAnalytics::logEvent(kDurationEvent, true);

    auto* intro = new IntroDialog();
    intro->_parentNode = parent;
    intro->_onDismissed = std::move(onDismissed);
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("images/general1.plist");
    if (!intro->initContent()) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the intro could not be built");
        // A failed build is reported by the null result alone; `onDismissed` is not called for it.
        intro->_onDismissed = nullptr;
        delete intro;
        return nullptr;
    }
    // The extra reference that `dismiss` gives back; the parent holds the other.
    intro->_extraReference = true;
    // Hidden but already added, so when the parent is running, `onEnter` has registered it for the
    // back key before the delay is over.
    intro->setVisible(false);
    parent->addChild(intro, 9999);  // the creation reference stays as the extra one

    // The action runs on the parent, so the `stopAllActions` in `dismiss` does not cancel it. The
    // captured reference keeps the intro valid until then, and the `_dismissed` test stops a
    // closed intro from being announced or shown. `onShown` runs while the intro is still
    // invisible.
    engine::RefPtr<IntroDialog> self(intro);
    parent->runAction(engine::Sequence::create(engine::DelayTime::create(1.2f), engine::CallFunc::create([self, onShown] {
                                                   if (self->_dismissed) return;
                                                   if (onShown) onShown(self.get());
                                                   self->setVisible(true);
                                               })));
    return intro;
}

void IntroDialog::show() {
    // Acts only while the intro is detached; the static `show` has already attached it to the
    // parent.
    if (_parentNode && !getParent()) _parentNode->addChild(this, 99999);
}

IntroDialog::~IntroDialog() = default;

// ---- content -------------------------------------------------------------------------------

bool IntroDialog::initContent() {
    // Stored before anything is built, so the intro counts as shown even when the build fails or
    // the app ends before the reveal.
    DataStorage::set(kShownKey, true, true);
    const engine::Rect visible = VisibleRect::getVisibleRect();
    if (!initWithColor(engine::Color4B(0, 0, 0, 168), visible.size.width, visible.size.height)) return false;
    // With single-touch delivery and swallowing on, a touch that `onTouchBegan` claims does not
    // reach the nodes beneath.
    setTouchMode(ONE_BY_ONE);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    setPosition(visible.origin);

    _clip = ScissorNode::create();
    if (!_clip) return false;
    _clip->setContentSize(kClipSize);
    _clip->setScissorStartPoint(engine::Vec2(-408, -389));
    // The layer sits at the visible origin, so its children need the centre relative to that. With
    // an origin of (0, 60) and a centre of (512, 444) the clip goes to (512, 384).
    const engine::Vec2 centre = VisibleRect::center() - visible.origin;
    _clip->setPosition(centre);

    if (auto* panel = DialogTools::ColoredRect::create(kPanelSize, engine::Color4F(1, 1, 1, 1), true)) {
        // The rectangle's lower-left corner: 20 below the clip's vertical middle.
        panel->setAnchorPoint(engine::Vec2::ZERO);
        panel->setPosition(engine::Vec2(-kPanelSize.width / 2, -kPanelSize.height / 2 - 20));
        _clip->addChild(panel);
        _panel = panel;
    }
    if (engine::NineSliceSprite* bar = engine::NineSliceSprite::create("images/gw_ui/nav.png")) {
        bar->setContentSize(engine::Size(821, 76));
        bar->setAnchorPoint(engine::Vec2(0.5f, 0));
        // Puts the bar's top edge at the top of the visible area whatever the screen height. At a
        // height of 768 the top is 384 above the centre, so the bar's lower edge is at 384 - 76 =
        // 308.
        bar->setPosition(engine::Vec2(0, visible.getMaxY() - VisibleRect::center().y - 76));
        _clip->addChild(bar);
    } else {
        engine::logPrint(engine::LOG_WARN, kLog, "missing images/gw_ui/nav.png");
    }

    const engine::Color3B pressed(140, 140, 140);
    _previousButton = makeArrow(kPrevGlyph, engine::Vec2(-423, 346), engine::Vec2(0, 0.5f), pressed,
                                [this](engine::Ref* s) { previousSlide(s); });
    _nextButton = makeArrow(kNextGlyph, engine::Vec2(423, 346), engine::Vec2(1, 0.5f), pressed,
                            [this](engine::Ref* s) { nextSlide(s); });
    _closeButton = makeArrow(kCloseGlyph, engine::Vec2(423, 349), engine::Vec2(1, 0.5f), engine::Color3B::GRAY,
                             [this](engine::Ref* s) { closeCallback(s); });
    _menu = MMenu::create();
    // The slide moves use these buttons without null checks, so a missing one fails the build. The
    // panel, the bar and the pictures are optional.
    if (!_menu || !_previousButton || !_nextButton || !_closeButton) return false;
    _menu->setSoundEnabled(true);
    _menu->setTag(5143);
    _menu->setPosition(engine::Vec2::ZERO);
    _previousButton->setVisible(false);
    _nextButton->setTag(5142);
    _closeButton->setTag(5144);
    // The cross is shown only on the last page, where it takes the place of the next arrow.
    _closeButton->setVisible(false);
    _closeButton->setEnabled(false);
    _menu->addChild(_previousButton);
    _menu->addChild(_nextButton);
    _menu->addChild(_closeButton);
    addChild(_clip);
    _clip->addChild(_menu);

    for (int i = 0; i < 3; ++i) buildSlide(i);

    const float dotX[3] = {-30, 0, 30};
    for (int i = 0; i < 3; ++i) {
        engine::Sprite* dot = engine::Sprite::create("images/gw_ui/list.png");
        if (!dot) {
            engine::logPrint(engine::LOG_WARN, kLog, "missing images/gw_ui/list.png");
            // An empty sprite still carries the position, which `nextSlide` and `previousSlide`
            // read as the target of the active dot.
            dot = engine::Sprite::create();
        }
        dot->setPosition(engine::Vec2(dotX[i], -329));
        _clip->addChild(dot);
        _dots[i] = dot;
    }
    _activeDot = engine::Sprite::create("images/gw_ui/list-active.png");
    if (!_activeDot) {
        engine::logPrint(engine::LOG_WARN, kLog, "missing images/gw_ui/list-active.png");
        _activeDot = engine::Sprite::create();
    }
    _activeDot->setPosition(engine::Vec2(-30, -329));
    _clip->addChild(_activeDot);

    _fadeTime = 0.05f;
    _nextButton->setEnabled(false);
    _closeButton->setEnabled(false);
    // The next arrow starts transparent and disabled, and works once the fade ends. The callback
    // holds a bare `this`, which is why `dismiss` stops this button's actions before it lets go of
    // the layer.
    _nextButton->setOpacity(0);
    _nextButton->runAction(engine::Sequence::create(engine::FadeIn::create(_fadeTime),
                                                    engine::CallFunc::create([this] { enableArrows(); })));
    return true;
}

void IntroDialog::buildSlide(int index) {
    const SlideSpec& spec = kSlides[index];
    SlidePage* slide = SlidePage::create();
    // The page stays out of `_slides`; `getSlide` then returns null and the moves skip it.
    if (!slide) return;
    // A page becomes visible when it is first moved in and is not hidden again; after that the
    // clip alone keeps it out of sight.
    slide->setVisible(index == 0);
    _clip->addChild(slide, 9999);
    _slides[index] = slide;

    const std::string font = getFont(kTextFont);
    Label* title = Label::create(tr[spec.title], font, 44, engine::Size(640, 170), engine::TextHAlignment::CENTER,
                                 engine::TextVAlignment::CENTER);
    engine::Vec2 titleAt(0, 313);
    float titleHeight = 0;
    if (title) {
        title->setColor(kInk);
        title->setAnchorPoint(engine::Vec2(0.5f, 1));
        // Added to the position the label already has, then read back so that the rule below
        // follows the title's real place.
        title->setPosition(title->getPosition() + titleAt);
        titleAt = title->getPosition();
        titleHeight = title->getContentSize().height;
        slide->addChild(title);
    }
    if (auto* rule = DialogTools::ColoredRect::create(engine::Size(777, 1), engine::Color4F(81 / 255.f, 81 / 255.f, 81 / 255.f, 0.5f), true)) {
        rule->setAnchorPoint(engine::Vec2::ZERO);
        // Lies along the title's lower edge: with a height of 170 at y 313, that is 313 - 170 =
        // 143. Without a title the height is 0 and the rule lies at 313.
        rule->setPosition(titleAt + engine::Vec2(-388, -titleHeight));
        slide->addChild(rule);
    }

    engine::Sprite* picture = nullptr;
    if (index == 1) {
        // The ".webp" form when it is there and loads, else the ".png" form.
        if (engine::FileUtils::getInstance()->isFileExist("intro/art.webp"))
            picture = engine::Sprite::create("intro/art.webp");
        if (!picture) picture = engine::Sprite::create("intro/art.png");
    } else {
        picture = engine::Sprite::create(index == 0 ? "images/intro/img-2.png" : "images/intro/img-1.png");
    }
    // Stays 0 when the picture is missing, so a paragraph without a fixed width gets the full 687.
    float pictureWidth = 0;
    if (picture) {
        picture->setAnchorPoint(spec.pictureAnchor);
        picture->setPosition(spec.picturePlace);
        slide->addChild(picture);
        pictureWidth = picture->getContentSize().width;
    } else {
        engine::logPrint(engine::LOG_WARN, kLog, "missing picture of slide %d", index);
    }
    _pictures[index] = picture;

    // Only the middle page has a translatable offset. It moves the first paragraph by the offset
    // and the two after it by one and a half times as much. With an offset of 10 and paragraphs 50
    // high, the tops are 120, 55 and -15 instead of 110, 40 and -30.
    const float offset = index == 1 ? textOffset(tr["intro_page_2_text_offset"].text) : 0;
    float top = 110 + offset;
    for (int p = 0; p < 3; ++p) {
        // A picture 300 wide leaves 387 for the text. One wider than 687 makes this negative, and
        // the label then gets 0.
        const float width = spec.widths[p] > 0 ? spec.widths[p] : 687 - pictureWidth;
        Translator::Result text = tr[spec.paragraphs[p]];
        text.text = "\xE2\x80\xA2" + text.text;  // the bullet "•"
        // The height of 0 leaves the label as tall as its wrapped text, and the stacking below
        // relies on that measured height.
        Label* paragraph = Label::create(text, font, 22, engine::Size(width > 0 ? width : 0, 0),
                                         engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
        // `top` is left alone, so the next paragraph moves up into the gap.
        if (!paragraph) continue;
        paragraph->setColor(kInk);
        paragraph->setAnchorPoint(engine::Vec2(0, 1));
        const float y = (index == 1 && p == 1) ? top + offset / 2 : top;
        paragraph->setPosition(paragraph->getPosition() + engine::Vec2(-368, y));
        slide->addChild(paragraph);
        top = y - paragraph->getContentSize().height - 20;
    }
    if (index == 2) buildLastSlideButtons(slide);
}

void IntroDialog::buildLastSlideButtons(SlidePage* slide) {
    MMenu* menu = MMenu::create();
    if (!menu) return;
    menu->setPosition(engine::Vec2::ZERO);
    // The menu is a child of the page, so its buttons slide in and out with it.
    slide->addChild(menu, 2);

    engine::MenuItem* gateway = nullptr;
    // Decides only how the button looks. The click and the gate's answer each test again, so an
    // app installed in the meantime is opened rather than downloaded.
    if (TovoAccountController::hasGtw()) {
        Button9png* button = Button9png::create("images/gw_ui/button.png", "images/gw_ui/button-hover.png",
                                                [this](engine::Ref* s) { onClickGtw(s); }, engine::Rect::ZERO,
                                                engine::Rect::ZERO);
        if (button) {
            if (Label* label = buttonLabel("LABEL_ACCOUNTS_BUTTON_GOTO_GATEWAY")) button->setLabel(label, 20, 12, true);
            gateway = button;
        }
    } else {
        const bool amazon = NativeManager::shared()->isAmazon();
        engine::Sprite* normal = engine::Sprite::create(amazon ? "images/store/btn_amazonstore_normal.png"
                                                               : "images/store/btn_playstore_normal.png");
        engine::Sprite* hover = engine::Sprite::create(amazon ? "images/store/btn_amazonstore_hover.png"
                                                              : "images/store/btn_playstore_hover.png");
        if (normal && hover) {
            gateway = MenuItemSprite::create(normal, hover, [this](engine::Ref* s) { onClickGtw(s); });
        } else {
            engine::logPrint(engine::LOG_WARN, kLog, "missing store badge pictures");
        }
    }
    // These values hold when there is no companion button; the game button is then placed from
    // them alone.
    float firstX = 333, firstY = -220, firstHeight = 0;
    if (gateway) {
        const engine::Size size = gateway->getContentSize();
        // Moves the centre left by half the width so that the right edge stays at 333, whatever
        // the picture's size.
        firstX = 333 - size.width / 2;
        firstHeight = size.height;
        gateway->setPosition(engine::Vec2(firstX, firstY));
        menu->addChild(gateway);
        _gatewayButton = gateway;
    }
    Button9png* game = Button9png::create("images/gw_ui/button.png", "images/gw_ui/button-hover.png",
                                          [this](engine::Ref* s) { onGoToGame(s); }, engine::Rect::ZERO,
                                          engine::Rect::ZERO);
    if (!game) {
        engine::logPrint(engine::LOG_WARN, kLog, "missing images/gw_ui/button.png: no game button");
        return;
    }
    if (Label* label = buttonLabel("LABEL_ACCOUNTS_BUTTON_GOTO_GAME")) game->setLabel(label, 20, 12, true);
    const float h = game->getContentSize().height;
    // Leaves a gap of a quarter of the first button's height plus 5. With a first button 60 high
    // and a game button 50 high, y is -220 - 25 - 30 - 15 - 5 = -295. Without a first button it is
    // -220 - 25 - 5 = -250.
    game->setPosition(engine::Vec2(firstX, firstY - h / 2 - firstHeight / 2 - firstHeight / 4 - 5));
    menu->addChild(game);
    _gameButton = game;
}

SlidePage* IntroDialog::getSlide(int index) const {
    // `find` rather than `[]`, which would insert a null entry for an unknown index.
    auto it = _slides.find(index);
    return it == _slides.end() ? nullptr : it->second;
}

engine::Node* IntroDialog::getDot(int index) const {
    auto it = _dots.find(index);
    return it == _dots.end() ? nullptr : it->second;
}

// Reaches 379.5 above and below the centre; the 20 by which the drawn panel is lowered is not part
// of it.
engine::Rect IntroDialog::panelRect() const {
    const engine::Vec2 c = VisibleRect::center();
    return engine::Rect(c.x - kPanelSize.width / 2, c.y - kPanelSize.height / 2, kPanelSize.width, kPanelSize.height);
}

// ---- slides --------------------------------------------------------------------------------

void IntroDialog::enableArrows() {
    // The pointers can be null here: `dismiss` clears them, and the removal that follows calls
    // this through `onExit`.
    if (_nextButton) _nextButton->setEnabled(true);
    if (_closeButton) _closeButton->setEnabled(true);
}

void IntroDialog::rearm(MenuItemText* button) {
    if (!button) return;
    // Ends an earlier fade first, so that two sequences do not work on the same button.
    button->stopAllActions();
    button->setEnabled(false);
    button->setOpacity(0);
    if (_currentSlide == 2 && _nextButton) _nextButton->setEnabled(false);
    // The button is disabled only until the sequence takes its first step, which enables the
    // arrows before the fade starts. The last step enables them again once the button is opaque.
    button->runAction(engine::Sequence::create(engine::CallFunc::create([this] {
                                                   ProgressWheel::hide();
                                                   enableArrows();
                                               }),
                                               engine::FadeIn::create(_fadeTime),
                                               engine::CallFunc::create([this] { enableArrows(); })));
}

void IntroDialog::nextSlide(engine::Ref* sender) {
    if (_dismissed) return;
    if (_currentSlide >= 2) {
        FlurryAnalytics::logEvent("X_intro close swipe");
        dismiss();
        // Must leave here: `dismiss` has cleared the button pointers that the rest of the method
        // uses.
        return;
    }
    if (sender) FlurryAnalytics::logEvent("INTRO - NEXT");
    if (SlidePage* leaving = getSlide(_currentSlide)) {
        // With quick taps the page may still be moving in; stopping it lets the new move start
        // from where it is.
        leaving->stopAllActions();
        leaving->runAction(engine::MoveTo::create(kMove, engine::Vec2(-kSlideWidth, 0)));
    }
    ++_currentSlide;
    if (SlidePage* arriving = getSlide(_currentSlide)) {
        arriving->stopAllActions();
        arriving->setVisible(true);
        // Placed just outside the right edge before the move, even if an earlier move left it
        // elsewhere.
        arriving->setPosition(engine::Vec2(kSlideWidth, 0));
        arriving->runAction(engine::MoveTo::create(kMove, engine::Vec2::ZERO));
    }
    if (_activeDot && getDot(_currentSlide)) {
        _activeDot->stopAllActions();
        _activeDot->runAction(engine::MoveTo::create(kMove, getDot(_currentSlide)->getPosition()));
    }
    _previousButton->setVisible(true);
    // Only the first appearance of the next arrow uses the 0.05 s fade; after any step forward the
    // buttons come back without one.
    _fadeTime = 0;
    if (_currentSlide == 2) {
        _closeButton->setVisible(true);
        _nextButton->setVisible(false);
        rearm(_closeButton);
    } else {
        rearm(_nextButton);
    }
}

void IntroDialog::previousSlide(engine::Ref* sender) {
    if (_dismissed) return;
    ProgressWheel::hide();
    // Done before the first-page test, so the arrows are enabled again even when there is no page
    // to go back to.
    enableArrows();
    if (_currentSlide <= 0) return;
    // `rearm` may have left the arrow transparent if its fade had not finished.
    _nextButton->setOpacity(255);
    _nextButton->setVisible(true);
    if (sender) FlurryAnalytics::logEvent("INTRO - BACK");
    if (SlidePage* leaving = getSlide(_currentSlide)) {
        leaving->stopAllActions();
        leaving->runAction(engine::MoveTo::create(kMove, engine::Vec2(kSlideWidth, 0)));
    }
    --_currentSlide;
    if (SlidePage* arriving = getSlide(_currentSlide)) {
        arriving->stopAllActions();
        arriving->setVisible(true);
        // The mirror of `nextSlide`: the page comes in from the left while the other leaves to the
        // right.
        arriving->setPosition(engine::Vec2(-kSlideWidth, 0));
        arriving->runAction(engine::MoveTo::create(kMove, engine::Vec2::ZERO));
    }
    if (_activeDot && getDot(_currentSlide)) {
        _activeDot->stopAllActions();
        _activeDot->runAction(engine::MoveTo::create(kMove, getDot(_currentSlide)->getPosition()));
    }
    // After a step back the index is at most 1, so the cross never belongs on the page now shown.
    _closeButton->setVisible(false);
    if (_currentSlide == 0) _previousButton->setVisible(false);
}

// ---- touches and buttons -------------------------------------------------------------------

bool IntroDialog::onTouchBegan(engine::Touch* touch, engine::Event*) {
    // Only the touch with ID 0 is handled; others are left unclaimed.
    if (!touch || touch->getID() != 0) return false;
    // Still claimed after closing, so that the touch does not fall through to what lies beneath.
    if (_dismissed) return true;
    if (!panelRect().containsPoint(touch->getLocation())) {
        FlurryAnalytics::logEvent("INTRO - CLOSE", "action", "OUTSIDE", false);
        // A touch outside is logged on every page but closes the intro only on the last; earlier
        // pages just absorb it.
        if (_currentSlide == 2) dismiss();
    }
    return true;
}

// The cross belongs to `_menu`, which `dismiss` removes at once. Closing therefore waits for an
// action on this layer, when the menu is no longer in the middle of calling its item.
void IntroDialog::closeCallback(engine::Ref*) {
    FlurryAnalytics::logEvent("INTRO - CLOSE", "action", "X", false);
    DataStorage::set(kExitKey, std::string("X"), false);
    // After the touch has been handled.
    runAction(engine::CallFunc::create([this] { dismiss(); }));
}

void IntroDialog::onClickGtw(engine::Ref*) {
    const bool installed = TovoAccountController::hasGtw();
    // Stored before the gate opens, so it records the button pressed and not whether the gate was
    // passed.
    DataStorage::set(kExitKey, std::string(installed ? "Gateway Open" : "Gateway Download"), false);
    // The answer can come after the intro has closed; the callback's reference keeps the object
    // valid for it.
    engine::RefPtr<IntroDialog> self(this);
    ParentalLock* gate =
        ParentalLock::create([self](bool passed) { self->onParentalLock(passed); }, ParentalLock::SectionGateway);
    if (!gate) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the parental gate could not be made");
        return;
    }
    gate->open();
}

std::string IntroDialog::gatewayStoreLink(bool amazon) {
    engine::Settings* settings = engine::Settings::getInstance();
    std::string link = settings->getStringForKey(amazon ? "GatewayAmazonStoreLink" : "GatewayGooglePlayLink");
    // An empty setting counts as not set, so a configured link wins over the built-in one.
    if (link.empty()) link = amazon ? kDefaultAmazonLink : kDefaultGooglePlayLink;
    return link;
}

void IntroDialog::onParentalLock(bool passed) {
    const bool installed = TovoAccountController::hasGtw();
    if (!passed) {
        FlurryAnalytics::logEvent(installed ? "GATING - OPEN - UNSUCCESSFUL" : "GATING - DOWNLOAD - UNSUCCESSFUL",
                                  "INTRO", kGatewayAttribute, false);
        return;
    }
    NativeManager* native = NativeManager::shared();
    if (installed) {
        FlurryAnalytics::logEvent("GATING - OPEN - SUCCESSFUL", "INTRO", kGatewayAttribute, false);
        native->openUrl("vodaduzodiza://");
    } else {
        FlurryAnalytics::logEvent("GATING - DOWNLOAD - SUCCESSFUL", "INTRO", kGatewayAttribute, false);
        native->openUrl(gatewayStoreLink(native->isAmazon()));
    }
}

void IntroDialog::onGoToGame(engine::Ref*) {
    FlurryAnalytics::logEvent("INTRO - CLOSE", "action", "GO TO GAME", false);
    DataStorage::set(kExitKey, std::string("Go to Game button"), false);
    // Closing directly works here because this button's menu hangs under the last page, not in
    // `_menu`. It stays attached to the layer, which `dismiss` keeps alive until the pool drains.
    dismiss();
}

void IntroDialog::downloadUpgrade(bool download) {
    if (download) ReleaseNotesDialog::openStoreLink();
}

bool IntroDialog::backPressed() { return true; }

// ---- lifecycle -----------------------------------------------------------------------------

void IntroDialog::dismiss() {
    if (_dismissed) return;
    // Set before the callback runs, so a callback that calls `dismiss` again returns at once.
    _dismissed = true;
    // Alive until the frame's pool drains, whichever handler of ours is still on the stack.
    retain();
    autorelease();
    FlurryAnalytics::endTimedEvent(kDurationEvent);
    if (_onDismissed) {
        // Moved to a local first, so that the member is empty and the callback's captures last
        // through the call. It runs while the intro is still attached to its parent.
        Callback callback = std::move(_onDismissed);
        _onDismissed = nullptr;
        callback(nullptr);
    }
    if (_nextButton) _nextButton->stopAllActions();
    if (_closeButton) _closeButton->stopAllActions();
    // Takes the arrows and the cross away together; the pointers to them are cleared below because
    // the menu held them.
    if (_menu && _clip) _clip->removeChild(_menu, true);
    stopAllActions();
    _menu = nullptr;
    _nextButton = nullptr;
    _closeButton = nullptr;
    _previousButton = nullptr;
    if (_extraReference) {
        // Cleared before the release so the reference is given back once. The reference in the
        // pool still keeps the object valid for the removal below, which drops the parent's.
        _extraReference = false;
        release();
    }
    removeFromParentAndCleanup(true);
}

void IntroDialog::onEnter() {
    engine::LayerColor::onEnter();
    // Paired with the removal in `onExit`, so the controller holds this delegate only while the
    // layer is in a running scene.
    BackKeyController::shared()->addDelegate(this, kBackKeyPriorityIntro);
}

void IntroDialog::onExit() {
    // `dismiss` stops the button sequences that would have hidden the wheel, so it is hidden here
    // as well.
    ProgressWheel::hide();
    enableArrows();
    // Asks for an existing controller only, so that leaving the scene does not create one just to
    // remove a delegate.
    if (BackKeyController* keys = BackKeyController::instanceOrNull()) keys->removeDelegate(this);
    AppLifeController::get()->removeListener(this);
    engine::LayerColor::onExit();
}

}  // namespace vq
