/*
 * Builds a sliding level map whose contents come from a loader object, so the same map can be
 * filled in three ways: from a property list, from ready lists with background picture loads, or
 * from scene files plus vector shapes. The map's init makes the two menus, passes itself to the
 * loader's loadResources, then places the content and glides to the current level. Loaders keep a
 * plain pointer back to the map and put buttons into its level menu, tagged with the level number;
 * that tag is how the centring, the pulse and the arrow find a button again. The static instance
 * tells late picture loads whether their map is still on screen.
 */
#include "ui/SelectLevelScene2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/DataStorage.h"
#include "core/Shared.h"
#include "core/VisibleRect.h"
#include "core/platform/NativeManager.h"
#include "core/platform/VqLocalytics.h"
#include "engine/ActionInterval.h"
#include "engine/FileUtils.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/TextureCache.h"
#include "engine/Value.h"
#include "studio/NodeTreeLoader.h"
#include "ui/BlendLook.h"
#include "ui/MMenu.h"
#include "ui/SelectLevelScene.h"
#include "ui/StandardButtons.h"

namespace vq {

namespace {

const char* kTag = "SelectLevelScene2";

// One cycle lasts a second: half a second towards `up`, half towards `down`, starting from
// whatever scale the node has. It never ends by itself, so it runs until the node's actions are
// stopped. Each call builds a new action, as one action object can drive just one node.
engine::Action* pulse(float up, float down) {
    return engine::RepeatForever::create(
        engine::Sequence::create(engine::ScaleTo::create(0.5f, up), engine::ScaleTo::create(0.5f, down)));
}

}  // namespace

// ---- sliding layer ------------------------------------------------------------------------------

SlidableScene2* SlidableScene2::create() {
    auto* layer = new SlidableScene2();
    // The layer is not in the autorelease pool yet, so a failed set-up is deleted directly.
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

engine::Scene* SlidableScene2::scene() {
    SlidableScene2* layer = create();
    if (!layer) return nullptr;
    engine::Scene* s = engine::Scene::create();
    s->addChild(layer);
    return s;
}

// ---- the map --------------------------------------------------------------------------------------

SelectLevelScene2* SelectLevelScene2::instance = nullptr;

// The scene becomes the map's parent and keeps it alive. Null comes back when the set-up fails,
// for instance without a loader, and no scene is made then.
engine::Scene* SelectLevelScene2::scene(Interface_SelectLevelLoader* loader, BackCallback backCallback,
                                        const std::string& arrowPicture) {
    SelectLevelScene2* map = create(loader, std::move(backCallback), arrowPicture);
    if (!map) return nullptr;
    engine::Scene* s = engine::Scene::create();
    s->addChild(map);
    return s;
}

SelectLevelScene2* SelectLevelScene2::create(Interface_SelectLevelLoader* loader, BackCallback backCallback,
                                             const std::string& arrowPicture) {
    auto* map = new SelectLevelScene2();
    if (!map->init(loader, std::move(backCallback), arrowPicture)) {
        delete map;
        return nullptr;
    }
    map->autorelease();
    return map;
}

SelectLevelScene2::~SelectLevelScene2() {
    if (instance == this) instance = nullptr;
    stopAndReleaseAction(this, &_delayedCentring);
    stopAndReleaseAction(_contentNode, &_centringMove);
    // Loads still in flight keep the loader alive; they must not reach this map any more.
    if (auto* async = dynamic_cast<AsyncLoader*>(_loader)) async->forgetMap();
    // Comes after forgetMap because this release may delete the loader.
    if (_loader) _loader->release();
}

// The order matters. The loader is retained first, the menus must be in place before loadResources
// adds buttons to them, and the centring at the end can find only buttons the loader has already
// made.
bool SelectLevelScene2::init(Interface_SelectLevelLoader* loader, BackCallback backCallback,
                             const std::string& arrowPicture) {
    if (!loader) {
        engine::logPrint(engine::LOG_ERROR, kTag, "no loader");
        return false;
    }
    if (!SlidableScene2::init()) return false;
    // Set before the loader runs, since a property list with an "ArrowPath" entry replaces it.
    _arrowPicture = arrowPicture;
    _loader = loader;
    // Balanced by the release in the destructor; the caller's reference is not relied on.
    _loader->retain();
    _backCallback = std::move(backCallback);
    const int finished = Shared::getNumberOfFinishedLevel(false);
    const int count = Shared::getNumberOfLevelsCount(false);
    // Levels count from 0, so the number of finished levels is also the index of the next one to
    // play: 7 finished out of 20 opens levels 0 to 7. With 20 out of 20 the index would be past
    // the end, so it stays at 19 and the map counts as complete.
    _complete = finished >= count;
    _highestOpenLevel = _complete ? count - 1 : finished;

    _levelMenu = MMenu::create();
    _extraMenu = MMenu::create();
    if (!_levelMenu || !_extraMenu) return false;
    // Touches that land on a menu are handed on to the map as well, so a drag can begin on top of
    // a button.
    for (MMenu* menu : {_levelMenu, _extraMenu}) {
        menu->setPosition(0, 0);
        menu->setTouchesBeganCallback([this](const std::vector<engine::Touch*>& t, engine::Event* e) { onTouchesBegan(t, e); });
        menu->setTouchesMovedCallback([this](const std::vector<engine::Touch*>& t, engine::Event* e) { onTouchesMoved(t, e); });
        menu->setTouchesEndedCallback([this](const std::vector<engine::Touch*>& t, engine::Event* e) { onTouchesEnded(t, e); });
    }
    _contentNode->addChild(_levelMenu, 100);
    _overlayNode->addChild(_extraMenu, 200);

    // Runs synchronously: what isLoaded reports below is the state at the moment this call
    // returns, and a loader may have picture loads still running then.
    _loader->loadResources(this);

    _buttonBar = StandardButtons::create();
    if (_buttonBar) {
        _buttonBar->addButton(StandardButtons::kHome, [this](engine::Ref*) { backButtonCallback(); });
        _overlayNode->addChild(_buttonBar);
    }
    _arrowAllowed = true;

    if (_loader->isLoaded()) {
        // The view starts two levels behind the current one and then glides forward: current level
        // 7 starts at button 5. Levels 0 to 2 start at button 3. The content moves opposite to the
        // button, so with the centre at 512 and the button at 1800 the content goes to -1288.
        const int anchorLevel = _highestOpenLevel <= 2 ? 3 : _highestOpenLevel - 2;
        if (engine::Node* anchor = levelButton(anchorLevel))
            _contentNode->setPosition(VisibleRect::center().x - anchor->getPositionX(), 0);
        if (engine::Node* current = levelButton(_highestOpenLevel)) current->runAction(pulse(1.05f, 0.95f));
    } else {
        // Replaces any position the loader gave the content during loadResources.
        _contentNode->setPosition(kUnloadedContentX, 0);
    }
    // Without a button for the current level this gets null and does nothing, leaving the content
    // where it was just placed.
    centerViewToButton(levelButton(_highestOpenLevel));
    return true;
}

// Relies on the loaders' tags: SyncLoader uses the configured level, the other two the position in
// the button list, so those lists must be in level order from 0. Null when there is no such button
// or the menu has gone with onExit.
engine::Node* SelectLevelScene2::levelButton(int level) const {
    return _levelMenu ? _levelMenu->getChildByTag(level) : nullptr;
}

void SelectLevelScene2::onEnter() {
    // Completed picture loads are ignored unless this points to their map, so it is set as soon as
    // the map enters.
    instance = this;
    SlidableScene2::onEnter();
    VqLocalytics::screenFlow("Level Select");
    VqLocalytics::runTimeEvent();
    scheduleUpdate();
    BackKeyController::shared()->addDelegate(this, kBackKeyPriorityScreen);
}

void SelectLevelScene2::onExit() {
    // Has to happen before the base class leaves, because afterwards the menu pointer is no longer
    // valid.
    if (_levelMenu) _levelMenu->removeAllChildren();
    stopAndReleaseAction(this, &_delayedCentring);
    stopAndReleaseAction(_contentNode, &_centringMove);
    SlidableScene2::onExit();
    // The sliding layer's leaving removed (and released) every child of the content and overlay.
    _levelMenu = nullptr;
    _extraMenu = nullptr;
    _buttonBar = nullptr;
    _arrow = nullptr;
    // During a scene change the next map may have entered already and put itself here; its entry
    // must not be wiped by the old map.
    if (instance == this) instance = nullptr;
    if (BackKeyController* back = BackKeyController::instanceOrNull()) back->removeDelegate(this);
    unscheduleUpdate();
}

bool SelectLevelScene2::backPressed() {
    backButtonCallback();
    return true;
}

void SelectLevelScene2::backButtonCallback() {
    if (_backCallback) _backCallback();
}

// The pointers are null after onExit, and the button bar also when it could not be created, hence
// the separate checks.
void SelectLevelScene2::setMenuEnabled(bool enabled) {
    if (_levelMenu) _levelMenu->setEnabled(enabled);
    if (_extraMenu) _extraMenu->setEnabled(enabled);
    if (_buttonBar && _buttonBar->getMenu()) _buttonBar->getMenu()->setEnabled(enabled);
}

// A finger that dragged the map and lifts over a button must not start that level. SyncLoader's
// buttons come through here; AsyncLoader and CocosLoader give the item its own callback from the
// button list.
void SelectLevelScene2::univesralButtonCallback(const std::string& callbackText, int level) {
    if (_levelCallback && !_dragged) _levelCallback(callbackText, level);
}

// The finger takes over at once: both a running centring move and one still waiting for its delay
// are dropped, otherwise they would pull the map away from under the touch.
void SelectLevelScene2::touchBegan(engine::Touch* touch) {
    SlidableScene2::touchBegan(touch);
    stopAndReleaseAction(this, &_delayedCentring);
    stopAndReleaseAction(_contentNode, &_centringMove);
}

// Moves the content rather than the button, at constant speed, until the node's x lies at the
// visible centre. A null node is ignored, so callers may pass the result of levelButton unchecked.
void SelectLevelScene2::centerViewToButton(engine::Node* node) {
    if (!node || !_contentNode) return;
    // While the map still glides from a swipe, the move is put off. The retry looks up the current
    // level's button afresh instead of keeping `node`, which may have been removed by then. If the
    // map still glides at that time, it waits again.
    if (_gliding) {
        stopAndReleaseAction(this, &_delayedCentring);
        _delayedCentring = engine::Sequence::create(engine::DelayTime::create(kCentringRetryDelay),
                                                    CallFunc::create([this]() { centerViewToButton(levelButton(_highestOpenLevel)); }));
        // The extra reference keeps the pointer valid after the action has finished;
        // stopAndReleaseAction gives it back.
        _delayedCentring->retain();
        runAction(_delayedCentring);
        return;
    }
    // Two moves on the same node would fight over its position, so the earlier one ends first.
    stopAndReleaseAction(_contentNode, &_centringMove);
    const float target = VisibleRect::center().x - node->getPositionX();
    // Distance in whole points divided by the speed: from -1288 to -2088 is 800 points, about 2.7
    // s at 300 points per second. A distance under one point gives a duration of 0.
    const float duration = std::fabs(std::trunc(_contentNode->getPositionX() - target)) / kCentringSpeed;
    _centringMove = engine::MoveTo::create(duration, engine::Vec2(target, 0));
    _centringMove->retain();
    _contentNode->runAction(_centringMove);
}

void SelectLevelScene2::update(float dt) {
    SlidableScene2::update(dt);
    // A complete map has no next level to point to, and until loading is done the button may not
    // exist.
    if (_complete || !_loader || !_loader->isLoaded()) return;
    updateArrow();
}

// Runs each frame while the current level is open. `p` is the button's x measured from the left
// visible edge, shifted right by a quarter of its width. With the content at -500, the left edge
// at 0 and a button 80 wide at 300, p is -180, so the button counts as out of view on the left.
void SelectLevelScene2::updateArrow() {
    engine::Node* b = levelButton(_highestOpenLevel);
    if (!b || !_contentNode || !_overlayNode) return;
    const engine::Rect visible = VisibleRect::getVisibleRect();
    const float L = visible.getMinX(), R = visible.getMaxX();
    const float w = b->getContentSize().width;
    const float p = _contentNode->getPositionX() - L + b->getPositionX() + w / 4;
    auto makeArrow = [&](float x, bool turned) {
        // Blocks further arrows until the button has been in view again, so at most one exists at
        // a time.
        _arrowAllowed = false;  // also without a picture: no retry every frame
        engine::Sprite* arrow = engine::Sprite::create(_arrowPicture);
        if (!arrow) return;
        arrow->setPosition(x, visible.getMidY());
        // The picture is used unturned at the left edge, so it has to point left; half a turn
        // makes it point right.
        if (turned) arrow->setRotation(180);
        arrow->runAction(pulse(1.2f, 1.0f));
        // The overlay does not move with the content, so the arrow keeps its place while the map
        // slides.
        _overlayNode->addChild(arrow);
        _arrow = arrow;
    };
    if (p < 0) {
        if (_arrowAllowed) makeArrow(L + w / 2, false);
    } else if (p > (R - L) + w / 2) {
        // For a visible width of 1000 and a button 80 wide the limit is 1040, so the button must
        // be clearly past the edge before the arrow appears.
        if (_arrowAllowed) makeArrow(R - w / 2, true);
    } else if (p > 0) {
        // Back in view: the arrow goes and a new one may be made the next time the button leaves.
        // At exactly 0 nothing changes.
        if (_arrow) {
            _overlayNode->removeChild(_arrow, true);
            _arrow = nullptr;
        }
        _arrowAllowed = true;
    }
}

// ---- sync loader ----------------------------------------------------------------------------------

SyncLoader* SyncLoader::create(const std::string& configPath, SelectLevelScene2::LevelCallback levelCallback,
                               const std::string& imageSuffix) {
    auto* loader = new SyncLoader();
    loader->_configPath = configPath;
    loader->_levelCallback = std::move(levelCallback);
    loader->_imageSuffix = imageSuffix;
    loader->autorelease();
    return loader;
}

// "120,45.5" gives (120, 45.5) and "120" gives (120, 0). Each part is read up to the first
// character that does not belong to a number; a part without a leading number counts as 0.
engine::Vec2 SyncLoader::strToPoint(const std::string& text) {
    if (text.empty()) return engine::Vec2::ZERO;
    const size_t comma = text.find(',');
    const float x = std::strtof(text.substr(0, comma).c_str(), nullptr);
    const float y = comma == std::string::npos ? 0 : std::strtof(text.substr(comma + 1).c_str(), nullptr);
    return engine::Vec2(x, y);
}

void SyncLoader::loadResources(SelectLevelScene2* map) {
    _map = map;
    if (!map) return;
    // A callback the map already has takes precedence over the loader's.
    if (_levelCallback && !map->hasLevelCallback()) map->setLevelCallback(_levelCallback);
    const engine::ValueMap config = engine::FileUtils::getInstance()->getValueMapFromFile(_configPath);
    auto section = [&config](const char* key) -> const engine::Value* {
        auto it = config.find(key);
        return it == config.end() ? nullptr : &it->second;
    };
    if (const engine::Value* arrow = section("ArrowPath")) map->setArrowPicture(arrow->asString());
    engine::Node* content = map->getContentNode();
    if (const engine::Value* backgrounds = section("background"); backgrounds && backgrounds->getType() == engine::Value::Type::VECTOR) {
        // Running left edge for the next background and, in the end, the content width. Widths are
        // cut to whole points: two pictures 1024.5 wide put the third at 2048. The total has to
        // stay below 65536, the range of this type.
        uint16_t sum = 0;
        for (const engine::Value& v : backgrounds->asValueVector()) {
            engine::Sprite* bg = engine::Sprite::create(v.asString());
            // A picture that cannot be made leaves no gap; the next one takes its place.
            if (!bg) continue;
            bg->setAnchorPoint(engine::Vec2::ZERO);
            bg->setPosition(sum, 0);
            content->addChild(bg);
            sum = static_cast<uint16_t>(sum + static_cast<uint16_t>(bg->getContentSize().width));
        }
        map->setContentWidth(sum);
    }
    const int highest = map->getHighestOpenLevel();
    if (const engine::Value* buttons = section("buttons"); buttons && buttons->getType() == engine::Value::Type::MAP) {
        for (const auto& entry : buttons->asValueMap()) {
            if (entry.second.getType() != engine::Value::Type::MAP) continue;
            const engine::ValueMap& b = entry.second.asValueMap();
            // Gives a default value for a missing key, as the constant map cannot be read with the
            // index operator.
            auto get = [&b](const char* key) {
                auto it = b.find(key);
                return it == b.end() ? engine::Value() : it->second;
            };
            const std::string path = get("path").asString();
            const std::string callback = get("callback").asString();
            const int level = get("level").asInt();
            engine::Sprite* normal = engine::Sprite::create(path + _imageSuffix);
            engine::Sprite* pressed = engine::Sprite::create(path + "_hover" + _imageSuffix);
            engine::Sprite* locked = engine::Sprite::create(path + "_locked" + _imageSuffix);
            // Only the normal picture is required; the pressed and locked ones are passed on even
            // when null.
            if (!normal) {
                engine::logPrint(engine::LOG_ERROR, kTag, "button picture '%s' missing", path.c_str());
                continue;
            }
            // The callback holds the map by plain pointer. The item sits in the map's own level
            // menu, which onExit empties.
            MenuItemSprite* item = MenuItemSprite::create(
                normal, pressed, locked, [map, callback, level](engine::Ref*) { map->univesralButtonCallback(callback, level); });
            if (!item) continue;
            // The current level itself is open: with highest 7, levels 0 to 7 can be pressed.
            item->setEnabled(level <= highest);
            if (level == highest && !map->isComplete()) item->runAction(pulse(1.2f, 1.0f));
            item->setTag(level);
            item->setPosition(strToPoint(get("pos").asString()));
            map->getLevelMenu()->addChild(item);
        }
    }
    if (const engine::Value* others = section("other"); others && others->getType() == engine::Value::Type::MAP) {
        for (const auto& entry : others->asValueMap()) {
            if (entry.second.getType() != engine::Value::Type::MAP) continue;
            const engine::ValueMap& o = entry.second.asValueMap();
            auto path = o.find("path");
            if (path == o.end()) continue;
            engine::Sprite* picture = engine::Sprite::create(path->second.asString());
            if (!picture) continue;
            auto pos = o.find("pos");
            // An entry without a position lands at (0, 0).
            picture->setPosition(strToPoint(pos == o.end() ? std::string() : pos->second.asString()));
            content->addChild(picture);
        }
    }
    // Set even when sections were absent, so the map then treats its content as final and starts
    // the arrow checks.
    _loaded = true;
}

// ---- async loader ---------------------------------------------------------------------------------

AsyncLoader* AsyncLoader::create(const std::vector<ButtonInfo>& buttons, const std::vector<BackgroundInfo>& backgrounds,
                                 const std::vector<engine::Node*>& extraItems, const std::vector<engine::Node*>& pictures,
                                 const FlurryPic& touchAreas, const std::string& imageSuffix) {
    auto* loader = new AsyncLoader();
    loader->_buttons = buttons;
    loader->_backgrounds = backgrounds;
    for (engine::Node* n : extraItems)
        if (n) {
            // The nodes join the map only later, in loadResources and delayedLoad, so the loader
            // holds them until its destructor.
            n->retain();
            loader->_extraItems.push_back(n);
        }
    for (engine::Node* n : pictures)
        if (n) {
            n->retain();
            loader->_pictures.push_back(n);
        }
    loader->_flurry = touchAreas;
    loader->_imageSuffix = imageSuffix;
    loader->autorelease();
    return loader;
}

AsyncLoader::~AsyncLoader() {
    for (engine::Node* n : _extraItems) n->release();
    for (engine::Node* n : _pictures) n->release();
}

// The last button that the first background window has to cover: the current level, but at least
// 4, and 4 on a complete map, limited to the end of the list. Level 10 with 8 buttons gives 7. -1
// means there is no button or no map.
int AsyncLoader::anchorButton() const {
    if (_buttons.empty() || !_map) return -1;
    const int highest = _map->getHighestOpenLevel();
    const int i = (_map->isComplete() || highest < 4) ? 4 : highest;
    return std::min(i, static_cast<int>(_buttons.size()) - 1);
}

void AsyncLoader::loadResources(SelectLevelScene2* map) {
    _map = map;
    if (!map) return;
    // Frees pictures no longer in use before the new ones take memory.
    engine::TextureCache::getInstance()->removeUnusedTextures();
    const int i = anchorButton();
    if (i >= 0) {
        const float w = map->getBackgroundWidth();
        // The window reaches from the background under the button four places earlier to the one
        // under the anchor button. With backgrounds 1000 wide, button 5 at x 1200 and button 9 at
        // 2600, backgrounds 1 to 2 are made at once.
        const int first = std::max(0, static_cast<int>(std::trunc(_buttons[static_cast<size_t>(std::max(0, i - 4))].position.x / w)));
        const int last = std::max(first, static_cast<int>(std::trunc(_buttons[static_cast<size_t>(i)].position.x / w)));
        map->setBackgroundWindow(static_cast<uint16_t>(first), static_cast<uint16_t>(last));
    } else {
        map->setBackgroundWindow(0, 0);
    }
    // One layer above the level menu, which sits at 100 in the content.
    for (engine::Node* picture : _pictures) map->getContentNode()->addChild(picture, 101);
    delayedLoad();
}

// Makes what the first view needs at once, counts the rest, and starts one load per remaining
// picture. The counters must be set before any completion runs, since a completion acts only when
// it takes its counter from 1 to 0.
void AsyncLoader::delayedLoad() {
    if (!_map) return;
    const int bgCount = static_cast<int>(_backgrounds.size());
    const int buttonCount = static_cast<int>(_buttons.size());
    const auto window = _map->getBackgroundWindow();
    // The window comes from button positions and may point past the list, so it is cut to the last
    // background. With no backgrounds both ends are 0 and the loop does not run.
    const int first = std::min<int>(window.first, std::max(0, bgCount - 1));
    const int last = std::min<int>(window.second, std::max(0, bgCount - 1));
    for (int i = first; i <= last && i < bgCount; ++i) {
        generateBackgroundWithIndex(i);
        // Marked after the call, because generateBackgroundWithIndex skips entries already marked.
        // The buttons below follow the same order.
        _backgrounds[static_cast<size_t>(i)].loaded = true;
    }
    // A provisional width up to the last background made so far; asyncLoadBackgrounds later widens
    // it to the full list.
    _map->setContentWidth(std::max(1195.0f, static_cast<float>(last + 1) * _map->getBackgroundWidth()));

    // Four buttons at once around the current level; fewer lists take what there is.
    const int highest = _map->getHighestOpenLevel();
    // Level 10 of 12 buttons gives 7 to 10. The next line moves the range back when fewer than
    // four would follow, and lists shorter than four start at 0; an empty list gives an end of -1
    // and no button.
    int from = (highest < 4 || _map->isComplete()) ? 0 : highest - 3;
    from = std::max(0, std::min(from, buttonCount - 4));
    const int to = std::min(buttonCount - 1, from + 3);
    for (int i = from; i <= to; ++i) {
        generateButtonWithIndex(i);
        _buttons[static_cast<size_t>(i)].loaded = true;
    }
    int bgPending = 0, buttonsPending = 0;
    for (const auto& b : _backgrounds) bgPending += b.loaded ? 0 : 1;
    for (const auto& b : _buttons) buttonsPending += b.loaded ? 0 : 1;
    _pendingBackgrounds = static_cast<int16_t>(bgPending);
    // Four pictures are loaded for each remaining button, one per suffix below: 6 buttons left
    // make 24 completions to wait for.
    _pendingPictures = static_cast<int16_t>(4 * buttonsPending);

    std::weak_ptr<bool> alive = _alive;
    if (NativeManager::shared()->getDeviceModel() == 11 || (bgPending == 0 && buttonsPending == 0)) {
        // Nothing to wait for: both completions run at once.
        _pendingBackgrounds = 1;
        // Set to 1 so the single call below counts as the last completion.
        _pendingPictures = 1;
        asyncLoadBackgrounds(nullptr);
        asyncLoadButtons(nullptr);
    } else {
        engine::TextureCache* cache = engine::TextureCache::getInstance();
        for (const auto& b : _backgrounds) {
            if (b.loaded) continue;
            // One reference per load keeps the loader alive until its completion has run, even if
            // the map has already gone.
            retain();
            cache->addImageAsync(b.path, [this, alive](engine::Texture2D*) {
                if (!alive.expired() && _map && SelectLevelScene2::instance == _map) asyncLoadBackgrounds(nullptr);
                // Must stay last, since it may delete the loader. It also runs when the completion
                // was ignored, otherwise the reference would never be given back.
                release();
            });
        }
        for (const auto& b : _buttons) {
            if (b.loaded) continue;
            for (const char* suffix : {"", "_hover", "_disabled", "_disabled_hover"}) {
                retain();
                cache->addImageAsync(b.path + suffix + _imageSuffix, [this, alive](engine::Texture2D*) {
                    if (!alive.expired() && _map && SelectLevelScene2::instance == _map) asyncLoadButtons(nullptr);
                    release();
                });
            }
        }
        // Nothing pending on one side: that side completes at once.
        if (bgPending == 0) {
            _pendingBackgrounds = 1;
            asyncLoadBackgrounds(nullptr);
        }
        if (buttonsPending == 0) {
            _pendingPictures = 1;
            asyncLoadButtons(nullptr);
        }
    }
    if (_map->isComplete()) {
        _map->getContentNode()->setPosition(VisibleRect::center().x, 0);
    } else {
        const int anchorLevel = highest <= 2 ? 3 : highest - 2;
        if (engine::Node* anchor = _map->levelButton(anchorLevel))
            _map->getContentNode()->setPosition(VisibleRect::center().x - anchor->getPositionX(), 0);
    }
    for (engine::Node* item : _extraItems) _map->getExtraMenu()->addChild(item);
}

// The tag, index times 1000, shows whether a background is already there, so repeated calls add
// nothing twice.
void AsyncLoader::generateBackgroundWithIndex(int i) {
    if (!_map || !_map->getContentNode() || i < 0 || i >= static_cast<int>(_backgrounds.size())) return;
    if (_backgrounds[static_cast<size_t>(i)].loaded || _map->getContentNode()->getChildByTag(i * 1000)) return;
    engine::Sprite* bg = engine::Sprite::create(_backgrounds[static_cast<size_t>(i)].path);
    if (!bg) return;
    // The width is measured before it is used for the position. Backgrounds are expected to be
    // equally wide: at 1366, index 2 lands at 2732.
    _map->setBackgroundWidth(bg->getContentSize().width);
    bg->setAnchorPoint(engine::Vec2::ZERO);
    bg->setPosition(static_cast<float>(i) * _map->getBackgroundWidth(), 0);
    _map->getContentNode()->addChild(bg, 10, i * 1000);
}

void AsyncLoader::asyncLoadBackgrounds(engine::Ref*) {
    if (!_map) return;
    // Takes the value before the decrement: of 3 pending loads, the third sees 1 and goes on.
    // Calls after that see 0 or less and return.
    const int16_t was = _pendingBackgrounds--;
    if (was != 1) return;
    for (int i = 0; i < static_cast<int>(_backgrounds.size()); ++i) generateBackgroundWithIndex(i);
    _map->setContentWidth(static_cast<float>(_backgrounds.size()) * _map->getBackgroundWidth());
}

// The index is both tag and level, so it decides whether the button is open. Entries marked as
// loaded or already in the menu are skipped, which lets addAsyncButtons go through the whole list.
void AsyncLoader::generateButtonWithIndex(int i) {
    if (!_map || !_map->getLevelMenu() || i < 0 || i >= static_cast<int>(_buttons.size())) return;
    const ButtonInfo& info = _buttons[static_cast<size_t>(i)];
    if (info.loaded || _map->getLevelMenu()->getChildByTag(i)) return;
    engine::Sprite* normal = engine::Sprite::create(info.path + _imageSuffix);
    if (!normal) return;
    MenuItemSprite* item = MenuItemSprite::create(normal, engine::Sprite::create(info.path + "_hover" + _imageSuffix),
                                                  engine::Sprite::create(info.path + "_disabled" + _imageSuffix),
                                                  info.callback);
    if (!item) return;
    item->setPosition(info.position);
    item->setTag(i);
    item->setEnabled(i <= _map->getHighestOpenLevel());
    _map->getLevelMenu()->addChild(item);
}

void AsyncLoader::asyncLoadButtons(engine::Ref*) {
    if (!_map) return;
    const int16_t was = _pendingPictures--;
    if (was != 1) return;
    // Reaching the end of the countdown raises the stage by one; the buttons go in only when the
    // stage is then above 1.
    ++_buttonStage;
    if (_buttonStage > 1) addAsyncButtons();
}

void AsyncLoader::addAsyncButtons() {
    if (!_map) return;
    for (int i = 0; i < static_cast<int>(_buttons.size()); ++i) generateButtonWithIndex(i);
    if (!_map->isComplete()) {
        if (engine::Node* current = _map->levelButton(_map->getHighestOpenLevel())) current->runAction(pulse(1.2f, 1.0f));
    }
}

// ---- scene-file loader ----------------------------------------------------------------------------

CocosLoader::TriSpriteFactory CocosLoader::triSpriteFactory;

CocosLoader* CocosLoader::create(const std::vector<std::string>& sceneFiles, const std::vector<ButtonInfo>& buttons,
                                 const engine::Vec2& bounds) {
    auto* loader = new CocosLoader();
    loader->_sceneFiles = sceneFiles;
    loader->_buttons = buttons;
    loader->_bounds = bounds;
    loader->autorelease();
    return loader;
}

// The colour layer goes on the map itself at -10, so it stays still behind the content while the
// shapes slide with it.
void CocosLoader::loadTriSprites() {
    if (!_map) return;
    _map->addChild(engine::LayerColor::create(engine::Color4B(121, 231, 237, 255)), -10);
    struct Shape {
        const char* file;
        float x, y;
        int z;
    };
    // File, position and z-order; shapes with a higher z-order are drawn in front.
    static const Shape kShapes[] = {
        {"TriSprites/1_1.tri", 1439.019f, 0, 5},    {"TriSprites/1_2.tri", 1891.568f, 0, 5},
        {"TriSprites/1_3.tri", 2588.592f, 0, 5},    {"TriSprites/1_4.tri", 2943.657f, 0, 5},
        {"TriSprites/1_5.tri", 3504.239f, 0, 5},    {"TriSprites/2_1.tri", 0, 0, 4},
        {"TriSprites/2_2.tri", 2321.2019f, 0, 4},   {"TriSprites/2_3.tri", 2775, 0, 4},
        {"TriSprites/2_4.tri", 4166.187f, 0, 4},    {"TriSprites/3_1.tri", 0, 0, 3},
        {"TriSprites/3_2.tri", 1995.993f, 0, 3},    {"TriSprites/3_3.tri", 3368.2029f, 10, 3},
        {"TriSprites/4.tri", 1589.578f, 10, 2},     {"TriSprites/5_1.tri", 0, 33.929f, 1},
        {"TriSprites/5_2.tri", 1436.859f, 0, 1},
    };
    // The factory is a static function object that has to be set from outside beforehand. Without
    // it the colour layer, already added, remains and the map still works.
    if (!triSpriteFactory) {
        engine::logPrint(engine::LOG_WARN, kTag, "no vector-shape factory: the map's shapes are skipped");
        return;
    }
    for (const Shape& s : kShapes) {
        engine::Node* shape = triSpriteFactory(s.file, 1.0f);
        if (!shape) continue;
        shape->setPosition(s.x, s.y);
        _map->getContentNode()->addChild(shape, s.z);
    }
}

void CocosLoader::loadResources(SelectLevelScene2* map) {
    _map = map;
    if (!map) return;
    loadTriSprites();
    for (size_t i = 0; i < _sceneFiles.size(); ++i) {
        engine::Node* node = studio::NodeTreeLoader::load(_sceneFiles[i]);
        // Later files are drawn above earlier ones. Shapes use 1 to 5 in the same content node, so
        // file 0 lies behind them and the following files fall between or beside them.
        if (node) map->getContentNode()->addChild(node, static_cast<int>(i));
    }
    for (size_t i = 0; i < _buttons.size(); ++i) {
        const ButtonInfo& info = _buttons[i];
        engine::Sprite* normal = makePictureSprite(info.path, false);
        if (!normal) continue;
        // The pressed and locked looks are derived from the same picture by a colour overlay and
        // by desaturation, so no extra picture files are needed.
        MenuItemSprite* item = MenuItemSprite::create(normal, makeOverlaySprite(info.path, false, 0.4f, 0.1f, 0.1f, 1),
                                                      makeDesaturatedSprite(info.path, false, 1), info.callback);
        if (!item) continue;
        item->setPosition(info.position);
        item->setTag(static_cast<int>(i));
        item->setEnabled(static_cast<int>(i) <= map->getHighestOpenLevel());
        map->getLevelMenu()->addChild(item, 10);
    }
    // Whole points; a negative bound stays negative instead of wrapping round as 16-bit unsigned.
    map->setLeftBound(std::trunc(_bounds.x));
    // The second bound is a width here, not a height: 5012.7 gives 5012, -20 gives 0 and 70000
    // gives 65535.
    map->setContentWidth(std::min(65535.0f, std::max(0.0f, std::trunc(_bounds.y))));
    // Done before returning to the map's init, which therefore places the content at a button
    // straight away.
    _loaded = true;
}

}  // namespace vq
