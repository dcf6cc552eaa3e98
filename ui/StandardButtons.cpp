/*
 * Builds the buttons that game screens share, places them on the screen edges and runs what
 * follows a press. addButton has makeItem create an item, which is placed through
 * initBtnPositions; the item is then tagged with its id and put in the bar's menu, where getButton
 * finds it again. Between onEnter and onExit a bar is listed in the static instances, so mute
 * changes can reach several bars at once. onExit drops the menu and children, and button calls
 * made after it do nothing. Flows that may finish late hold a weak reference to _alive and check
 * it before touching the bar.
 */
#include "ui/StandardButtons.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/Debugger.h"
#include "core/Shared.h"
#include "core/Translator.h"
#include "core/VisibleRect.h"
#include "core/platform/NativeManager.h"
#include "core/platform/VqLocalytics.h"
#include "core/sound/SoundsController.h"
#include "engine/ActionInterval.h"
#include "engine/Application.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "parents/GameplayTimer.h"
#include "ui/BlendLook.h"
#include "ui/DialogSystem.h"
#include "ui/Label.h"
#include "ui/ParentAreaServices.h"
#include "ui/ParentalLock.h"

namespace vq {

// Bars that have been entered and not yet exited, newest first. The pointers do not own the bars,
// which is why both onExit and the destructor take the bar out.
std::list<StandardButtons*> StandardButtons::instances;
engine::Vec2 StandardButtons::playButtonOffset;
engine::Vec2 StandardButtons::forParentsOffset;
engine::Vec2 StandardButtons::moreGamesIconOffset;
// pickMoreGamesIcon compares these with the record keys of the promotion list and with the running
// game's id. A game whose id is here prefers to advertise the others named here.
std::vector<std::string> StandardButtons::familyKeys = {"band", "runner", "zoo", "piano"};
// Holds 1 or 2 and is shared by all bars. Code 1 uses index 0 of the link and picture arrays
// below, code 2 uses index 1.
int StandardButtons::promoCode = 1;
std::string StandardButtons::promoGameLink[2];
std::string StandardButtons::promoStoreLink[2];
// The first index is promoCode - 1; the second is 0 for the normal picture and 1 for the pressed
// one.
std::string StandardButtons::promoPictures[2][2];
std::string StandardButtons::storeSearchLink;
std::string StandardButtons::webLink;

namespace {
const char* const kSheet = "images/general1.plist";
const char* const kButtonFont = "vqfonts/VARodEvur-Bold.ttf";

// Gives null for nodes that cannot slide, so callers test the result and leave such nodes where
// they are.
MoveInOutProtocol* moveSupport(engine::Node* node) {
    return dynamic_cast<MoveInOutProtocol*>(node);
}

// Takes the scale at the moment of the call as the resting size. An item at 0.8 grows to 0.88 in
// 0.4 s, returns to 0.8 in another 0.4 s, and repeats until its actions are stopped.
engine::Action* pulse(engine::Node* node) {
    const float s = node->getScale();
    return engine::RepeatForever::create(
        engine::Sequence::create(engine::ScaleTo::create(0.4f, s * 1.1f), engine::ScaleTo::create(0.4f, s)));
}

engine::Settings* store() {
    return engine::Settings::getInstance();
}
}  // namespace

// ---- MuteToggle ----------------------------------------------------------------------------------

MuteToggle* MuteToggle::create(const MenuCallback& own, const MenuCallback& barAction,
                               const std::vector<engine::MenuItem*>& items) {
    auto* toggle = new MuteToggle();
    if (!toggle->setUp(barAction, items)) {
        delete toggle;
        return nullptr;
    }
    toggle->_own = own;
    toggle->autorelease();
    return toggle;
}

// ---- creation and life ---------------------------------------------------------------------------

StandardButtons* StandardButtons::create() {
    auto* bar = new StandardButtons();
    if (!bar->init()) {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

// Callbacks still held by dialogs or services may outlive the bar. They lock their weak pointer
// and also read the flag, so they stop both when the token is gone and when something else still
// keeps it alive.
StandardButtons::~StandardButtons() {
    *_alive = false;
    instances.remove(this);
}

bool StandardButtons::init() {
    if (!ScissorNode::init()) return false;
    _muteVertical = false;
    _muteRightCornerDown = false;
    // A missing sheet is only logged and init goes on. Buttons whose pictures come from files can
    // still be made, while those that need a frame fail one by one in makeItem.
    if (!engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet))
        engine::logPrint(engine::LOG_WARN, "vq", "StandardButtons: sprite sheet %s missing", kSheet);
    computeLayoutSize();
    _menu = MMenu::create();
    if (!_menu) return false;
    addChild(_menu);
    return true;
}

// Works out the area in which buttons are placed, from the frame's aspect ratio. 4:3 gives 1024 x
// 768. 16:9 gives 768 * 1.7778 - 1024 = 341.3, cut to 341, so 1365 x 768. At 2:1 the extra width
// of 512 is capped at 342 and the height shrinks by trunc(768 - 1366 / 2) = 85, giving 1366 x 683.
void StandardButtons::computeLayoutSize() {
    engine::Size frame(engine::GLView::DESIGN_WIDTH, engine::GLView::DESIGN_HEIGHT);
    if (engine::SceneRunner* runner = engine::SceneRunner::getInstance()) {
        if (engine::GLView* view = runner->getGLView()) frame = view->getFrameSize();
    }
    const float w = frame.width, h = frame.height;
    // The short side is kept at 1 or more so that a frame reporting zero size cannot cause a
    // division by zero.
    const float longSide = std::max(w, h), shortSide = std::max(1.0f, std::min(w, h));
    const float extraWidth = std::min(std::trunc(768.0f * longSide / shortSide - 1024.0f), 342.0f);
    const float extraHeight =
        (h > 0 && w / h > 1.7777778f) ? std::trunc(768.0f - 1366.0f * shortSide / longSide) : 0.0f;
    _layoutSize = engine::Size(1024.0f + extraWidth, 768.0f - extraHeight);
}

bool StandardButtons::rtl() const {
    return Shared::rtlActive;
}

void StandardButtons::onEnter() {
    ScissorNode::onEnter();
    engine::logPrint(engine::LOG_DEBUG, "vq", "StandardButtons onEnter");
    const engine::Rect visible = VisibleRect::getVisibleRect();
    setContentSize(visible.size);
    setScissorStartPoint(engine::Vec2(visible.getMinX(), 0));
    // Removing before pushing keeps a bar from being listed twice if it enters again, and puts the
    // latest one at the front.
    instances.remove(this);
    instances.push_front(this);
    schedule([](float) {}, 3.0f, "StandardButtons.update");
}

// Sliding in waits until the scene transition is over. The hardware mute state is asked for only
// if an indicator exists, which takes a kSettings button added beforehand. The answer may come
// after the bar is gone, hence the _alive check before muteCallback.
void StandardButtons::onEnterTransitionDidFinish() {
    ScissorNode::onEnterTransitionDidFinish();
    if (_slideMode && _slideWithTransitions) moveIn();
    ParentAreaServices::get().checkReleaseNotes();
    if (_noSoundIndicator) {
        std::weak_ptr<bool> alive = _alive;
        NativeManager::shared()->isMuteHWButton([this, alive](bool muted) {
            auto token = alive.lock();
            if (token && *token) muteCallback(muted);
        });
    }
}

// The slide out starts here, while the menu still exists; by onExit it would be too late, because
// the menu is dropped there.
void StandardButtons::onExitTransitionDidStart() {
    engine::logPrint(engine::LOG_DEBUG, "vq", "StandardButtons onExitTransitionDidStart");
    if (_slideMode && _slideWithTransitions) moveOut();
    ScissorNode::onExitTransitionDidStart();
}

// Ends the bar's working life. init is what creates the menu, so a bar that has exited does not
// get one back by entering again, and addButton then logs a warning and returns null.
void StandardButtons::onExit() {
    ScissorNode::onExit();
    // Both pointers are cleared before the children are removed. Anything called back during the
    // steps below, such as enableMenu or muteCallback, then finds null and returns instead of
    // using a node that is being torn down.
    _menu = nullptr;
    _noSoundIndicator = nullptr;
    NativeManager::shared()->hwcallback_invalidate();
    NativeManager::shared()->isMuteHWButton(nullptr);
    engine::logPrint(engine::LOG_DEBUG, "vq", "StandardButtons onExit");
    unschedule("StandardButtons.update");
    instances.remove(this);
    closeWebView();
    removeAllChildrenWithCleanup(true);
}

// ---- buttons -------------------------------------------------------------------------------------

engine::MenuItem* StandardButtons::addButton(int id, const MenuCallback& callback) {
    return addButton(id, callback, {});
}

// The Ref argument is ignored; the callback alone decides what a press does.
engine::MenuItem* StandardButtons::addButton(int id, engine::Ref*, const MenuCallback& callback) {
    return addButton(id, callback, {});
}

// Both pictures are required. If one cannot be loaded the result is null, which addButton reports
// as a button that could not be made.
engine::MenuItem* StandardButtons::makeSlideItem(const std::string& normal, const std::string& pressed, bool frames,
                                                 const MenuCallback& callback) {
    engine::Sprite* n = makePictureSprite(normal, frames);
    engine::Sprite* p = makePictureSprite(pressed, frames);
    if (!n || !p) return nullptr;
    return MenuItemSpriteInOut::create(n, p, callback);
}

// Builds the label and picture twice, since the normal and pressed states each need nodes of their
// own; the second set is tinted grey. The width follows the translated text: a label 200 wide with
// a picture 60 wide puts the picture at x = 240 and makes the node 300 wide.
engine::MenuItem* StandardButtons::makeForParentsItem(const MenuCallback& callback) {
    engine::Node* images[2] = {nullptr, nullptr};
    const std::string text = tr["LABEL_BUTTON_FOR_PARENTS"].text;
    const bool phone = NativeManager::shared()->isPhone();
    for (int i = 0; i < 2; ++i) {
        engine::Node* node = engine::Node::create();
        Label* label = createButtonLabel(text, getFont(kButtonFont), 33, _labelY);
        engine::Sprite* picture = makePictureSprite("images/characters.png", false);
        if (!label || !picture) return nullptr;
        const float lw = label->getContentSize().width;
        const engine::Size ps = picture->getContentSize();
        picture->setPosition(engine::Vec2(lw + 40, phone ? 25.0f : 23.0f));
        node->addChild(label);
        node->addChild(picture);
        node->setContentSize(engine::Size(lw + ps.width + 40, ps.height));
        if (i == 1) {
            label->setColor(engine::Color3B(150, 150, 150));
            picture->setColor(engine::Color3B(150, 150, 150));
        } else if (Debugger::flag7) {
            label->setOpacity(0);
            picture->setOpacity(0);
        }
        images[i] = node;
    }
    return MenuItemSpriteInOut::create(images[0], images[1], callback);
}

engine::MenuItem* StandardButtons::makeMuteToggle(const MenuCallback& callback) {
    // Makes one of the toggle's two faces. All three pictures must load, and one missing face
    // makes the whole toggle fail.
    auto state = [](const char* normal, const char* pressed) -> engine::MenuItem* {
        engine::Sprite* n = makePictureSprite(normal, true);
        engine::Sprite* p = makePictureSprite(pressed, true);
        engine::Sprite* d = makePictureSprite("images/mute/mute-disable.png", false);
        if (!n || !p || !d) return nullptr;
        auto* item = engine::MenuItemSprite::create(n, p, d);
        if (item) item->setTag(-1);
        return item;
    };
    engine::MenuItem* on = state("buttons/mute.png", "buttons/mute-hover.png");
    engine::MenuItem* off = state("buttons/mute-x.png", "buttons/mute-x-hover.png");
    if (!on || !off) return nullptr;
    // The order of the items matters: index 0 is sound on and index 1 is muted. buttonMuteCallback
    // and refreshAllMuteButtons both rely on it.
    return MuteToggle::create(callback, [this](engine::Ref* sender) { buttonMuteCallback(sender); }, {on, off});
}

// Adds the hidden sign that muteCallback shows while the device is muted. The early return keeps
// it to one per bar, however often it is called. The side margin of 108 moves it inward from the
// corner that the settings button takes.
void StandardButtons::makeNoSoundIndicator() {
    if (_noSoundIndicator || !_menu) return;
    engine::MenuItem* item =
        makeSlideItem("contextmenu/mute_button.png", "contextmenu/mute_button.png", false, [](engine::Ref*) {
            if (NoSoundWarningDialog* dialog = NoSoundWarningDialog::create()) dialog->open();
            VqLocalytics::screenFlow("Sound Dialog");
            VqLocalytics::tagEvent("Sound Dialog Open");
        });
    if (!item) return;
    initBtnPositions(item, rtl() ? -1 : 1, 1, 1, 108, 0);
    const float s = item->getScale();
    if (rtl()) item->setScaleX(-s);
    // One swell lasts 0.8 s. Three of them and a pause of 5 s make a cycle of 7.4 s, which repeats
    // even while the item is hidden.
    auto* once = engine::Sequence::create(engine::ScaleTo::create(0.4f, s * 1.1f), engine::ScaleTo::create(0.4f, s));
    item->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::Repeat::create(once, 3), engine::DelayTime::create(5.0f))));
    if (auto* m = moveSupport(item)) m->setMoveDuration(0.5f);
    // Stays hidden until the hardware mute query made in onEnterTransitionDidFinish reports a
    // muted device.
    item->setVisible(false);
    item->setTag(kNoSoundIndicator);
    _menu->addChild(item);
    _noSoundIndicator = item;
}

// Creates and places an item but neither tags it nor adds it to the menu; addButton does both.
// Null means an unknown id or a picture that did not load. In the position calls the first sign
// picks right (1) or left (-1), the second top (1) or bottom (-1), and right-to-left languages
// swap the side for some buttons.
engine::MenuItem* StandardButtons::makeItem(int id, const MenuCallback& callback,
                                            const std::vector<std::string>& pictures) {
    switch (id) {
        case kHome: {
            engine::Sprite* n = makePictureSprite("contextmenu/home_button.png", false);
            engine::Sprite* p = makeOverlaySprite("contextmenu/home_button.png", false, 0.2f, 0.2f, 0.2f, 0.5f);
            engine::Sprite* d = makeDesaturatedSprite("contextmenu/home_button.png", false, 0.8f);
            if (!n || !p || !d) return nullptr;
            engine::MenuItem* item = MenuItemSpriteInOut::create(n, p, d, callback);
            if (item) initBtnPositions(item, -1, 1, 1, 0, 0);
            return item;
        }
        case kPlay: {
            engine::Sprite* n = makePictureSprite("mainmenu/play.png", false);
            engine::Sprite* p = makePictureSprite("mainmenu/play_hover.png", false);
            if (!n || !p) return nullptr;
            // Puts the play-time check in front of the caller's callback. If checkTimeout returns
            // true, nothing runs here and the two functions passed to it take over: one re-enables
            // the menu, the other runs the callback. If it returns false the callback runs at
            // once.
            MenuCallback play = [this, callback](engine::Ref* sender) {
                // The sender is handed to the callback possibly much later, so a counted reference
                // keeps it alive until then.
                engine::RefPtr<engine::Ref> hold(sender);
                std::weak_ptr<bool> alive = _alive;
                const bool runOut = GameplayTimer::getInstance()->checkTimeout(
                    "Main Menu",
                    [this, alive]() {
                        auto token = alive.lock();
                        if (token && *token) enableMenu();
                    },
                    [callback, hold]() {
                        if (callback) callback(hold.get());
                    });
                if (!runOut && callback) callback(sender);
            };
            engine::MenuItem* item = MenuItemSprite::create(n, p, play);
            // Placed directly by its offset from the menu's origin, with no margins and no
            // separate positions for sliding.
            if (item) item->setPosition(playButtonOffset);
            return item;
        }
        case kMoreGames: {
            // Without a callback from the caller the button opens the bar's own flow; with one,
            // that flow is replaced entirely, including its call to enableMenu when it ends.
            MenuCallback cb = callback ? callback : [this](engine::Ref* s) { openMoreGames(s); };
            engine::MenuItem* item = makeSlideItem("mainmenu/more_games.png", "mainmenu/more_games_hover.png", false, cb);
            if (!item) return nullptr;
            item->setAnchorPoint(engine::Vec2(0.5f, 0.65f));
            if (engine::Sprite* icon = pickMoreGamesIcon()) {
                icon->setPosition(engine::Vec2(86, 90));
                icon->setTag(kMoreGamesIconTag);
                item->addChild(icon, 2);
                // The icon's name is the key of the promoted game. Copying it to the item lets
                // openMoreGames read it from the sender and pass it on, so what opens matches the
                // icon shown.
                item->setName(icon->getName());
            }
            initBtnPositions(item, rtl() ? -1 : 1, -1, 1, moreGamesIconOffset.x, moreGamesIconOffset.y);
            return item;
        }
        case kForParents: {
            MenuCallback cb = callback ? callback : [this](engine::Ref* s) { showParentalLockForParents(s); };
            engine::MenuItem* item = makeForParentsItem(cb);
            if (item) initBtnPositions(item, rtl() ? 1 : -1, -1, 1, forParentsOffset.x, forParentsOffset.y);
            return item;
        }
        case kMute:
        case kMuteBottom: {
            engine::MenuItem* item = makeMuteToggle(callback);
            if (!item) return nullptr;
            // The top toggle slides out sideways. The bottom one has two places: 121 above the
            // corner, leaving sideways, or moved inward along the bottom edge by 10 or 121,
            // leaving downward. setMuteButtonVertical and setMuteButtonRightCornerDown repeat
            // these numbers, so change them together.
            if (id == kMute)
                initBtnPositions(item, 1, 1, 1, 0, 0);
            else if (_muteVertical)
                initBtnPositions(item, 1, -1, 1, 0, 121);
            else
                initBtnPositions(item, 1, -1, 2, _muteRightCornerDown ? 10.0f : 121.0f, 0);
            return item;
        }
        case kHelp: {
            engine::MenuItem* item = makeSlideItem("buttons/help.png", "buttons/help-hover.png", true, callback);
            if (item) initBtnPositions(item, 1, -1, 1, 0, 0);
            return item;
        }
        case kPhoto: {
            engine::MenuItem* item = makeSlideItem("buttons/foto2.png", "buttons/foto2-hover.png", true, callback);
            if (item) initBtnPositions(item, -1, -1, 1, 0, 0);
            return item;
        }
        case kNext: {
            engine::MenuItem* item = makeSlideItem("buttons/playNext.png", "buttons/playNext-hover.png", true, callback);
            if (!item) return nullptr;
            initBtnPositions(item, 1, 1, 1, 0, 0);
            // Next takes the corner that restart may already occupy, so restart moves 121 inward.
            // In a layout 1024 wide, a restart button 100 wide goes from x = 512 - 70 = 442 to x =
            // 512 - 191 = 321. It then leaves over the top edge instead of sideways.
            if (engine::MenuItem* restart = getButton(kRestart)) initBtnPositions(restart, 1, 1, 2, 121, 0);
            return item;
        }
        case kSkip: {
            engine::MenuItem* item =
                makeSlideItem("images/skip_button.png", "images/skip_button_hover.png", false, callback);
            if (item) initBtnPositions(item, 1, 1, 1, 0, 0);
            return item;
        }
        case kRestart: {
            engine::MenuItem* item = makeSlideItem("buttons/restart.png", "buttons/restart-hover.png", true, callback);
            if (!item) return nullptr;
            // Covers the opposite order of creation: restart takes the corner unless a visible
            // next button is already there.
            engine::MenuItem* next = getButton(kNext);
            if (next && next->isVisible())
                initBtnPositions(item, 1, 1, 2, 121, 0);
            else
                initBtnPositions(item, 1, 1, 1, 0, 0);
            return item;
        }
        case kGeneric: {
            engine::Sprite* n = makePictureSprite("buttons/btn_blue.png", true);
            engine::Sprite* p = makePictureSprite("buttons/btn_blue_hover.png", true);
            if (!n || !p) return nullptr;
            engine::MenuItem* item = MenuItemSprite::create(n, p, callback);
            if (!item) return nullptr;
            addButtonLabel(tr["final reward"].text, item, 99);
            // Centred near the bottom edge with a gap of 20. In a layout 768 high, a button 100
            // high gets y = -384 + 50 + 20 = -314.
            item->setPosition(engine::Vec2(0, -_layoutSize.height / 2 + item->getContentSize().height / 2 + 20));
            return item;
        }
        case kSettings: {
            engine::Sprite* n = makePictureSprite("mainmenu/settings.png", false);
            engine::Sprite* p = makeOverlaySprite("mainmenu/settings.png", false, 0.3f, 0.3f, 0.3f, 0.7f);
            if (!n || !p) return nullptr;
            engine::MenuItem* item = MenuItemSpriteInOut::create(n, p, callback);
            if (item) initBtnPositions(item, rtl() ? -1 : 1, 1, 1, 0, 0);
            return item;
        }
        case kToggle: {
            // The first three pictures make the first face of the toggle and the next three the
            // second. The size is checked first because the indexing below does no checking of its
            // own; further entries are ignored.
            if (pictures.size() < 6) {
                engine::logPrint(engine::LOG_ERROR, "vq", "StandardButtons: button 3016 needs six pictures");
                return nullptr;
            }
            engine::MenuItem* a = MenuItemImage::create(pictures[0], pictures[1], pictures[2]);
            engine::MenuItem* b = MenuItemImage::create(pictures[3], pictures[4], pictures[5]);
            if (!a || !b) return nullptr;
            engine::MenuItem* item = MenuItemToggleInOut::createWithTarget(callback, {a, b});
            if (item) initBtnPositions(item, 1, 1, 2, 97, 0);
            return item;
        }
        case kPause: {
            engine::MenuItem* item = makeSlideItem("buttons/pause.png", "buttons/pause_hover.png", true, callback);
            if (item) initBtnPositions(item, -1, 1, 1, 0, 0);
            return item;
        }
        default:
            return nullptr;
    }
}

// All other overloads end here. Null is returned when the menu is gone, the id is not accepted or
// the item could not be made, so callers must check before using the result.
engine::MenuItem* StandardButtons::addButton(int id, const MenuCallback& callback,
                                             const std::vector<std::string>& pictures) {
    if (!_menu) {
        engine::logPrint(engine::LOG_WARN, "vq", "StandardButtons: no menu for button %i", id);
        return nullptr;
    }
    // Rejects ids outside the range and the two numbers inside it that have no button, without
    // logging an error.
    if (id < kHome || id > kPause || id == 3008 || id == 3012) return nullptr;
    engine::MenuItem* item = makeItem(id, callback, pictures);
    if (!item) {
        engine::logPrint(engine::LOG_ERROR, "vq", "StandardButtons: button %i could not be made", id);
        return nullptr;
    }
    if (auto* m = moveSupport(item)) m->setMoveDuration(0.5f);
    // The id doubles as the tag, and every later lookup through getButton depends on it.
    item->setTag(id);
    _menu->addChild(item);
    if (Debugger::flag7) {
        if (id != kPlay) item->setOpacity(0);
        if (id == kMute || id == kMuteBottom) item->setVisible(false);
    }
    // These buttons lead to another screen or dialog, so the menu is disabled just before the
    // click is handled and a second tap cannot start another flow. Whoever supplies the callback
    // must call enableMenu if the player stays on this screen.
    if (id == kHome || id == kPlay || id == kMoreGames || id == kForParents || id == kNext) {
        if (auto* sprite = dynamic_cast<MenuItemSprite*>(item)) sprite->setPreClickCallback([this]() { disableMenu(); });
    }
    if (id == kSettings) makeNoSoundIndicator();
    return item;
}

// Coordinates count from the middle of the layout, and a and b choose the corner. Bit 1 of flags
// makes the item leave sideways, bit 2 vertically. For a 100 x 100 item at the top right of 1024 x
// 768 with no margins and flags 1, dx = dy = 70, so it rests at (442, 314) and leaves to (582,
// 314).
void StandardButtons::initBtnPositions(engine::MenuItem* item, int a, int b, int flags, float marginX, float marginY) {
    if (!item) return;
    const float W = _layoutSize.width, H = _layoutSize.height;
    const engine::Size s = item->getContentSize();
    const float dx = marginX + s.width / 2 + 20;
    const float dy = marginY + s.height / 2 + 20;
    const engine::Vec2 in(a * (W / 2 - dx), b * (H / 2 - dy));
    const engine::Vec2 out((flags & 1) ? a * (W / 2 + dx) : in.x, (flags & 2) ? b * (H / 2 + dy) : in.y);
    if (auto* m = moveSupport(item)) {
        m->setMovedInPos(in);
        m->setMovedOutPos(out);
        // In slide mode a movable item starts off screen and needs moveIn to appear. In other
        // cases it is put at its resting place at once.
        item->setPosition(_slideMode && m->getMoveEnabled() ? out : in);
    } else {
        item->setPosition(in);
    }
}

engine::MenuItem* StandardButtons::getButton(int id) const {
    if (!_menu) return nullptr;
    return dynamic_cast<engine::MenuItem*>(_menu->getChildByTag(id));
}

void StandardButtons::enableMenu() {
    if (_menu) _menu->setEnabled(true);
}

void StandardButtons::disableMenu() {
    if (_menu) _menu->setEnabled(false);
}

void StandardButtons::setSoundEnabled(bool enabled) {
    if (_menu) _menu->setSoundEnabled(enabled);
}

// Switches touch handling as well as the enabled state, whereas enableMenu and disableMenu change
// the enabled state alone.
void StandardButtons::setTouchEnabled(bool enabled) {
    if (!_menu) return;
    if (enabled)
        _menu->enableTouch();
    else
        _menu->disableTouch();
    _menu->setEnabled(enabled);
}

void StandardButtons::setButtonEnabled(int id, bool enabled) {
    if (engine::MenuItem* item = getButton(id)) item->setEnabled(enabled);
}

void StandardButtons::simulatePressButton(int id) {
    if (engine::MenuItem* item = getButton(id)) item->activate();
}

// Adds up the offsets of item, menu and bar, so the result is in the space of the bar's parent;
// scale and rotation are not considered. A missing button gives ZERO, which a caller cannot tell
// from a real position at the origin.
engine::Vec2 StandardButtons::getButtonPosition(int id) const {
    engine::MenuItem* item = getButton(id);
    if (!item) return engine::Vec2::ZERO;
    return item->getPosition() + _menu->getPosition() + getPosition();
}

engine::Size StandardButtons::getButtonSize(int id) const {
    engine::MenuItem* item = getButton(id);
    return item ? item->getContentSize() : engine::Size::ZERO;
}

// Gives restart the corner when next is hidden and the place 121 further in when next is visible.
void StandardButtons::placeRestart(bool nextVisible) {
    engine::MenuItem* restart = getButton(kRestart);
    if (!restart) return;
    engine::MenuItem* next = getButton(kNext);
    if (nextVisible)
        initBtnPositions(restart, 1, 1, 2, 121, 0);
    else
        initBtnPositions(restart, 1, 1, 1, 0, 0);
    // In slide mode initBtnPositions has just parked restart off screen. This brings it straight
    // to its resting place when there is no next button, or when next lies below both limits.
    const bool jump = !next || (next->getPositionX() < 512 && next->getPositionY() < 384);
    if (jump) {
        if (auto* m = moveSupport(restart)) restart->setPosition(m->getMovedInPos());
    }
}

void StandardButtons::setButtonVisible(int id, bool visible) {
    engine::MenuItem* item = getButton(id);
    if (!item) return;
    item->setVisible(visible);
    // Next and restart compete for one corner, so showing or hiding next moves restart. Showing
    // restart looks at whether next is visible, while hiding restart moves nothing.
    if (id == kNext) {
        if (getButton(kRestart)) placeRestart(visible);
    } else if (id == kRestart && visible) {
        engine::MenuItem* next = getButton(kNext);
        placeRestart(next && next->isVisible());
    }
}

void StandardButtons::runPulsing(int id) {
    if (engine::MenuItem* item = getButton(id)) item->runAction(pulse(item));
}

// Stops every action on the item, not just the pulse, and leaves it at whatever scale it had
// reached.
void StandardButtons::stopPulsing(int id) {
    if (engine::MenuItem* item = getButton(id)) item->stopAllActions();
}

// Starts the slide on each child that supports it and then the pulse on the play button. moveOut
// and moveOutNow are the counterparts, and both end the pulse.
void StandardButtons::moveIn() {
    if (!_menu) return;
    for (engine::Node* child : _menu->getChildren())
        if (auto* m = moveSupport(child)) m->moveIn(false);
    runPulsing(kPlay);
}

void StandardButtons::moveOut() {
    if (!_menu) return;
    for (engine::Node* child : _menu->getChildren())
        if (auto* m = moveSupport(child)) m->moveOut(false);
    stopPulsing(kPlay);
}

void StandardButtons::moveOutNow() {
    if (!_menu) return;
    for (engine::Node* child : _menu->getChildren())
        if (auto* m = moveSupport(child)) m->moveOutNow(false);
    stopPulsing(kPlay);
}

void StandardButtons::pauseAllActions() {
    if (!_menu) return;
    for (engine::Node* child : _menu->getChildren()) child->pause();
}

void StandardButtons::resumeAllActions() {
    if (!_menu) return;
    for (engine::Node* child : _menu->getChildren()) child->resume();
}

// ---- mute ------------------------------------------------------------------------------------------

void StandardButtons::setToggleStateIndex(unsigned i) {
    if (auto* toggle = dynamic_cast<engine::MenuItemToggle*>(getButton(kMute))) toggle->setSelectedIndex(i);
}

// Brings the toggles of all entered bars in line with the stored setting, which counts as on when
// nothing has been saved. Index 0 shows sound on, index 1 muted; bars without a kMute toggle are
// passed over.
void StandardButtons::refreshAllMuteButtons() {
    const bool on = store()->getBoolForKey("soundEnabled", true);
    for (StandardButtons* bar : instances) bar->setToggleStateIndex(on ? 0 : 1);
}

void StandardButtons::enableAllMutes(bool enabled) {
    engine::logPrint(engine::LOG_DEBUG, "vq", "instances size=%i", static_cast<int>(instances.size()));
    for (StandardButtons* bar : instances) bar->setButtonEnabled(kMute, enabled);
}

void StandardButtons::setMuteButtonVertical(bool on) {
    _muteVertical = on;
    if (engine::MenuItem* item = getButton(kMuteBottom)) {
        if (on)
            initBtnPositions(item, 1, -1, 1, 0, 121);
        else
            initBtnPositions(item, 1, -1, 2, _muteRightCornerDown ? 10.0f : 121.0f, 0);
    }
}

void StandardButtons::setMuteButtonRightCornerDown(bool on) {
    _muteRightCornerDown = on;
    if (engine::MenuItem* item = getButton(kMuteBottom)) {
        if (_muteVertical)
            initBtnPositions(item, 1, -1, 1, 0, 121);
        else
            initBtnPositions(item, 1, -1, 2, on ? 10.0f : 121.0f, 0);
    }
}

// Runs after the toggle has changed, so the selected index is already the new state. The caller's
// own callback comes first, at a time when the stored soundEnabled value is still the old one. A
// sender that is not a MuteToggle is handled as switching the sound on.
void StandardButtons::buttonMuteCallback(engine::Ref* sender) {
    auto* toggle = dynamic_cast<MuteToggle*>(sender);
    if (toggle && toggle->getOwnCallback()) toggle->getOwnCallback()(toggle);
    // With this audio type the music volume and the stored setting are left alone, and the own
    // callback called above has to do the whole job.
    if (Shared::audioType == 1) {
        engine::logPrint(engine::LOG_INFO, "vq", "StandardButtons: mute has to be done in the button's own callback");
        return;
    }
    SoundsController* sound = SoundsController::shared();
    bool soundOn;
    if (toggle && toggle->getSelectedIndex() == 1) {
        // The volume must be saved before it is set to 0, otherwise the 0 would be saved. Muting
        // at 0.5 stores 0.5; unmuting reads 0.5 back, applies it and then stores 0. With nothing
        // stored, 0.7 is used.
        store()->setFloatForKey("BackgroundMusicVolumeAtMute", sound->getBackgroundMusicVolume());
        sound->setBackgroundMusicVolume(0, true);
        sound->pauseBackgroundMusic();
        soundOn = false;
    } else {
        sound->setBackgroundMusicVolume(store()->getFloatForKey("BackgroundMusicVolumeAtMute", 0.7f), true);
        store()->setFloatForKey("BackgroundMusicVolumeAtMute", 0);
        sound->resumeBackgroundMusic();
        soundOn = true;
    }
    store()->setBoolForKey("soundEnabled", soundOn);
    engine::logPrint(engine::LOG_DEBUG, "vq", "StandardButtons:soundEnabled=%i", soundOn ? 1 : 0);
    store()->flush();
}

// The pointer is null before a settings button is added and again after onExit, so a report at
// either time has no effect.
void StandardButtons::muteCallback(bool muted) {
    if (_menu && _noSoundIndicator) _noSoundIndicator->setVisible(muted);
}

// ---- flows -----------------------------------------------------------------------------------------

void StandardButtons::closeWebView() {
    ParentAreaServices& services = ParentAreaServices::get();
    if (services.isWebViewInitiated()) services.removeWebView();
}

// First step of the for-parents flow: gate, then onParentalLockForParents, then openForParents.
// The click has usually disabled the menu, so each way out has to enable it again, including the
// case where no gate could be made.
void StandardButtons::showParentalLockForParents(engine::Ref*) {
    std::weak_ptr<bool> alive = _alive;
    ParentalLock* gate = ParentalLock::create(
        [this, alive](bool passed) {
            auto token = alive.lock();
            if (token && *token) onParentalLockForParents(passed);
        },
        ParentalLock::SectionForParents);
    if (gate)
        gate->open();
    else
        enableMenu();
}

void StandardButtons::onParentalLockForParents(bool passed) {
    if (passed)
        openForParents();
    else
        enableMenu();
}

// The menu stays disabled while the parents' area is open and is enabled from the callback,
// provided the bar still exists by then.
void StandardButtons::openForParents() {
    std::weak_ptr<bool> alive = _alive;
    ParentAreaServices::get().showForParents([this, alive]() {
        auto token = alive.lock();
        if (token && *token) enableMenu();
    });
}

void StandardButtons::openMoreGames(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    std::weak_ptr<bool> alive = _alive;
    // The name is the key that pickMoreGamesIcon chose, carried over from the icon. It is empty
    // when the sender is not a node.
    ParentAreaServices::get().showMoreGames(node ? node->getName() : std::string(), [this, alive]() {
        auto token = alive.lock();
        if (token && *token) enableMenu();
    });
}

void StandardButtons::lockParent(engine::Ref*) {
    std::weak_ptr<bool> alive = _alive;
    ParentalLock* gate = ParentalLock::create(
        [this, alive](bool passed) {
            auto token = alive.lock();
            if (token && *token) onParentalLock(passed);
        },
        ParentalLock::SectionStore);
    if (gate) gate->open();
}

void StandardButtons::onParentalLock(bool passed) {
    if (!passed) {
        enableMenu();
        return;
    }
    VqLocalytics::tagEvent("Cross Promo", "Cross Promo - Download", "succesful");
    const int i = promoCode == 2 ? 1 : 0;
    NativeManager* native = NativeManager::shared();
    // The game link is tried first and used only if the device reports it can open it. Otherwise
    // the store link is opened, and if that is empty too the press is just logged.
    const std::string& link = promoGameLink[i];
    if (!link.empty() && native->canOpenUrl(link))
        native->openUrl(link);
    else if (!promoStoreLink[i].empty())
        native->openUrl(promoStoreLink[i]);
    else
        engine::logPrint(engine::LOG_WARN, "vq", "StandardButtons: no link for promotion %i", promoCode);
}

// Takes the text of a finished download and shows the matching promotion button. Calling it again
// is fine: a later code changes the pictures of the button that is already there.
void StandardButtons::promoAnimation(bool succeeded, const std::string& text) {
    if (!succeeded) {
        engine::logPrint(engine::LOG_WARN, "vq", "StandardButtons: promotion download failed");
        return;
    }
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    // Strips surrounding white space, so " 2\r\n" gives first = last = 1 and the code "2". Text
    // made of white space alone has no first character and becomes empty, which the next test
    // rejects.
    const std::string code = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    // The whole trimmed text must be the code. "12" or the body of an error page is refused, and
    // promoCode keeps its former value.
    if (code != "1" && code != "2") {
        engine::logPrint(engine::LOG_WARN, "vq", "StandardButtons: no promotion code in the download (%zu bytes)",
                         text.size());
        return;
    }
    // The new code is stored before the menu and pictures are checked, so it stays set even when
    // no button can be shown.
    promoCode = code == "2" ? 2 : 1;
    if (!_menu) return;
    const std::string* pictures = promoPictures[promoCode - 1];
    engine::Sprite* normal = makePictureSprite(pictures[0], false);
    engine::Sprite* pressed = makePictureSprite(pictures[1], false);
    if (!normal || !pressed) {
        engine::logPrint(engine::LOG_ERROR, "vq", "StandardButtons: no pictures for promotion %i", promoCode);
        return;
    }
    // Swapping the pictures keeps the existing item with its position, callback and running pulse,
    // and avoids a second button in the same place. Its callback reads promoCode when pressed, so
    // it follows the new code.
    if (auto* item = dynamic_cast<MenuItemSprite*>(_menu->getChildByTag(kPromoItemTag))) {
        item->setNormalImage(normal);
        item->setSelectedImage(pressed);
        return;
    }
    MenuItemSpriteInOut* item = MenuItemSpriteInOut::create(normal, pressed, [this](engine::Ref* sender) {
        lockParent(sender);
    });
    if (!item) return;
    item->setPreClickCallback([this]() { disableMenu(); });
    // The margin of 121 from the bottom lifts it above the corner on the side where kMoreGames
    // also sits.
    initBtnPositions(item, rtl() ? -1 : 1, -1, 1, 0, 121);
    item->setMoveDuration(0.5f);
    item->setTag(kPromoItemTag);
    _menu->addChild(item);
    item->runAction(pulse(item));
}

// Created on the first call and kept until the program ends, so the pointer can be held without
// ownership.
AppStorePopUpManager* AppStorePopUpManager::shared() {
    static AppStorePopUpManager* manager = new AppStorePopUpManager();
    return manager;
}

void AppStorePopUpManager::openAppStoreInPopUp(int appNumber) {
    engine::logPrint(engine::LOG_DEBUG, "vq", "AppStorePopUpManager: no store pop-up on this platform (app %i)",
                     appNumber);
}

namespace {
// Opens `link` with the application's URL opener once the gate of `section` is passed.
void openBehindGate(const std::string& link, ParentalLock::Section section) {
    if (link.empty()) {
        engine::logPrint(engine::LOG_WARN, "vq", "StandardButtons: no link configured");
        return;
    }
    // The link is captured by value because the answer arrives after this function has returned. A
    // refused gate opens nothing.
    ParentalLock* gate = ParentalLock::create(
        [link](bool passed) {
            if (!passed) return;
            if (engine::Application* app = engine::Application::getInstance()) app->openURL(link);
        },
        section);
    if (gate) gate->open();
}
}  // namespace

void StandardButtons::moreGamesWin() {
    openBehindGate(storeSearchLink, ParentalLock::SectionStore);
}

void StandardButtons::forParentsWin() {
    openBehindGate(webLink, ParentalLock::SectionWebsite);
}

// ---- labels and icons ------------------------------------------------------------------------------

Label* StandardButtons::createButtonLabel(const std::string& text, const std::string& font, float size, float y) {
    Label* label = Label::create(text, font, size, engine::Size::ZERO, engine::TextHAlignment::CENTER,
                                 engine::TextVAlignment::CENTER);
    if (!label) return nullptr;
    label->setColor(engine::Color3B::WHITE);
    label->setAnchorPoint(engine::Vec2::ZERO);
    label->setTag(kLabelTag);
    label->enableOutline(engine::Color4B(1, 101, 124, 255), 6);
    label->setPosition(engine::Vec2(0, y));
    return label;
}

void StandardButtons::addButtonLabel(const std::string& text, engine::Node* item, int zOrder) {
    if (!item) return;
    if (Label* label = createButtonLabel(text, getFont(kButtonFont), 33, _labelY + 2)) item->addChild(label, zOrder);
}

// Chooses the game to advertise by going through groups from most to least wanted and picking at
// random within the first that is not empty. The returned sprite carries the record's key as its
// name. Null means the list has no usable records or the picture did not load.
engine::Sprite* StandardButtons::pickMoreGamesIcon() {
    struct Record {
        std::string key, icon, link;
        bool promo = false, family = false;
    };
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const engine::ValueMap list = files->getValueMapFromFile("vqlists/Promo.plist");
    std::vector<Record> records;
    int familyCount = 0, promotedCount = 0;
    for (const auto& entry : list) {
        // Entries that are not maps are skipped, so one of another type does not spoil the rest of
        // the list.
        if (entry.second.getType() != engine::Value::Type::MAP) continue;
        const engine::ValueMap& m = entry.second.asValueMap();
        Record r;
        r.key = entry.first;
        auto get = [&m](const char* k) {
            auto it = m.find(k);
            return it == m.end() ? engine::Value::Null : it->second;
        };
        r.icon = get("icon").asString();
        r.link = get("urlscheme").asString();
        r.promo = get("promo").asBool();
        r.family = std::find(familyKeys.begin(), familyKeys.end(), r.key) != familyKeys.end();
        familyCount += r.family;
        promotedCount += (r.promo && !r.family);
        records.push_back(r);
    }
    if (records.empty()) return nullptr;
    NativeManager* native = NativeManager::shared();
    // A game counts as installed when the device can open its link.
    auto notInstalled = [native](const Record& r) { return !native->canOpenUrl(r.link); };
    std::vector<const Record*> candidates;
    const std::string gameId = Shared::getGameId();
    if (std::find(familyKeys.begin(), familyKeys.end(), gameId) != familyKeys.end()) {
        // Moves family records to the front, so the first familyCount entries are exactly those.
        // With 6 records of which 2 are family, the loop below looks at indices 0 and 1.
        std::stable_sort(records.begin(), records.end(),
                         [](const Record& a, const Record& b) { return a.family && !b.family; });
        for (int i = 0; i < familyCount; ++i)
            if (notInstalled(records[i])) candidates.push_back(&records[i]);
    }
    // Sorting again is allowed only because candidates is empty here: it holds pointers into
    // records, and after a sort they would point at different games.
    if (candidates.empty()) {
        std::stable_sort(records.begin(), records.end(),
                         [](const Record& a, const Record& b) { return a.promo && !b.promo; });
        const size_t promoted = std::min(records.size(), static_cast<size_t>(promotedCount));
        for (size_t i = 0; i < promoted; ++i)
            if (notInstalled(records[i])) candidates.push_back(&records[i]);
        if (candidates.empty()) {
            for (size_t i = promoted; i < records.size(); ++i)
                if (notInstalled(records[i])) candidates.push_back(&records[i]);
        }
        // Every game is installed by this point, so the promoted ones are offered regardless.
        if (candidates.empty()) {
            for (size_t i = 0; i < promoted; ++i) candidates.push_back(&records[i]);
        }
    }
    // Neither modulo can divide by zero: records was checked above, and candidates is used only
    // when it has entries. The choice from all records is reached when nothing is promoted and
    // every game is installed.
    const Record& chosen = candidates.empty() ? records[static_cast<size_t>(lrand48()) % records.size()]
                                              : *candidates[static_cast<size_t>(lrand48()) % candidates.size()];
    // A bare name is looked up as "icons/<name>.png"; a path is taken as it stands.
    const bool path = chosen.icon.find('/') != std::string::npos ||
                      (chosen.icon.size() > 4 && chosen.icon.compare(chosen.icon.size() - 4, 4, ".png") == 0);
    // "foo" becomes "icons/foo.png", while "a/foo" and "foo.png" are used unchanged. The length
    // test in front of the comparison keeps size() - 4 from wrapping around on short names.
    engine::Sprite* icon = makePictureSprite(path ? chosen.icon : "icons/" + chosen.icon + ".png", false);
    if (icon) icon->setName(chosen.key);
    return icon;
}

}  // namespace vq
