/*
 * Builds a sideways-scrolling map of level buttons over a row of backgrounds and keeps the highest
 * open level easy to find with a pulse, a centring move and an edge arrow. The configuration form
 * builds everything during init. The list form only records its input there; entering the scene
 * then makes the nearby backgrounds and starts texture loads, whose last completions add the rest.
 * Both forms find buttons by tag through the level menu, and the open level number must match
 * those tags. Leaving the scene clears the menu pointers, which turns later lookups into no-ops.
 */
#include "ui/SelectLevelScene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/GameScene.h"
#include "core/Shared.h"
#include "core/VisibleRect.h"
#include "core/platform/NativeManager.h"
#include "core/platform/VqLocalytics.h"
#include "engine/ActionInterval.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"
#include "ui/MMenu.h"
#include "ui/StandardButtons.h"
#include "ui/TouchableNode.h"

namespace vq {

// The scene that entered last, or null. The list form's loading steps compare it with `this`, so a
// texture that arrives after the scene was left or replaced changes nothing.
SelectLevelScene* SelectLevelScene::instance = nullptr;

// The slot owns a reference of its own, so isDone can still be asked after the node has dropped a
// finished action. The stop has to come before the release, and clearing the slot makes a second
// call do nothing.
void stopAndReleaseAction(engine::Node* node, engine::Action** slot) {
    if (!slot || !*slot) return;
    if (node && !(*slot)->isDone()) node->stopAction(*slot);
    (*slot)->release();
    *slot = nullptr;
}

namespace {
// One beat lasts a second, half of it growing to 1.2 and half shrinking back to 1.0. It never
// finishes by itself; it ends when the node's actions are stopped or the node is removed with
// cleanup.
engine::Action* scalePulse() {
    return engine::RepeatForever::create(
        engine::Sequence::create(engine::ScaleTo::create(0.5f, 1.2f), engine::ScaleTo::create(0.5f, 1.0f)));
}

// An absent key gives the shared Null value instead of adding an entry. The result is a reference
// into the map, so the map must outlive its use; callers that need a list or a map check the type
// first.
const engine::Value& lookup(const engine::ValueMap& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? engine::Value::Null : it->second;
}
}  // namespace

engine::Scene* SelectLevelScene::scene(const std::string& path, unsigned highestOpenLevel,
                                       LevelCallback levelCallback, BackCallback backCallback) {
    SelectLevelScene* map = create(path, highestOpenLevel, std::move(levelCallback), std::move(backCallback));
    if (!map) return nullptr;
    engine::Scene* s = engine::Scene::create();
    if (!s) return nullptr;
    s->addChild(map);
    return s;
}

// Opens one level past the finished ones, up to the level count: with 10 levels, 3 finished gives
// 4 and 10 finished gives 10. A negative result becomes 0 before the cast, which would otherwise
// wrap it to a huge unsigned level.
engine::Scene* SelectLevelScene::scene(const std::string& path, LevelCallback levelCallback,
                                       BackCallback backCallback) {
    const int count = Shared::getNumberOfLevelsCount(false);
    const int open = std::min(count, Shared::getNumberOfFinishedLevel(false) + 1);
    return scene(path, static_cast<unsigned>(std::max(open, 0)), std::move(levelCallback), std::move(backCallback));
}

SelectLevelScene* SelectLevelScene::create(const std::string& path, unsigned highestOpenLevel,
                                           LevelCallback levelCallback, BackCallback backCallback) {
    auto* map = new SelectLevelScene();
    if (!map->init(path, highestOpenLevel, std::move(levelCallback), std::move(backCallback))) {
        // Deleted directly because the object is not in the autorelease pool yet; that happens
        // only after init succeeds.
        delete map;
        return nullptr;
    }
    map->autorelease();
    return map;
}

engine::Scene* SelectLevelScene::scene(const std::vector<ButtonInfo>& buttons,
                                       const std::vector<BackgroundInfo>& backgrounds,
                                       const std::vector<engine::MenuItem*>& extraItems,
                                       const std::vector<engine::Node*>& pictures, BackCallback backCallback,
                                       const std::string& arrowPicture, const FlurryPic& touchAreas,
                                       const std::string& imageSuffix, int buttonStage) {
    SelectLevelScene* map = create(buttons, backgrounds, extraItems, pictures, std::move(backCallback), arrowPicture,
                                   touchAreas, imageSuffix, buttonStage);
    if (!map) return nullptr;
    engine::Scene* s = engine::Scene::create();
    if (!s) return nullptr;
    s->addChild(map);
    return s;
}

SelectLevelScene* SelectLevelScene::create(const std::vector<ButtonInfo>& buttons,
                                           const std::vector<BackgroundInfo>& backgrounds,
                                           const std::vector<engine::MenuItem*>& extraItems,
                                           const std::vector<engine::Node*>& pictures, BackCallback backCallback,
                                           const std::string& arrowPicture, const FlurryPic& touchAreas,
                                           const std::string& imageSuffix, int buttonStage) {
    auto* map = new SelectLevelScene();
    // The suffix and the stage are not passed to init. They are set here because the loading that
    // starts in onEnter reads them.
    map->_imageSuffix = imageSuffix;
    map->_buttonStage = buttonStage;
    if (!map->init(buttons, backgrounds, extraItems, pictures, std::move(backCallback), arrowPicture, touchAreas)) {
        delete map;
        return nullptr;
    }
    map->autorelease();
    return map;
}

// Gives back the references the two slots still hold. The instance pointer is cleared only if it
// still names this scene, since another one may have entered in the meantime.
SelectLevelScene::~SelectLevelScene() {
    if (_delayedCentring) _delayedCentring->release();
    if (_centringMove) _centringMove->release();
    if (instance == this) instance = nullptr;
}

// Parses "x,y": "120,45" gives (120, 45). Without a comma the whole text is x and y is 0, so "120"
// gives (120, 0), because strtof returns 0 for text it cannot read. Spaces after the comma are
// skipped.
engine::Vec2 SelectLevelScene::strToPoint(const std::string& text) {
    if (text.empty()) return engine::Vec2::ZERO;
    const size_t comma = text.find(',');
    const std::string first = text.substr(0, comma);
    const std::string second = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    return engine::Vec2(std::strtof(first.c_str(), nullptr), std::strtof(second.c_str(), nullptr));
}

bool SelectLevelScene::init(const std::string& path, unsigned highestOpenLevel, LevelCallback levelCallback,
                            BackCallback backCallback) {
    if (!SlidableScene::init()) return false;
    _delayedLoad = false;
    _levelCallback = std::move(levelCallback);
    _backCallback = std::move(backCallback);
    // The open level and the complete flag have to be set before initScreenConfig, which uses them
    // to enable buttons and choose the one that pulses.
    _highestOpenLevel = highestOpenLevel;
    _complete = static_cast<int>(highestOpenLevel) >= Shared::getNumberOfLevelsCount(false);
    initScreenConfig(path);

    placeAtStartButton();
    // Inside the bounds before any move starts: the engine's moves add up with outside changes,
    // so a clamp during the move would shift where it ends.
    checkBounds();
    // Runs after placeAtStartButton, so the view visibly travels. With 10 of 10 levels open it
    // starts at button 8 and goes to button 1; with 7 open it starts at 5 and goes to 7.
    centerViewToButton(levelButton(_complete ? 1 : static_cast<int>(_highestOpenLevel)));
    return true;
}

void SelectLevelScene::placeAtStartButton() {
    const engine::Rect visible = VisibleRect::getVisibleRect();
    // Starts two buttons before the open one, or at button 3 for the first levels: 7 gives 5,
    // while 1 and 2 give 3. The start is therefore never the open button itself.
    const int startTag = _highestOpenLevel <= 2 ? 3 : static_cast<int>(_highestOpenLevel) - 2;
    if (engine::Node* start = levelButton(startTag)) {
        // Puts the button in the middle of the screen: with the middle at 512 and the button at
        // 900 in the content, the content moves to -388. If the button does not exist, the
        // position stays as it was.
        _contentNode->setPosition(engine::Vec2(visible.getMidX() - buttonContentX(start), 0));
    }
}

// Lets a drag that begins on a menu still scroll the map. The handlers call the base class
// directly, so they do not go through the firstTouch test in onTouchesBegan, but a new touch
// cancels the centring here as well.
void SelectLevelScene::forwardMenuTouches(MMenu* menu) {
    menu->setTouchesBeganCallback([this](const std::vector<engine::Touch*>& t, engine::Event* e) {
        SlidableScene::onTouchesBegan(t, e);
        stopAndReleaseAction(this, &_delayedCentring);
        stopAndReleaseAction(_contentNode, &_centringMove);
    });
    menu->setTouchesMovedCallback(
        [this](const std::vector<engine::Touch*>& t, engine::Event* e) { SlidableScene::onTouchesMoved(t, e); });
    menu->setTouchesEndedCallback(
        [this](const std::vector<engine::Touch*>& t, engine::Event* e) { SlidableScene::onTouchesEnded(t, e); });
}

void SelectLevelScene::initScreenConfig(const std::string& path) {
    const engine::ValueMap config = engine::FileUtils::getInstance()->getValueMapFromFile(path);
    // An empty configuration is only logged. The scene still gets its menus and home button, just
    // no backgrounds or level buttons.
    if (config.empty()) engine::logPrint(engine::LOG_WARN, "vq", "SelectLevelScene: no configuration in %s", path.c_str());

    // The running left edge of the next background. A picture that cannot be made takes no room:
    // widths 1000, a failed one and 800 place the last at 1000 and give a content width of 1800.
    float sum = 0;
    const engine::Value& backgrounds = lookup(config, "background");
    if (backgrounds.getType() == engine::Value::Type::VECTOR) {
        for (const engine::Value& v : backgrounds.asValueVector()) {
            engine::Sprite* picture = engine::Sprite::create(v.asString());
            if (!picture) {
                engine::logPrint(engine::LOG_ERROR, "vq", "SelectLevelScene: background %s missing", v.asString().c_str());
                continue;
            }
            picture->setAnchorPoint(engine::Vec2::ZERO);
            picture->setPosition(engine::Vec2(sum, 0));
            _contentNode->addChild(picture);
            sum += picture->getContentSize().width;
        }
    }
    _contentWidth = sum;

    _levelMenu = MMenu::create();
    _extraMenu = MMenu::create();
    for (MMenu* menu : {_levelMenu, _extraMenu}) forwardMenuTouches(menu);

    const engine::Value& buttons = lookup(config, "buttons");
    if (buttons.getType() == engine::Value::Type::MAP) {
        for (const auto& entry : buttons.asValueMap()) {
            if (entry.second.getType() != engine::Value::Type::MAP) continue;
            const engine::ValueMap& b = entry.second.asValueMap();
            const std::string base = lookup(b, "path").asString();
            const std::string callbackText = lookup(b, "callback").asString();
            const int level = lookup(b, "level").asInt();
            engine::Sprite* normal = engine::Sprite::create(base + _imageSuffix);
            engine::Sprite* pressed = engine::Sprite::create(base + "_hover" + _imageSuffix);
            engine::Sprite* locked = engine::Sprite::create(base + "_locked" + _imageSuffix);
            // The locked picture is left out of this test, so an entry without one still goes on
            // to create the item.
            if (!normal || !pressed) {
                engine::logPrint(engine::LOG_ERROR, "vq", "SelectLevelScene: button %s missing", base.c_str());
                continue;
            }
            // The lambda takes copies of the text and the level, because the configuration map is
            // gone when this function returns.
            MenuItemSprite* item = MenuItemSprite::create(normal, pressed, locked, [this, callbackText, level](engine::Ref*) {
                univesralButtonCallback(callbackText, level);
            });
            if (!item) continue;
            // With 4 as the highest open level, buttons 0 to 4 can be pressed and 5 cannot; a
            // negative level is always disabled. Just button 4 pulses, and none does once the map
            // is complete.
            item->setEnabled(level >= 0 && static_cast<unsigned>(level) <= _highestOpenLevel);
            if (level >= 0 && static_cast<unsigned>(level) == _highestOpenLevel && !_complete) item->runAction(scalePulse());
            // In this form the tag is the level number from the configuration; the list form uses
            // the zero-based index in its list. levelButton relies on it in both.
            item->setTag(level);
            item->setPosition(strToPoint(lookup(b, "pos").asString()));
            _levelMenu->addChild(item);
        }
    }
    // The level buttons belong to the scrolling content and lie above its backgrounds. The extra
    // menu goes to the overlay, where updateArrow also places its arrow by screen position.
    _contentNode->addChild(_levelMenu, 100);
    _overlayNode->addChild(_extraMenu, 200);

    const engine::Value& others = lookup(config, "other");
    if (others.getType() == engine::Value::Type::MAP) {
        for (const auto& entry : others.asValueMap()) {
            if (entry.second.getType() != engine::Value::Type::MAP) continue;
            const engine::ValueMap& o = entry.second.asValueMap();
            engine::Sprite* picture = engine::Sprite::create(lookup(o, "path").asString());
            if (!picture) continue;
            picture->setPosition(strToPoint(lookup(o, "pos").asString()));
            _contentNode->addChild(picture);
        }
    }
    _arrowPicture = lookup(config, "ArrowPath").asString();

    _buttonBar = StandardButtons::create();
    if (_buttonBar) {
        _buttonBar->addButton(StandardButtons::kHome, [this](engine::Ref*) { backButtonCallback(); });
        _overlayNode->addChild(_buttonBar);
    }
    _arrowAllowed = true;
}

// Null when no button has the tag, and also after onExit has cleared the menu, so callers must
// check the result.
engine::Node* SelectLevelScene::levelButton(int level) const {
    return _levelMenu ? _levelMenu->getChildByTag(level) : nullptr;
}

engine::Node* SelectLevelScene::getArrow() const {
    return _arrow;
}

// Adds the menu's offset to turn a position within the menu into one within the content node,
// which the scrolling calculations use.
float SelectLevelScene::buttonContentX(engine::Node* button) const {
    return button->getPositionX() + (_levelMenu ? _levelMenu->getPositionX() : 0);
}

void SelectLevelScene::onEnter() {
    // Has to be set before delayedLoad and generateFlurry, which return at once unless this scene
    // is the current instance.
    instance = this;
    SlidableScene::onEnter();
    VqLocalytics::runTimeEvent();
    scheduleUpdate();
    if (_delayedLoad) {
        delayedLoad();
        for (size_t i = 0; i < _touchAreas.sizes.size(); ++i) generateFlurry(static_cast<int>(i));
    }
}

// Removing the level buttons with cleanup also ends their pulses, and the centring actions are
// stopped while their nodes are still at hand. The pointers are cleared after the base class has
// exited, since the nodes belong to their parents and not to these fields. The instance is kept if
// another scene has already entered and claimed it.
void SelectLevelScene::onExit() {
    if (_levelMenu) _levelMenu->removeAllChildrenWithCleanup(true);
    stopAndReleaseAction(this, &_delayedCentring);
    stopAndReleaseAction(_contentNode, &_centringMove);
    SlidableScene::onExit();
    _levelMenu = nullptr;
    _extraMenu = nullptr;
    _buttonBar = nullptr;
    _arrow = nullptr;
    if (instance == this) instance = nullptr;
    unscheduleUpdate();
}

void SelectLevelScene::onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* event) {
    if (!firstTouch(touches)) return;
    SlidableScene::onTouchesBegan(touches, event);
    // A centring move left running would pull the content away from the finger.
    stopAndReleaseAction(this, &_delayedCentring);
    stopAndReleaseAction(_contentNode, &_centringMove);
}

void SelectLevelScene::onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* event) {
    SlidableScene::onTouchesMoved(touches, event);
}

void SelectLevelScene::onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* event) {
    SlidableScene::onTouchesEnded(touches, event);
}

void SelectLevelScene::update(float dt) {
    // The base class goes first, so any scrolling it does is already in the position that
    // updateArrow reads in this frame.
    SlidableScene::update(dt);
    if (!_complete) updateArrow();
}

// Points to the open level while its button is off screen. With the screen from 0 to 1000 and a
// button 100 wide, p is the button's screen x plus 25. A button at -50 gives p = -25 and an arrow
// at 50 on the left; one at 1030 gives 1055, over the limit of 1050, and a turned arrow at 950. In
// between, the arrow goes away. Exactly on a limit nothing changes, so the arrow does not flicker
// there.
void SelectLevelScene::updateArrow() {
    engine::Node* b = levelButton(static_cast<int>(_highestOpenLevel));
    if (!b || !_contentNode || !_overlayNode) return;
    const engine::Rect visible = VisibleRect::getVisibleRect();
    const float L = visible.getMinX(), R = visible.getMaxX();
    const float w = b->getContentSize().width;
    const float p = _contentNode->getPositionX() - L + buttonContentX(b) + w / 4;
    // Called only while _arrowAllowed is set and clears it whether or not the picture loads. That
    // gives one attempt each time the button leaves the screen; the flag is set again when the
    // button is back in view.
    auto makeArrow = [&](float x, bool turned) {
        TouchableSpriteWithCallbacks* arrow = TouchableSpriteWithCallbacks::create(_arrowPicture, nullptr, nullptr);
        if (!arrow) {
            _arrowAllowed = false;  // no picture: do not retry every frame
            return;
        }
        arrow->setPosition(engine::Vec2(x, visible.getMidY()));
        if (turned) arrow->setRotation(180);
        arrow->runAction(scalePulse());
        _overlayNode->addChild(arrow);
        _arrow = arrow;
        _arrowAllowed = false;
    };
    if (p < 0) {
        if (_arrowAllowed) makeArrow(L + w / 2, false);
    } else if (p > (R - L) + w / 2) {
        if (_arrowAllowed) makeArrow(R - w / 2, true);
    } else if (p > 0 && p < (R - L) + w / 2) {
        if (_arrow) {
            // The overlay owns the arrow, and removal with cleanup ends its endless pulse, so the
            // pointer has to be cleared right after.
            _overlayNode->removeChild(_arrow, true);
            _arrow = nullptr;
        }
        _arrowAllowed = true;
    }
}

// Moves the content so that the button is in the middle, as far as the bounds allow. While the map
// still glides, the move is put off and tried again after a delay, as often as needed, because two
// motions would act on the same node.
void SelectLevelScene::centerViewToButton(engine::Node* node) {
    if (!node || !_contentNode) return;
    if (_gliding) {
        stopAndReleaseAction(this, &_delayedCentring);
        _delayedCentring = engine::Sequence::create(engine::DelayTime::create(kCentringRetryDelay),
                                                    CallFunc::create([this]() {
                                                        // The button is looked up again when the delay ends,
                                                        // so no node pointer has to stay valid across the
                                                        // wait.
                                                        centerViewToButton(levelButton(static_cast<int>(_highestOpenLevel)));
                                                    }));
        // This reference belongs to the slot and keeps the action alive beyond its run;
        // stopAndReleaseAction or the destructor gives it back.
        _delayedCentring->retain();
        runAction(_delayedCentring);
        return;
    }
    stopAndReleaseAction(_contentNode, &_centringMove);
    const engine::Rect visible = VisibleRect::getVisibleRect();
    // The target inside the bounds (the right rule wins for narrow content, as in checkBounds).
    float target = std::min(visible.getMidX() - buttonContentX(node), _leftBound);
    // With a screen from 0 to 1000, a left bound of 0 and content 3000 wide, a button at 300 asks
    // for 200 and gets 0, and one at 2900 asks for -2400 and gets -2000.
    target = std::max(target, visible.getMaxX() - _contentWidth);
    // The duration grows with the distance, so the speed is the same for near and far buttons. A
    // distance below one point is cut to 0 and takes no time.
    const float duration = std::abs(std::trunc(_contentNode->getPositionX() - target)) / kCentringSpeed;
    _centringMove = engine::MoveTo::create(duration, engine::Vec2(target, 0));
    _centringMove->retain();
    _contentNode->runAction(_centringMove);
}

void SelectLevelScene::univesralButtonCallback(const std::string& callbackText, int level) {
    // Touches on the menu also scroll the map, so a press that was part of a drag must not start a
    // level. The list form sets no level callback, and calling an empty one would throw.
    if (_levelCallback && !_dragged) _levelCallback(callbackText, level);
}

void SelectLevelScene::backButtonCallback() {
    // The menus are disabled before the callback runs, so their items take no presses during the
    // change of scene. They stay disabled until setMenuEnabled(true).
    if (_levelMenu) _levelMenu->setEnabled(false);
    if (_extraMenu) _extraMenu->setEnabled(false);
    if (_backCallback) _backCallback();
}

void SelectLevelScene::setMenuEnabled(bool enabled) {
    if (_levelMenu) _levelMenu->setEnabled(enabled);
    if (_extraMenu) _extraMenu->setEnabled(enabled);
    if (_buttonBar && _buttonBar->getMenu()) _buttonBar->getMenu()->setEnabled(enabled);
}

// ---- list form ----------------------------------------------------------------------------------

bool SelectLevelScene::init(const std::vector<ButtonInfo>& buttons, const std::vector<BackgroundInfo>& backgrounds,
                            const std::vector<engine::MenuItem*>& extraItems,
                            const std::vector<engine::Node*>& pictures, BackCallback backCallback,
                            const std::string& arrowPicture, const FlurryPic& touchAreas) {
    if (!SlidableScene::init()) return false;
    // Tells onEnter to call delayedLoad, as this form makes no backgrounds or level buttons during
    // init.
    _delayedLoad = true;
    _backCallback = std::move(backCallback);
    // The cache is emptied here, ahead of the loads in delayedLoad; emptying it later would throw
    // away what they had just fetched.
    if (engine::TextureCache* cache = engine::TextureCache::getInstance()) cache->removeAllTextures();

    const int count = Shared::getNumberOfLevelsCount(false);
    // In this form the open level is a zero-based button index: 3 finished levels give 3, the
    // fourth button. If all 10 are finished, the map is complete and the index stays at 9, the
    // last button. With no levels it is 0.
    int open = std::max(0, Shared::getNumberOfFinishedLevel(false));
    if (open >= count) {
        _complete = true;
        open = std::max(0, count - 1);
    }
    _highestOpenLevel = static_cast<unsigned>(open);

    // Own copies, because entering the scene and the texture completions read the lists long after
    // the caller's vectors may be gone.
    _buttons = buttons;
    _backgrounds = backgrounds;
    _touchAreas = touchAreas;
    // The window of backgrounds made at once: from the one under button i - 4 to the one under
    // button i (buttons past the list's end count as its last).
    const int i = (_complete || open < 4) ? 4 : open;
    // Tells which background a button stands on. With backgrounds 1000 wide, a button at 4200 is
    // on number 4. The clamp runs before the cast, so a button left of 0 counts as on the first
    // background instead of wrapping to a large index.
    auto windowIndex = [this](int button) -> uint16_t {
        if (_buttons.empty()) return 0;
        const size_t b = std::min(static_cast<size_t>(std::max(button, 0)), _buttons.size() - 1);
        const float at = std::trunc(_buttons[b].position.x / _backgroundWidth);
        return static_cast<uint16_t>(std::clamp(at, 0.0f, 65535.0f));
    };
    _windowFirst = windowIndex(i - 4);
    // Keeps the window from being reversed when the later button lies further left than the
    // earlier one.
    _windowLast = std::max(_windowFirst, windowIndex(i));

    _levelMenu = MMenu::create();
    _extraMenu = MMenu::create();
    // The menus have no parent until delayedLoad adds them, so these fields hold them from init to
    // then.
    _heldLevelMenu = _levelMenu;
    _heldExtraMenu = _extraMenu;
    for (engine::MenuItem* item : extraItems) {
        if (item) _extraItems.pushBack(item);
    }
    for (engine::Node* picture : pictures) {
        // Above the level menu at 100, so these pictures cover the buttons.
        if (picture) _contentNode->addChild(picture, 101);
    }
    _buttonBar = StandardButtons::create();
    if (_buttonBar) {
        _buttonBar->addButton(StandardButtons::kHome, [this](engine::Ref*) { backButtonCallback(); });
        _overlayNode->addChild(_buttonBar);
    }
    _arrowAllowed = true;
    _arrowPicture = arrowPicture;
    return true;
}

// The second half of the list form's setup, run on entering. It attaches the menus, makes the
// backgrounds in the window at once so that something can be seen, then starts the other loads.
// After an exit the menu pointers are null and it returns without doing anything.
void SelectLevelScene::delayedLoad() {
    if (instance != this || !_levelMenu || !_extraMenu) return;
    for (MMenu* menu : {_levelMenu, _extraMenu}) {
        menu->setPosition(engine::Vec2::ZERO);
        forwardMenuTouches(menu);
    }
    if (!_levelMenu->getParent()) _contentNode->addChild(_levelMenu, 100);
    if (!_extraMenu->getParent()) _overlayNode->addChild(_extraMenu, 200);
    // Let go only after addChild, when the parents own the menus.
    _heldLevelMenu = nullptr;
    _heldExtraMenu = nullptr;

    if (!_backgrounds.empty()) {
        // Limits the window to the backgrounds that exist: 4 to 5 with three backgrounds becomes 2
        // to 2. The empty check above matters, since size() - 1 would wrap for an empty list.
        _windowLast = std::min<uint16_t>(_windowLast, static_cast<uint16_t>(_backgrounds.size() - 1));
        _windowFirst = std::min(_windowFirst, _windowLast);
        for (int b = _windowFirst; b <= _windowLast; ++b) {
            generateBackgroundWithIndex(b);
            // Set after the call, because generateBackgroundWithIndex skips entries already
            // marked. The mark also keeps this picture out of the asynchronous loads below.
            _backgrounds[static_cast<size_t>(b)].loaded = true;
        }
    }
    // A provisional width that reaches the end of the window: a last index of 2 and backgrounds
    // 1000 wide give 3000. asyncLoadBackgrounds replaces it once the whole row exists.
    _contentWidth = std::max(1195.0f, (static_cast<float>(_windowLast) + 1) * _backgroundWidth);

    // The counters are the loads actually started, so the last completion is always seen.
    std::vector<std::string> backgroundLoads, buttonLoads;
    for (const BackgroundInfo& b : _backgrounds) {
        if (!b.loaded) backgroundLoads.push_back(b.path);
    }
    for (const ButtonInfo& b : _buttons) {
        if (b.loaded) continue;
        buttonLoads.push_back(b.path + _imageSuffix);
        buttonLoads.push_back(b.path + "_hover" + _imageSuffix);
    }
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    const bool loadNow = NativeManager::shared()->getDeviceModel() == 11 || !cache;
    if (loadNow) {
        // With both counters at 1, each direct call below counts as the last completion and makes
        // its sprites without waiting for a load.
        _pendingBackgrounds = 1;
        _pendingButtonPictures = 1;
        asyncLoadBackgrounds(nullptr);
        asyncLoadButtons(nullptr);
    } else {
        // A load can finish after the scene is destroyed. The weak pointer is tested before `this`
        // is touched; a scene that has merely been left is caught by the instance check inside the
        // handlers.
        std::weak_ptr<bool> alive = _alive;
        // Both counters are set before any load starts, so a completion that comes during
        // addImageAsync already finds the right number. The limit keeps the count within int16_t.
        _pendingBackgrounds = static_cast<int16_t>(std::min<size_t>(backgroundLoads.size(), 32767));
        _pendingButtonPictures = static_cast<int16_t>(std::min<size_t>(buttonLoads.size(), 32767));
        for (const std::string& path : backgroundLoads) {
            cache->addImageAsync(path, [this, alive](engine::Texture2D* t) {
                if (!alive.expired()) asyncLoadBackgrounds(t);
            });
        }
        for (const std::string& path : buttonLoads) {
            cache->addImageAsync(path, [this, alive](engine::Texture2D* t) {
                if (!alive.expired()) asyncLoadButtons(t);
            });
        }
        // Nothing to wait for: the completions run now, as the last load's would.
        if (backgroundLoads.empty()) {
            _pendingBackgrounds = 1;
            asyncLoadBackgrounds(nullptr);
        }
        if (buttonLoads.empty()) {
            _pendingButtonPictures = 1;
            asyncLoadButtons(nullptr);
        }
    }

    const engine::Rect visible = VisibleRect::getVisibleRect();
    if (_complete) {
        _contentNode->setPosition(engine::Vec2(visible.getMidX(), 0));
    } else {
        placeAtStartButton();
    }
    // The menu takes over the items here, so the list that kept them since init can be emptied.
    for (engine::MenuItem* item : _extraItems) _extraMenu->addChild(item);
    _extraItems.clear();
}

// Can be called again for the same index: a marked entry, or one whose tag i * 1000 is already in
// the content node, is skipped. asyncLoadBackgrounds relies on this when it goes through the whole
// list.
void SelectLevelScene::generateBackgroundWithIndex(int i) {
    if (instance != this || i < 0 || static_cast<size_t>(i) >= _backgrounds.size()) return;
    if (_backgrounds[static_cast<size_t>(i)].loaded || _contentNode->getChildByTag(i * 1000)) return;
    engine::Sprite* picture = engine::Sprite::create(_backgrounds[static_cast<size_t>(i)].path);
    if (!picture) {
        engine::logPrint(engine::LOG_ERROR, "vq", "SelectLevelScene: background %s missing",
                         _backgrounds[static_cast<size_t>(i)].path.c_str());
        return;
    }
    // The place of each background comes from its own width times its index, so 1024 puts number 3
    // at 3072. The row has no gaps or overlaps only if the pictures are equally wide.
    _backgroundWidth = picture->getContentSize().width;
    picture->setAnchorPoint(engine::Vec2::ZERO);
    picture->setPosition(engine::Vec2(static_cast<float>(i) * _backgroundWidth, 0));
    picture->setTag(i * 1000);
    _contentNode->addChild(picture, 10);
}

// With three loads pending, the counter is compared as 3, 2 and 1, and the third call goes on. A
// call for a scene that is not the current instance returns before counting.
void SelectLevelScene::asyncLoadBackgrounds(engine::Ref*) {
    // The last load's completion (or any later call) completes the step; each completion after
    // the last repeats it, which changes nothing for what is already made.
    if (instance != this || _pendingBackgrounds-- > 1) return;
    for (size_t i = 0; i < _backgrounds.size(); ++i) generateBackgroundWithIndex(static_cast<int>(i));
    _contentWidth = static_cast<float>(_backgrounds.size()) * _backgroundWidth;
}

void SelectLevelScene::asyncLoadButtons(engine::Ref*) {
    // From the last load's completion on, each call raises the stage: a starting stage of 1 adds
    // the buttons at the last load, a stage of 0 at one more call.
    if (instance != this || _pendingButtonPictures-- > 1) return;
    if (++_buttonStage > 1) {
        addAsyncButtons();
        engine::logPrint(engine::LOG_DEBUG, "vq", "asyncLoadButtons end");
    }
}

void SelectLevelScene::addAsyncButtons() {
    engine::logPrint(engine::LOG_DEBUG, "vq", "addAsyncButtons: buttons.size=%i", static_cast<int>(_buttons.size()));
    for (size_t i = 0; i < _buttons.size(); ++i) generateButtonWithIndex(static_cast<int>(i));
    if (_complete) return;
    if (engine::Node* b = levelButton(static_cast<int>(_highestOpenLevel))) {
        // The test for running actions keeps a repeated call from starting a second pulse on the
        // same button.
        if (b->getNumberOfRunningActions() == 0) b->runAction(scalePulse());
    }
}

// The tag is the list index, which is also what _highestOpenLevel holds in this form. An index
// whose button already exists is skipped, so addAsyncButtons can run more than once without making
// doubles.
void SelectLevelScene::generateButtonWithIndex(int i) {
    if (instance != this || !_levelMenu || i < 0 || static_cast<size_t>(i) >= _buttons.size()) return;
    const ButtonInfo& info = _buttons[static_cast<size_t>(i)];
    if (info.loaded || _levelMenu->getChildByTag(i)) return;
    const std::string normal = info.path + _imageSuffix, hover = info.path + "_hover" + _imageSuffix;
    engine::Sprite* normalPicture = engine::Sprite::create(normal);
    engine::Sprite* hoverPicture = engine::Sprite::create(hover);
    if (!normalPicture || !hoverPicture) {
        engine::logPrint(engine::LOG_ERROR, "vq", "SelectLevelScene: button %s missing", info.path.c_str());
        return;
    }
    MenuItemSprite* item = MenuItemSprite::create(normalPicture, hoverPicture, info.callback);
    if (!item) return;
    item->setPosition(info.position);
    item->setTag(i);
    _levelMenu->addChild(item);
    engine::logPrint(engine::LOG_DEBUG, "vq", "i=%i, normal=%s, hover=%s", i, normal.c_str(), hover.c_str());
}

void SelectLevelScene::generateFlurry(int i) {
    if (instance != this || i < 0) return;
    const size_t k = static_cast<size_t>(i);
    if (k >= _touchAreas.sizes.size() || k >= _touchAreas.positions.size()) return;
    // A flag list shorter than the sizes counts as false for the rest. With 3 as the open level,
    // flagged areas 0 to 3 are left out and those from 4 on are made.
    const bool onlyWhileLocked = k < _touchAreas.onlyWhileLocked.size() && _touchAreas.onlyWhileLocked[k];
    if (onlyWhileLocked && static_cast<int>(_highestOpenLevel) >= i) return;
    TouchableNode* area = TouchableNode::create();
    if (!area) return;
    area->setContentSize(_touchAreas.sizes[k]);
    area->setPosition(_touchAreas.positions[k]);
    // Touches are passed on, so an area lying over the map does not stop it from being dragged.
    area->setSwallowsTouches(false);
    area->setVisible(false);
    _contentNode->addChild(area, 99999);
}

}  // namespace vq
