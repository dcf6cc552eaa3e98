// The profile picker: `TovoAccountController` as a layer of child bubbles, the bubble
// `TovoAccountItem` and the tap-to-close overlay `ScreenFader`.
//
// The picker rebuilds its bubbles from the saved children list of the stored login only when the
// list's MD5 digest changed; it lays the bubbles out collapsed (the selected one in front, the
// others stacked behind it) or open (in a row), and allows no new layout for 0.4 s after each one.
#include <rapidjson/document.h>

#include "Incrementator.h"
#include "MMenu.h"
#include "NativeManager.h"
#include "ParentalLock.h"
#include "Shared.h"
#include "Translator.h"
#include "Utils.h"
#include "VisibleRect.h"
#include "VqLocalytics.h"
#include "account/AccountRequest.h"
#include "account/AchievementsSended.h"
#include "account/DialogLogin.h"
#include "account/TovoAccountController.h"
#include "account/TovoAccountItem.h"
#include "md5.h"
#include "DataStorage.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/FileUtils.h"
#include "engine/GLView.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/Touch.h"
#include "sound/SoundsController.h"

namespace vq {

namespace {

const char* const kTag = "Account";
const char* const kBoldFont = "vqfonts/NotoSans-Bold.ttf";
const char* const kNameFont = "vqfonts/VARodEvur-Regular.ttf";
const char* const kLeaf = "accounts/white_leaf.png";
// The layout move and the size change of a bubble carry different tags, so reposition() can stop
// the move while switchView() stops the scaling, and neither cancels the other when both run at
// once.
constexpr int kMoveActionTag = 8;
constexpr int kScaleActionTag = 7;  // a bubble's layout move (its look change runs beside it)

// Set by initDialogs() and cleared when that same picker leaves the scene or is destroyed. The
// static login and gateway functions find the login callback through it, so they must check it for
// null. A newer picker takes the place over, and the older one then leaves it alone.
TovoAccountController* g_live = nullptr;
Incrementator* g_ghostCounter = nullptr;  // retained

void setGhostCounter(Incrementator* counter) {
    // The new counter is retained before the old one is released, so passing the counter that is
    // already held cannot free it in between. Null just drops the held one.
    if (counter) counter->retain();
    if (g_ghostCounter) g_ghostCounter->release();
    g_ghostCounter = counter;
}

// Red sits in the lowest byte and the top byte is ignored: 0xFF3366CC gives red 0xCC, green 0x66,
// blue 0x33. packed() is the reverse and sets the top byte to 0xFF.
engine::Color3B colourOf(uint32_t packed) {
    return engine::Color3B(static_cast<uint8_t>(packed & 0xFF), static_cast<uint8_t>((packed >> 8) & 0xFF),
                           static_cast<uint8_t>((packed >> 16) & 0xFF));
}

uint32_t packed(const engine::Color3B& c) {
    return 0xFF000000u + c.b * 65536u + c.g * 256u + c.r;
}

// The move takes 0.8 s, twice the 0.4 s for which reposition() blocks a new layout. A bubble can
// therefore still be travelling when the next layout starts, which is why the old move is stopped
// by its tag.
engine::ActionInterval* elasticTo(const engine::Vec2& to) {
    return engine::EaseElasticOut::create(engine::MoveTo::create(0.8f, to), 0.6f);
}

// Drops the last UTF-8 character of `text`.
void dropLastCharacter(std::string& text) {
    if (text.empty()) return;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the loop walks back to the byte
    // that starts it. For "é" (C3 A9) it steps from A9 to C3 and both are erased; cutting one byte
    // would leave invalid text for the label.
    size_t at = text.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    text.erase(at);
}

// Puts the points and a leaf on `picture` and returns that same node. With a counter, the number
// starts below the real total by the points not yet animated: with 120 points of which 20 are new
// it starts at 100, and startGhostAnim() later hands it the 20.
engine::Node* pointsWithLeaf(engine::Sprite* picture, bool withCounter) {
    const float w = picture->getContentSize().width;
    const int points = Shared::getPoints();
    float numberWidth = 0;
    if (withCounter) {
        if (Incrementator* counter = Incrementator::create(points - Shared::lastIncrementedPoints,
                                                           engine::Color3B::WHITE, 42, getFont(kBoldFont))) {
            counter->setPosition(engine::Vec2(w / 2 - 6, 30));
            picture->addChild(counter, 1001);
            setGhostCounter(counter);
            numberWidth = counter->getContentSize().width;
            engine::logPrint(engine::LOG_DEBUG, kTag, "POINTS SIZE: %f", numberWidth);
        }
    } else if (engine::Label* label =
                   engine::Label::createWithTTF(std::to_string(points), getFont(kBoldFont), 42)) {
        label->setPosition(engine::Vec2(w / 2 - 6, 30));
        picture->addChild(label, 1001);
        numberWidth = label->getContentSize().width;
    }
    if (engine::Sprite* leaf = engine::Sprite::create(kLeaf)) {
        leaf->setAnchorPoint(engine::Vec2(0, 0.5f));
        // The leaf is anchored at its left edge, so it starts where the centred number ends. With
        // w = 160 and a number 60 wide, x is 80 - 6 + 30 = 104, or 134 beside a counter.
        leaf->setPosition(engine::Vec2(w / 2 - 6 + numberWidth / 2 + (withCounter ? 30 : 0), 27));
        picture->addChild(leaf, 1001);
    }
    return picture;
}

}  // namespace

// ---- the picker -------------------------------------------------------------------------------

TovoAccountController* TovoAccountController::create(engine::Node* parent, RefCallback selectDone,
                                                     RefCallback second, RefCallback loginOrStore) {
    if (!parent) return nullptr;
    auto* picker = new TovoAccountController();
    if (!picker->engine::Layer::init()) {
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    // The picker is not attached to the parent here; show() does that. The callbacks are stored
    // before initDialogs(), which already builds bubbles and may start a request.
    picker->_parentNode = parent;
    picker->_selectDone = std::move(selectDone);
    picker->_second = std::move(second);
    picker->_loginOrStore = std::move(loginOrStore);
    picker->initDialogs();
    picker->setTag(kPickerTag);
    return picker;
}

TovoAccountController::~TovoAccountController() {
    if (g_live == this) g_live = nullptr;
    // The request's callback captures this picker, so its delivery is switched off before the
    // object goes away.
    if (_pending) _pending->setDeliver(false);
    _pending = nullptr;
}

TovoAccountController* TovoAccountController::liveInstance() {
    return g_live;
}

Incrementator* TovoAccountController::ghostCounter() {
    return g_ghostCounter;
}

bool TovoAccountController::initDialogs() {
    g_live = this;
    _laidOut = false;
    _showed = false;
    // The picker's origin lies at the visible centre. Positions of its children are therefore
    // offsets from the centre, and the layout code subtracts the centre from each screen edge it
    // uses.
    setPosition(VisibleRect::center());
    // The saved list is shown first, without waiting for the network; the refresh that follows
    // rebuilds the bubbles later if the list has changed.
    generateChildrens(true);
    regenerateFromServer();
    return true;
}

void TovoAccountController::show() {
    // A second call while the picker has a parent does nothing, so it cannot be added twice.
    if (_parentNode && !getParent()) _parentNode->addChild(this, 999, kPickerTag);
}

void TovoAccountController::dismiss() {
    removeFromParentAndCleanup(true);
}

void TovoAccountController::close() {
    // During the 0.4 s after a layout this returns without effect, so the list and its fader stay
    // up and a later tap can close them. `_collapsed` must change before reposition(), which reads
    // it to choose the layout.
    if (_collapsed || !_movingAllowed) return;
    _collapsed = true;
    reposition(true);
    removeFader();
}

TovoAccountItem* TovoAccountController::findByUuid(const std::string& uuid) const {
    auto it = _bubbles.find(uuid);
    return it == _bubbles.end() ? nullptr : it->second;
}

void TovoAccountController::unselectAll() {
    for (auto& entry : _bubbles) entry.second->unselect();
}

void TovoAccountController::moveAccountOut() {
    // Slides the picker towards the edge it sits at, left or, in right-to-left layout, right. The
    // front bubble's centre is 73 from the edge, so 190 takes it 117 beyond.
    runAction(engine::EaseBackInOut::create(
        engine::MoveBy::create(0.5f, engine::Vec2(Shared::rtlActive ? 190.0f : -190.0f, 0))));
}

void TovoAccountController::moveAccountOutNow() {
    setPosition(getPosition() + engine::Vec2(Shared::rtlActive ? 190.0f : -190.0f, 0));
}

void TovoAccountController::moveAccountIn() {
    // The shift is relative, so running it on a picker already in its place would push it 190 too
    // far in. (683, 384) is the middle of a 1366 by 768 area, and a picker exactly there is left
    // alone.
    if (getPosition() == engine::Vec2(683, 384)) return;
    runAction(engine::EaseBackInOut::create(
        engine::MoveBy::create(0.5f, engine::Vec2(Shared::rtlActive ? -190.0f : 190.0f, 0))));
}

void TovoAccountController::startGhostAnim() {
    // Returning early keeps lastIncrementedPoints, so the points can still be animated by another
    // counter. Once handed over they are set to zero, and the same gain is not counted up twice.
    if (!g_ghostCounter) return;
    engine::logPrint(engine::LOG_DEBUG, kTag, "lastIncrementPoints=%i", Shared::lastIncrementedPoints);
    g_ghostCounter->incrementValue(Shared::lastIncrementedPoints, -1);
    Shared::lastIncrementedPoints = 0;
}

engine::Node* TovoAccountController::getItemFromUUID(const std::string& uuid, bool withCounter) {
    // Without a login or without children there is no profile to draw, so the ghost picture with
    // the total points stands in. Otherwise the result is a big bubble with no callback, which
    // does not react to touches. Either way the result can be null when its pictures cannot be
    // made.
    if (!AccountRequest::isLoggedIn() || Shared::getProfileNumberOfChilds() <= 0) return getGhostButton(withCounter);
    TovoAccountItem* item = TovoAccountItem::createBig(getKidStructForUUID(uuid), nullptr);
    if (item) item->setTouchable(false);
    return item;
}

engine::Node* TovoAccountController::getGhostButton(bool withCounter) {
    engine::Sprite* picture = engine::Sprite::createOrEmpty("accounts/ghost_account.png");
    return picture ? pointsWithLeaf(picture, withCounter) : nullptr;
}

engine::Vec2 TovoAccountController::hiddenStartPoint() const {
    // New bubbles start here and leaving ones return here. For a visible area of 1366 by 768 at
    // the origin, left-to-right gives (-683 - 70, 384 - 70) = (-753, 314), and right-to-left gives
    // (683 + 70, 384 + 70) = (753, 454), both 70 outside the side edge.
    const engine::Vec2 centre = VisibleRect::center();
    if (Shared::rtlActive) return VisibleRect::rightTop() - centre + engine::Vec2(70, 70);
    return VisibleRect::leftTop() - centre + engine::Vec2(-70, -70);
}

void TovoAccountController::generateChildrens(bool animated) {
    // While a layout is settling, the request is noted and enableMoving() carries it out
    // afterwards. Several requests in that time merge into one rebuild, which uses the `animated`
    // value of the last.
    if (!_movingAllowed) {
        _pendingRebuild = true;
        _pendingAnimated = animated;
        return;
    }
    if (!AccountRequest::isRealLoggedIn()) {
        removeChildrens(animated);
        generateGhostButton(animated);
        VqLocalytics::setDimension("Unregistered", 3);
        // With the digest empty the comparison below cannot match, so the next login rebuilds the
        // bubbles even if its list is the same as before.
        _digest.clear();
        return;
    }
    NativeManager* native = NativeManager::shared();
    const std::string file = AccountRequest::childrenFilePath(native->getLoginEmail());
    if (!engine::FileUtils::getInstance()->isFileExist(file)) {
        // Without a saved list there is nothing to draw. The download is started with no callback,
        // so its end does not rebuild this picker; the stored login is emptied and the ghost
        // button is shown as for a guest.
        AccountRequest::create(nullptr, kAccountChildrenAfterLogin);
        if (AccountRequest::isRealLoggedIn()) {
            DataStorage::set("profileLoginEmail", std::string(), false);
            DataStorage::set("profileLoginPassword", std::string(), false);
        }
        removeChildrens(animated);
        generateGhostButton(animated);
        return;
    }
    checkIfProfileChanged();
    const std::string text = AccountRequest::getFromFile(file);
    const std::string digest = md5(text);
    // An unchanged list leaves the existing bubbles where they are, with no flicker or restarted
    // avatar loading. This check has to stand before removeChildrens().
    if (!_digest.empty() && _digest == digest) {
        engine::logPrint(engine::LOG_DEBUG, kTag, "There is no need to reload data - md5 is same");
        return;
    }
    // The old bubbles must go before the new ones are added: addChildren() skips a uuid it already
    // knows, so a child with a new name or new points would otherwise keep its old bubble.
    removeChildrens(animated);
    _digest = digest;

    bool takePoints = false;
    // Achievements still waiting to be sent mean the points in the list are behind the local ones,
    // so they are not taken over and the queue is sent instead. The stored digest of the last
    // synced list is left unchanged in that case, so a later picker can still take the points from
    // this same list.
    if (AchievementsQueue::shared()->getSize() > 0) {
        engine::logPrint(engine::LOG_INFO, kTag, "points are not sync with server, try to sync");
        AccountRequest::doUnsendedAchievements();
    } else {
        if (DataStorage::get("accountsLastSyncedPointsMD5", true, std::string()) == digest) {
            engine::logPrint(engine::LOG_DEBUG, kTag, "this points are already synced...");
        } else {
            takePoints = true;
        }
        DataStorage::set("accountsLastSyncedPointsMD5", digest, true);
        engine::logPrint(engine::LOG_DEBUG, kTag, "points are maybe sync with server, show it");
    }

    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        engine::logPrint(engine::LOG_WARN, kTag, "children list does not parse");
        return;
    }
    auto children = doc.FindMember("children");
    if (children == doc.MemberEnd() || !children->value.IsArray()) {
        Shared::setSelectedProfileId(Shared::getLoginEmail());
        return;
    }
    const auto& list = children->value.GetArray();
    Shared::setProfileNumberOfChilds(static_cast<int>(list.Size()));
    if (list.Size() == 0) {
        Shared::setSelectedProfileId(Shared::getLoginEmail());
        generateFamilyButton(animated);
        return;
    }
    // With no profile chosen yet, the first child becomes the selected one. The type and member
    // checks come first because RapidJSON asserts when a missing member or a value of the wrong
    // type is read.
    if (Shared::getSelectedProfileId().empty() && list[0].IsObject() && list[0].HasMember("uuid") &&
        list[0]["uuid"].IsString())
        Shared::setSelectedProfileId(list[0]["uuid"].GetString());
    for (const rapidjson::Value& child : list) addChildren(getKidStructFromJson(child, takePoints));
    // A lone bubble has nothing to switch to, so it does not take touches.
    if (_bubbles.size() == 1) _bubbles.begin()->second->setTouchable(false);
    if (animated) {
        // Old bubbles need 0.8 s to fly out, so the new ones wait 1.2 s off screen and the two
        // groups do not cross.
        runAction(engine::Sequence::create(engine::DelayTime::create(1.2f),
                                           engine::CallFunc::create([this] { reposition(true); })));
    } else {
        reposition(false);
    }
}

void TovoAccountController::addChildren(const Kid& kid) {
    if (_bubbles.count(kid.uuid)) return;  // an existing uuid keeps its first bubble
    TovoAccountItem* item = TovoAccountItem::create(kid, [this](const std::string& uuid) { selectCallback(uuid); });
    if (!item) return;
    // The bubble waits outside the visible area until reposition() moves it. The map holds a plain
    // pointer and the picker, as parent, keeps the bubble alive, so the entry must be dropped
    // whenever the child is removed.
    item->setPosition(hiddenStartPoint());
    addChild(item, 100);
    _bubbles[kid.uuid] = item;
    _bubbleCount = static_cast<int>(_bubbles.size());
}

void TovoAccountController::removeChildrens(bool animated) {
    // Bubbles and button menus are gathered in one list and treated alike. When animated, they
    // stay children until their flight ends and RemoveSelf takes them out, but the map is emptied
    // at once, so later layouts and lookups no longer see them.
    std::vector<engine::Node*> leaving;
    for (auto& entry : _bubbles) leaving.push_back(entry.second);
    for (int tag : {kFamilyMenuTag, kGhostMenuTag})
        if (engine::Node* menu = getChildByTag(tag)) leaving.push_back(menu);
    for (engine::Node* node : leaving) {
        node->setTag(-1);  // a leaving menu is no longer found by its tag
        if (animated) {
            node->runAction(engine::Sequence::create(elasticTo(hiddenStartPoint()), engine::RemoveSelf::create()));
        } else {
            node->removeFromParent();
        }
    }
    _bubbles.clear();
    _bubbleCount = 0;
    _showed = false;
}

void TovoAccountController::reposition(bool animated) {
    if (!_movingAllowed) return;
    _laidOut = true;
    // The lock must be set before the loop below. select() on the chosen bubble runs its callback,
    // which is selectCallback(); there the lock makes it return. Without it, laying out the
    // bubbles would count as a tap, open or close the list and call reposition() again.
    _movingAllowed = false;
    // Moving is allowed again in every case, also when nobody is logged in any more.
    runAction(engine::Sequence::create(engine::DelayTime::create(0.4f),
                                       engine::CallFunc::create([this] { enableMoving(); })));
    if (!AccountRequest::isLoggedIn()) {
        Shared::setSelectedProfileId(std::string());
        return;
    }
    // The stored profile may belong to a child that is no longer in the list. The first bubble is
    // then selected, or the login email is stored when there are no bubbles, so the loop finds a
    // selected bubble whenever there is one at all.
    if (!findByUuid(Shared::getSelectedProfileId()))
        Shared::setSelectedProfileId(_bubbles.empty() ? Shared::getLoginEmail() : _bubbles.begin()->first);
    unselectAll();
    const engine::Rect visible = VisibleRect::getVisibleRect();
    const engine::Vec2 centre = VisibleRect::center();
    const bool rtl = Shared::rtlActive;
    // The front place is 73 inside the edge, counted from the centre. With a visible width of 1366
    // that is 0 - 683 + 73 = -610, or +610 from right to left; `sign` makes the other bubbles
    // extend inwards from there.
    const float x0 = rtl ? visible.getMaxX() - centre.x - 73 : visible.getMinX() - centre.x + 73;
    const float sign = rtl ? -1.0f : 1.0f;
    const std::string selected = Shared::getSelectedProfileId();
    // Counts just the bubbles that are not selected, so the selected one leaves no gap in the
    // stack or row, wherever it comes in the map.
    int i = 0;
    for (auto& entry : _bubbles) {
        TovoAccountItem* item = entry.second;
        engine::Vec2 to;
        if (entry.first == selected) {
            to = engine::Vec2(x0, 309);
            item->switchView(false, animated);
            if (_collapsed) {
                item->setLocalZOrder(206);
                Shared::setSelectedProfileColor(packed(item->getColor()));
            }
            // Has to follow switchView(false): select() marks the bubble and shows its white ring
            // only when it is not in the collapsed look.
            item->select();
        } else if (_collapsed) {
            // The stack peeks out from behind the front bubble. From x0 = -610 the first lies at
            // -581 with order 205 and the second at -567 with order 204, below the selected one at
            // 206.
            to = engine::Vec2(x0 + sign * (29 + 14 * i), 315);
            item->setLocalZOrder(205 - i);
            item->switchView(true, animated);
            ++i;
        } else {
            // In the open row the bubbles are 110 apart: from x0 = -610 they stand at -500, -390
            // and so on.
            to = engine::Vec2(x0 + sign * (110 + 110 * i), 309);
            item->switchView(false, animated);
            ++i;
        }
        // A move from the previous layout may still be running; left alone, it would pull the
        // bubble to its old target against the new one.
        item->stopActionByTag(kMoveActionTag);
        if (animated) {
            engine::Action* move = elasticTo(to);
            move->setTag(kMoveActionTag);
            item->runAction(move);
        } else {
            item->setPosition(to);
        }
    }
}

void TovoAccountController::enableMoving() {
    // The lock is lifted before the delayed rebuild, or generateChildrens() would put it off
    // again. The flag is cleared first too, because the rebuild can start a new layout during
    // which further requests are noted.
    _movingAllowed = true;
    _showed = true;
    if (_pendingRebuild) {
        _pendingRebuild = false;
        generateChildrens(_pendingAnimated);
    }
}

void TovoAccountController::selectCallback(const std::string& uuid) {
    // Reached by a tap and also by select() during a layout; the second kind ends here.
    if (!_movingAllowed) return;
    if (_bubbles.size() == 1) {
        Shared::setSelectedProfileId(uuid);
        runAction(engine::Sequence::create(engine::DelayTime::create(0.1f),
                                           engine::CallFunc::create([this] { doCallback(); })));
        return;
    }
    // A tap on the collapsed stack opens it and does not change the profile, whichever bubble was
    // hit. The uuid is kept so that the event sent at the next choice can tell whether the same
    // bubble was picked.
    if (_collapsed) {
        FlurryAnalytics::logEvent("CURRENT ACCOUNT click");
        _rememberedUuid = uuid;
        _collapsed = false;
        removeFader();
        _fader = ScreenFader::create([this] { close(); });
        // Order 50 puts the fader under the bubbles, which are at 100 or more, so they stay bright
        // and get the touch first.
        if (_fader) addChild(_fader, 50);
        reposition(true);
        return;
    }
    FlurryAnalytics::logEvent("CURRENT ACCOUNT switch", "select",
                              uuid == _rememberedUuid ? "uuid resume" : "uuid switched", false);
    FlurryAnalytics::logEvent("CURRENT ACCOUNT number of items", "items", std::to_string(_bubbles.size()), false);
    Shared::setSelectedProfileId(uuid);
    // The list closes at once and the owner is told after 0.6 s. By then the 0.4 s lock of the
    // reposition() below has ended, so the generateChildrens() in doCallback() is not put off by
    // it.
    runAction(engine::Sequence::create(engine::DelayTime::create(0.6f),
                                       engine::CallFunc::create([this] { doCallback(); })));
    _collapsed = true;
    removeFader();
    reposition(true);
}

void TovoAccountController::doCallback() {
    if (_selectDone) {
        // The call goes through a local copy, which stays valid even if the callback replaces the
        // member. The rebuild afterwards changes nothing for a logged-in user whose saved list has
        // the same digest.
        RefCallback callback = _selectDone;
        callback(nullptr);
    }
    generateChildrens(false);
}

void TovoAccountController::removeFader() {
    if (_fader) _fader->removeFromParent();
    _fader = nullptr;
}

// Builds the single button shown instead of bubbles, for guests and for accounts without children.
// Without both pictures nothing is added. The tag is how removeChildrens() finds the menu again,
// as it is not in the bubble map.
void TovoAccountController::addButtonMenu(bool animated, int tag, float targetY, std::function<void()> action) {
    engine::Sprite* normal = engine::Sprite::createOrEmpty("accounts/creat_new_account.png");
    engine::Sprite* pressed = engine::Sprite::createOrEmpty("accounts/creat_new_account_hover.png");
    if (!normal || !pressed) return;
    MenuItemSprite* item = MenuItemSprite::create(normal, pressed, [action](engine::Ref*) { action(); });
    MMenu* menu = item ? MMenu::create(item) : nullptr;
    if (!menu) return;
    menu->setSoundEnabled(true);
    item->setPosition(engine::Vec2::ZERO);
    const float w = item->getContentSize().width;
    engine::Label* label = engine::Label::createWithTTF(std::to_string(Shared::getPoints()), getFont(kBoldFont), 28);
    float labelWidth = 0;
    if (label) {
        label->setColor(engine::Color3B::WHITE);
        label->setPosition(engine::Vec2(w / 2 - 6, 20));
        item->addChild(label, 1001);
        labelWidth = label->getContentSize().width;
    }
    if (engine::Sprite* leaf = engine::Sprite::create(kLeaf)) {
        leaf->setAnchorPoint(engine::Vec2(0, 0.5f));
        leaf->setPosition(engine::Vec2(w / 2 - 6 + labelWidth / 2, 18));
        item->addChild(leaf, 1001);
    }
    const engine::Rect visible = VisibleRect::getVisibleRect();
    const engine::Vec2 centre = VisibleRect::center();
    const float x0 = Shared::rtlActive ? visible.getMaxX() - centre.x - 73 : visible.getMinX() - centre.x + 73;
    const engine::Vec2 target(x0, targetY);
    menu->setPosition(hiddenStartPoint());
    addChild(menu, 100, tag);
    if (animated) {
        menu->runAction(engine::Sequence::create(engine::DelayTime::create(1.2f), elasticTo(target)));
    } else {
        menu->setPosition(target);
    }
    _showed = true;
    // A button counts as a layout as well, so a server answer arriving later rebuilds directly and
    // does not wait for a reposition().
    _laidOut = true;
}

void TovoAccountController::generateGhostButton(bool animated) {
    float H = 768;
    if (engine::GLView* view = engine::SceneRunner::getInstance()->getGLView()) {
        const engine::Size frame = view->getFrameSize();
        // Screens wider than 16:9 show less than 768 in height when 1366 fills the width. A 2340
        // by 1080 frame gives H = 1366 * 1080 / 2340, about 630, and the button at about 227; at
        // 16:9 or narrower it is 384 - 88 = 296. The height test guards the division.
        if (frame.height > 0 && frame.width / frame.height > 16.0f / 9.0f) H = 1366 * frame.height / frame.width;
    }
    addButtonMenu(animated, kGhostMenuTag, H / 2 - 88, [] { gotoLoginDialog(nullptr); });
}

void TovoAccountController::generateFamilyButton(bool animated) {
    addButtonMenu(animated, kFamilyMenuTag, 297, [] {
        FlurryAnalytics::logEvent("ADD CHILD_NC");
        openGtwSafe("create-child");
    });
}

void TovoAccountController::gotoLoginDialog(engine::Node*) {
    FlurryAnalytics::logEvent("Main Menu Click", "action", "Add Child Clicked", false);
    // The owner's callback runs first, whether or not the lock is passed later. The login dialog
    // opens just when the parental lock reports success.
    if (g_live && g_live->_loginOrStore) {
        RefCallback callback = g_live->_loginOrStore;
        callback(nullptr);
    }
    VqLocalytics::tagEvent("LOG IN - OPEN CLICK", "action", std::string("MAIN MENU"));
    if (ParentalLock* gate = ParentalLock::create(
            [](bool passed) {
                if (!passed) return;
                if (DialogLogin* login = DialogLogin::create(DialogSystem::kCloseCross)) login->open();
            },
            ParentalLock::SectionLogin))
        gate->open();
}

void TovoAccountController::openGtwSafe(const std::string& target) {
    if (hasGtw()) {
        if (ParentalLock* gate = ParentalLock::create(
                [target](bool passed) {
                    if (passed) openGtw(target);
                },
                ParentalLock::SectionGateway))
            gate->open();
        return;
    }
    if (engine::SceneRunner::getInstance()->getRunningScene() && g_live && g_live->_loginOrStore) {
        RefCallback callback = g_live->_loginOrStore;
        callback(nullptr);
    }
}

void TovoAccountController::openGtw(const std::string& path) {
    NativeManager* native = NativeManager::shared();
    // Asked again at this point, so a caller that comes here directly is also sent to the store
    // when there is nothing to open the path with.
    if (hasGtw())
        native->openUrl("vodaduzodiza://" + path);
    else
        native->openUrl(native->isAmazon() ? kGatewayAmazonStoreUrl : kGatewayGooglePlayUrl);
}

void TovoAccountController::onStoreLockResult(bool passed) {
    if (!passed) return;
    NativeManager* native = NativeManager::shared();
    native->openUrl(native->isAmazon() ? kGatewayAmazonStoreUrl : kGatewayGooglePlayUrl);
}

void TovoAccountController::regenerateFromServer() {
    // A refresh still under way is silenced, so just the newest one reports back and `_pending`
    // refers to it alone.
    if (_pending) _pending->setDeliver(false);
    _pending = nullptr;
    if (!AccountRequest::isRealLoggedIn()) {
        generateChildrens(false);
        return;
    }
    _pending = AccountRequest::create(
        [this](AccountRequest* request, const std::string& body, long status) {
            regenerateFromServerComplete(request, body, status);
        },
        kAccountChildrenRefresh);
    AccountRequest::doUnsendedAchievements();
}

void TovoAccountController::regenerateFromServerComplete(AccountRequest*, const std::string&, long status) {
    _pending = nullptr;
    // On any other status the bubbles from the saved list stay. The body is not used:
    // generateChildrens() reads the list from its file and compares digests.
    if (status != 200) return;
    if (_laidOut) {
        generateChildrens(false);
    } else {
        // The first layout may still be in its 1.2 s wait. The rebuild is noted, and
        // enableMoving() runs it 0.4 s after that layout, so the first bubbles are not torn down
        // before they appear.
        _pendingRebuild = true;
        _pendingAnimated = false;
    }
}

void TovoAccountController::onEnter() {
    engine::Layer::onEnter();
}

void TovoAccountController::onExit() {
    if (_pending) _pending->setDeliver(false);
    _pending = nullptr;
    if (g_live == this) g_live = nullptr;
    // The map and the fader pointer do not own their nodes, so they are cleared before
    // removeAllChildren() lets the nodes go.
    _bubbles.clear();
    _bubbleCount = 0;
    _fader = nullptr;
    engine::Layer::onExit();
    removeAllChildren();
}

// ---- the bubble -------------------------------------------------------------------------------

TovoAccountItem* TovoAccountItem::create(const Kid& kid, SelectCallback callback) {
    auto* item = new TovoAccountItem();
    if (!item->init(kid, std::move(callback), false)) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

TovoAccountItem* TovoAccountItem::createBig(const Kid& kid, SelectCallback callback) {
    auto* item = new TovoAccountItem();
    if (!item->init(kid, std::move(callback), true)) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    // Set after init() because the flag starts as true. A big bubble shows the current profile and
    // is not for choosing one.
    item->_touchable = false;
    return item;
}

TovoAccountItem::~TovoAccountItem() {
    // The avatar callback captures this bubble, so an answer arriving later must not be delivered.
    if (_avatarRequest) _avatarRequest->setDeliver(false);
    _avatarRequest = nullptr;
    if (_listener) _listener->release();
}

bool TovoAccountItem::init(const Kid& kid, SelectCallback callback, bool big) {
    if (!engine::Node::init()) return false;
    _kid = kid;
    _callback = std::move(callback);
    _big = big;
    const float s = _scale;
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    const engine::Color3B colour = big ? Shared::getSelectedProfileColorAsColor3B() : colourOf(kid.color);
    const std::string discPicture = big ? "accounts/red_solid_big.png" : "accounts/red_solid.png";
    const engine::Vec2 discAt(0, (big ? -90.0f : -60.0f) * s);
    _disc = engine::Sprite::createOrEmpty(discPicture);
    _pressedDisc = engine::Sprite::createOrEmpty(discPicture);
    // The two discs are the required pieces, since other methods use `_disc` without a check. The
    // remaining parts may be null and are tested wherever they are used.
    if (!_disc || !_pressedDisc) return false;
    _disc->setPosition(discAt);
    _disc->setColor(colour);
    addChild(_disc, 999);
    _pressedDisc->setPosition(discAt);
    // The pressed look is a second disc at the same place, darkened to a fifth and half
    // transparent. Showing or hiding it gives the press effect without touching the colour or fade
    // of the real disc.
    _pressedDisc->setColor(darkerColor(colour, 0.2f));
    _pressedDisc->setOpacity(128);
    _pressedDisc->setVisible(false);
    addChild(_pressedDisc, 999);

    const float discWidth = _disc->getContentSize().width;
    std::string name = kid.name;
    _name = engine::Label::createWithTTF(name, getFont(kNameFont), (big ? 30.0f : 20.0f) * s);
    if (_name) {
        if (_name->getContentSize().width > 100 * s) {
            name += "...";
            _name->setString(name);
            // Each round takes off the three dots, drops one whole character and puts the dots
            // back: "Alexander..." becomes "Alexande..." until it fits in 100. If no character is
            // left, the name ends as "..." and the loop stops.
            while (_name->getContentSize().width > 100 * s && name.size() > 3) {
                std::string head = name.substr(0, name.size() - 3);
                dropLastCharacter(head);
                name = head + "...";
                _name->setString(name);
                if (head.empty()) break;
            }
        }
        _name->setColor(engine::Color3B::WHITE);
        _name->setPosition(engine::Vec2(discWidth / 2, (big ? 82.0f : 55.0f) * s));
        _disc->addChild(_name, 1001);
    }
    _leaf = engine::Sprite::create(kLeaf);
    if (big) {
        // Starts below the child's total by the points not yet animated, so startPointsAnimation()
        // can count up to it: 50 points with 5 new ones start at 45.
        _counter = Incrementator::create(kid.points - Shared::lastIncrementedPoints, engine::Color3B::WHITE, 42 * s,
                                         getFont(kBoldFont));
        if (_counter) {
            _counter->setPosition(engine::Vec2(discWidth / 2 - 9 * s, 30 * s));
            _disc->addChild(_counter, 1001);
        }
        if (_leaf) {
            _leaf->setScale(1.5f);
            _disc->addChild(_leaf, 1001);
        }
        repositionPointsLeaf();
        scheduleUpdate();
    } else {
        engine::Label* points = engine::Label::createWithTTF(std::to_string(kid.points), getFont(kBoldFont), 28 * s);
        float width = 0;
        if (points) {
            points->setColor(engine::Color3B::WHITE);
            points->setPosition(engine::Vec2(discWidth / 2 - 6 * s, 20 * s));
            _disc->addChild(points, 1001);
            width = points->getContentSize().width;
            _pointsLabel = points;
        }
        if (_leaf) {
            _leaf->setAnchorPoint(engine::Vec2(0, 0.5f));
            _leaf->setPosition(engine::Vec2(discWidth / 2 - 6 * s + width / 2, 20 * s));
            _disc->addChild(_leaf, 1001);
        }
    }
    const int avatarSize = static_cast<int>((big ? 129.0f : 86.0f) * s);
    _avatar = TovoAccountController::getSpriteFromUUID(kid.uuid, avatarSize);
    if (_avatar) {
        _avatar->setPosition(engine::Vec2(0, big ? 9.0f : 6.0f));
        addChild(_avatar, 995);
    }
    // The null request and status 0 mean "load now": a downloaded file is used at once, otherwise
    // the fetch starts. `_avatar` has to exist by this time, since the loaded picture is put into
    // that sprite.
    if (!kid.avatarUrl.empty()) reloadImage(nullptr, std::string(), 0);
    _whiteRing = engine::Sprite::createOrEmpty(big ? "accounts/outline_white_big.png" : "accounts/outline_white.png");
    if (_whiteRing) {
        _whiteRing->setPosition(engine::Vec2(0, (big ? -31.0f : -21.0f) * s));
        _whiteRing->setVisible(false);
        // From back to front the orders are white ring 994, avatar 995, coloured ring 996 and disc
        // 999, so the white ring shows just where it reaches beyond the others.
        addChild(_whiteRing, 994);
    }
    const std::string ringPicture = big ? "accounts/red_circle_big.png" : "accounts/red_circle.png";
    _ring = engine::Sprite::createOrEmpty(ringPicture);
    if (_ring) {
        _ring->setPosition(engine::Vec2(0, big ? 10.0f : 7.0f));
        _ring->setColor(colour);
        addChild(_ring, 996);
    }
    _pressedRing = engine::Sprite::createOrEmpty(ringPicture);
    if (_pressedRing) {
        _pressedRing->setPosition(engine::Vec2(0, big ? 9.0f : 6.0f));
        _pressedRing->setColor(darkerColor(colour, 0.2f));
        _pressedRing->setOpacity(128);
        _pressedRing->setVisible(false);
        addChild(_pressedRing, 996);
    }
    return true;
}

void TovoAccountItem::select() {
    // A collapsed bubble is not marked, yet the colour and the callback below still follow, which
    // is how a tap on the stack opens the list. The layout started by that callback selects the
    // current profile's bubble, and this stores that bubble's colour again.
    if (!_collapsedLook) {
        _selected = true;
        if (_whiteRing) _whiteRing->setVisible(true);
    }
    Shared::setSelectedProfileColor(_kid.color);
    if (_callback) {
        SelectCallback callback = _callback;
        callback(_kid.uuid);
    }
}

void TovoAccountItem::unselect() {
    _selected = false;
    if (_whiteRing) _whiteRing->setVisible(false);
}

void TovoAccountItem::switchView(bool collapsed, bool animated) {
    _collapsedLook = collapsed;
    // Ends a fade that is still running, so its final Hide cannot make the disc vanish after the
    // bubble has been opened again. On the bubble itself only the scaling is stopped, and the
    // layout move goes on.
    _disc->stopAllActions();
    stopActionByTag(kScaleActionTag);
    if (collapsed) {
        _selected = false;
        if (_whiteRing) _whiteRing->setVisible(false);
        if (animated) {
            // Hide follows the fade because the name and points are children of the disc and have
            // to disappear with it.
            _disc->runAction(engine::Sequence::create(engine::FadeTo::create(0.2f, 0), engine::Hide::create()));
        } else {
            _disc->setOpacity(0);
            _disc->setVisible(false);
        }
    } else {
        // unselectAll() has cleared the mark before a layout, so the ring stays off here until
        // select() turns it on.
        if (_whiteRing) _whiteRing->setVisible(_selected);
        _disc->setVisible(true);
        if (animated)
            _disc->runAction(engine::FadeTo::create(0.2f, 255));
        else
            _disc->setOpacity(255);
    }
    const float scale = collapsed ? kCollapsedScale : kFullScale;
    if (animated) {
        engine::Action* action = engine::ScaleTo::create(0.2f, scale);
        action->setTag(kScaleActionTag);
        runAction(action);
    } else {
        setScale(scale);
    }
}

engine::Color3B TovoAccountItem::getColor() const {
    return colourOf(_kid.color);
}

engine::Color3B TovoAccountItem::darkerColor(const engine::Color3B& colour, float factor) {
    // The product is truncated, then cut to its low 8 bits, so factors above 1 wrap and do not
    // stop at 255: 200 * 0.2 gives 40, but 200 * 1.5 = 300 gives 44. The factor must not be
    // negative.
    auto scaled = [factor](uint8_t c) { return static_cast<uint8_t>(static_cast<unsigned>(c * factor) & 0xFF); };
    return engine::Color3B(scaled(colour.r), scaled(colour.g), scaled(colour.b));
}

engine::Texture2D* TovoAccountItem::getColoredTexture(const std::string& picture, const engine::Color3B& colour) {
    engine::Image image;
    const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(picture);
    if (path.empty() || !image.initWithImageFile(path) || !image.hasAlpha()) return nullptr;
    unsigned char* data = image.getData();
    // The data is walked as four bytes per pixel, which is why pictures without alpha are turned
    // away above. The test on i + 3 keeps an incomplete last pixel from being written past the
    // end.
    for (size_t i = 0; i + 3 < image.getDataLen(); i += 4) {
        data[i] = colour.r;
        data[i + 1] = colour.g;
        data[i + 2] = colour.b;
    }
    auto* texture = new engine::Texture2D();
    if (!texture->initWithImage(&image)) {
        texture->release();
        return nullptr;
    }
    // The caller owns the one reference from `new` and has to release it.
    return texture;
}

void TovoAccountItem::reloadImage(AccountRequest* request, const std::string&, long status) {
    if (request && request == _avatarRequest) _avatarRequest = nullptr;
    // A failed download keeps the avatar made in init().
    if (status != 200 && status != 0) return;
    const std::string file = AccountRequest::avatarFilePath(_kid.uuid);
    const float size = (_big ? 129.0f : 86.0f) * _scale;
    if (engine::FileUtils::getInstance()->isFileExist(file)) {
        engine::Texture2D* texture = nullptr;
        try {
            // A picture that cannot be turned into a round texture is treated like none, and the
            // present avatar stays.
            texture = getRoundTexture(file, 0, engine::Color3B::WHITE);
        } catch (const std::exception&) {
            texture = nullptr;
        }
        if (texture && _avatar) {
            _avatar->setTexture(texture);
            _avatar->setTextureRect(engine::Rect(0, 0, texture->getContentSize().width, texture->getContentSize().height));
            // Scales whatever size was downloaded to the bubble's: a texture 172 wide in a small
            // bubble gets 86 / 172 = 0.5. The texture rectangle is set first because the width
            // read here comes from it.
            if (_avatar->getContentSize().width > 0) _avatar->setScale(size / _avatar->getContentSize().width);
        }
        if (texture) texture->release();
        return;
    }
    // When a finished request left no file, the fetch is not repeated. The flag is not reset, so a
    // bubble asks for its avatar once at most.
    if (_avatarRequested || request) return;
    _avatarRequested = true;
    _avatarRequest = AccountRequest::getpngRequest(
        [this](AccountRequest* r, const std::string& body, long code) { reloadImage(r, body, code); }, _kid.avatarUrl,
        file);
}

void TovoAccountItem::startPointsAnimation() {
    engine::logPrint(engine::LOG_DEBUG, kTag, "lastIncrementPoints=%i", Shared::lastIncrementedPoints);
    if (_counter) _counter->incrementValue(Shared::lastIncrementedPoints, -1);
    Shared::lastIncrementedPoints = 0;
}

void TovoAccountItem::repositionPointsLeaf() {
    if (!_big || !_leaf || !_disc) return;
    // Uses the counter's present width, so it has to be called again when the number grows wider,
    // as from 99 to 100. Small bubbles place their leaf once in init().
    const float width = _counter ? _counter->getContentSize().width : 0;
    _leaf->setPosition(engine::Vec2(_disc->getContentSize().width / 2 + width / 2, 30 * _scale));
}

bool TovoAccountItem::isContainsPoint(const engine::Vec2& world) const {
    // The box keeps its 50 on each side when the bubble shrinks to 0.68. Stacked bubbles are 14
    // apart, so their boxes overlap and the listener in front takes the touch.
    const engine::Vec2 centre = convertToWorldSpace(engine::Vec2::ZERO);
    return std::abs(world.x - centre.x) <= 50 && std::abs(world.y - centre.y) <= 50;
}

void TovoAccountItem::showPressed(bool pressed) {
    if (_pressedDisc) _pressedDisc->setVisible(pressed);
    if (_pressedRing) _pressedRing->setVisible(pressed);
}

bool TovoAccountItem::onTouchBegan(engine::Touch* touch, engine::Event*) {
    // Just the first finger counts. Returning false leaves the touch to whatever lies underneath,
    // such as the fader.
    if (touch->getID() != 0 || !_touchable || !isContainsPoint(touch->getLocation())) return false;
    _pressed = true;
    if (!_collapsedLook) showPressed(true);
    return true;
}

void TovoAccountItem::onTouchEnded(engine::Touch* touch, engine::Event*) {
    const bool inside = isContainsPoint(touch->getLocation());
    showPressed(false);
    // The pressed state is cleared before select(), whose callback may start a new layout. A
    // finger lifted outside the box ends the press without choosing.
    const bool begun = _pressed;
    _pressed = false;
    if (_touchable && inside && begun) {
        SoundsController::shared()->playEffect("vqsounds/click.mp3", false);
        select();
    }
}

void TovoAccountItem::onTouchCancelled(engine::Touch*, engine::Event*) {
    showPressed(false);
    _pressed = false;
}

void TovoAccountItem::onEnter() {
    engine::Node::onEnter();
    if (!_listener) {
        _listener = engine::EventListenerTouchOneByOne::create();
        _listener->retain();
        // A tap taken by a bubble must not reach the fader below, or the list would also be told
        // to close.
        _listener->setSwallowTouches(true);
        _listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
        _listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
        _listener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
    }
    // The listener is made once and added again at each entry; onExit() takes it off the
    // dispatcher, and the destructor releases it.
    if (getEventDispatcher()) getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener, this);
}

void TovoAccountItem::onExit() {
    if (_listener && getEventDispatcher()) getEventDispatcher()->removeEventListener(_listener);
    engine::Node::onExit();
}

// ---- the fader --------------------------------------------------------------------------------

ScreenFader* ScreenFader::create(std::function<void()> callback) {
    auto* fader = new ScreenFader();
    const engine::Rect visible = VisibleRect::getVisibleRect();
    if (!fader->initWithColor(engine::Color4B(0, 0, 0, 168), visible.size.width, visible.size.height)) {
        delete fader;
        return nullptr;
    }
    fader->autorelease();
    fader->_callback = std::move(callback);
    // Offsets are counted from the picker's origin at the visible centre: for a 1366 by 768 area
    // at the origin, the lower left corner is (-683, -384).
    fader->setPosition(engine::Vec2::ZERO - VisibleRect::center() + visible.origin);
    return fader;
}

bool ScreenFader::backPressed() {
    if (_callback) {
        // The callback closes the list, which removes this fader and can free it together with
        // `_callback`. The local copy outlives that, and nothing after the call touches a member.
        std::function<void()> callback = _callback;
        callback();
    }
    return true;
}

void ScreenFader::runCallbackLater() {
    engine::Scene* scene = engine::SceneRunner::getInstance()->getRunningScene();
    if (!scene || !_callback) return;
    // The fader and its owner stay alive until the action has run.
    retain();
    engine::Node* owner = getParent();
    if (owner) owner->retain();
    std::function<void()> callback = _callback;
    // The callback removes the fader, so it runs as an action after the touch has been dealt with.
    // The scene carries the action because the fader's own actions are stopped in onExit().
    scene->runAction(engine::CallFunc::create([this, owner, callback] {
        // If the fader has been taken out meanwhile, for example by the back key or an earlier
        // tap, the callback is skipped. Both references are given back in either case.
        if (getParent()) callback();
        if (owner) owner->release();
        release();
    }));
}

void ScreenFader::onEnter() {
    engine::LayerColor::onEnter();
    if (!_listener) {
        _listener = engine::EventListenerTouchOneByOne::create();
        _listener->retain();
        _listener->setSwallowTouches(true);
        _listener->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            runCallbackLater();
            // Claims the touch, so with swallowing on, nothing under the overlay reacts while the
            // list is open.
            return true;
        };
    }
    if (getEventDispatcher()) getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener, this);
    BackKeyController::shared()->addDelegate(this, kBackKeyPriority);
}

void ScreenFader::onExit() {
    // Undoes the registration made in onEnter(), so the back key is not sent to a fader that has
    // left the scene.
    BackKeyController::shared()->removeDelegate(this);
    stopAllActions();
    if (_listener) {
        if (getEventDispatcher()) getEventDispatcher()->removeEventListener(_listener);
        _listener->release();
        _listener = nullptr;
    }
    engine::LayerColor::onExit();
}

}  // namespace vq
