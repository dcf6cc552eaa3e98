#pragma once
// The family-account controller (static services): the go-to-menu callback, the companion-app
// test, the child records of the saved children list, a profile's avatar sprite and the start-up
// re-check of the stored login. As an instance it is the profile picker layer (see
// TovoAccountPicker.cpp): while one exists it is the live instance, and the services that
// forward to it reach it. This game creates none. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <rapidjson/document.h>

#include "account/Kid.h"
#include "engine/Layer.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine

namespace vq {

class AccountRequest;
class Incrementator;
class ScreenFader;
class TovoAccountItem;

class TovoAccountController : public engine::Layer {
  public:
    // The re-check (`checkIfProfileChanged`), then a children-list refresh (kind 1007) whose reply,
    // whatever its status, runs the re-check again. A failed request leaves the saved data.
    static void reloadIfExistsSomeInstanceOnline();
    // Compares the in-memory login with the persistent one (a change runs the go-to-menu callback
    // and copies the persistent login into memory), then checks that a logged-in account with
    // children has a selected child in its saved list (else the go-to-menu callback).
    static void checkIfProfileChanged();
    // Rebuilds a live picker's children from the saved list; nothing without one.
    static void reloadIfExistsSomeInstance(bool animated);
    // Forgets a live picker's children-list digest; nothing without one.
    static void invalidateData();
    // The live picker's digest, or "".
    static std::string getDataHash();

    // Stores the go-to-menu callback, replacing the previous one.
    static void setGotoMenuCallback(std::function<void()> callback);
    // A copy of the stored callback (empty when none).
    static std::function<void()> getGotoMenuCallback();
    // Whether the companion parent app ("vodaduzodiza://") can be opened.
    static bool hasGtw();

    // The setting that offers the family account on this device (bool, default false): the main
    // menu then shows the profile picker and the settings dialog its login and logout buttons.
    // Off, as released, both stay hidden; the local demo services switch it on.
    static constexpr const char* kShowFamilyAccountKey = "ShowFamilyAccount";
    static bool familyAccountShown();

    // "RRGGBB" (no "#") to 0xFF000000 + blue << 16 + green << 8 + red; each pair read as far as
    // its leading hex digits go, a missing or non-hex pair as 0.
    static uint32_t stringColorToUint32(const std::string& text);
    // The record of one child object of the children list; with `storePoints` its "points" (an
    // integer) are stored for its uuid first. Missing or mistyped members stay empty.
    static Kid getKidStructFromJson(const rapidjson::Value& child, bool storePoints);
    // The profile's record from the saved children list of the current login; the empty record
    // when there is no list, it does not parse, or the uuid is not in it.
    static Kid getKidStructForUUID(const std::string& profileId);
    // An autoreleased sprite with the profile's round avatar, `size` points wide: the downloaded
    // picture when the record has an address and the file exists, else the built-in picture
    // "accounts/avatars/<n>.png" for an avatar number 0..20, else "accounts/avatar.png". A picture
    // that cannot be loaded falls back to the default one; when that fails too, an empty sprite
    // of `size` x `size` points (logged).
    static engine::Sprite* getSpriteFromUUID(const std::string& profileId, int size);
    // The picture file `getSpriteFromUUID` uses for a record.
    static std::string avatarPicture(const Kid& kid);

    // Open the parental gate before the companion app / the login dialog.
    static void openGtwSafe(const std::string& target);
    static void gotoLoginDialog(engine::Node* sender);

    // Times the start-up refresh ran in this process (diagnostics and tests).
    static int reloadCount();

    // ---- the profile picker -------------------------------------------------------------------
    using RefCallback = std::function<void(engine::Ref*)>;
    static constexpr int kPickerTag = 35;
    static constexpr int kFamilyMenuTag = 10001;
    static constexpr int kGhostMenuTag = 10002;

    // Null when `parent` is null; otherwise the picker (autoreleased, tag 35), now the live
    // instance, with its bubbles building and a fresh list asked for. `selectDone` runs with null
    // after a profile switch; `second` is kept and never called; `loginOrStore` runs with null when
    // the parent asks to log in and when the companion app is missing.
    static TovoAccountController* create(engine::Node* parent, RefCallback selectDone, RefCallback second,
                                         RefCallback loginOrStore);
    // The picker that exists now, or null.
    static TovoAccountController* liveInstance();

    // Adds the layer to the parent node (z 999, tag 35); `dismiss` removes it (cleanup on).
    void show();
    void dismiss();
    // Collapses the open list (unless collapsed or moving), lays out and removes the fader.
    void close();
    bool getShowed() const { return _showed; }
    TovoAccountItem* findByUuid(const std::string& uuid) const;
    void unselectAll();
    void moveAccountOut();
    void moveAccountOutNow();
    void moveAccountIn();
    void startGhostAnim();

    // The big, non-touchable bubble of the profile, or the ghost button when nobody is logged in
    // or the account has no children. Autoreleased.
    static engine::Node* getItemFromUUID(const std::string& uuid, bool withCounter);
    // The ghost picture with the player's points (an animated counter with `withCounter`).
    static engine::Node* getGhostButton(bool withCounter);
    // Opens "vodaduzodiza://" + path when the companion app is installed, else its store page.
    static void openGtw(const std::string& path);
    // Opens the store page when `passed`.
    static void onStoreLockResult(bool passed);

    // Rebuilds the bubbles from the saved children list (see the class comment of the picker).
    void generateChildrens(bool animated);
    void removeChildrens(bool animated);
    void reposition(bool animated);
    void selectCallback(const std::string& uuid);
    // Clears the deliver flag of the pending refresh and asks the server for a fresh list.
    void regenerateFromServer();

    bool isCollapsed() const { return _collapsed; }
    bool isMovingAllowed() const { return _movingAllowed; }
    bool isLaidOut() const { return _laidOut; }
    bool hasPendingRebuild() const { return _pendingRebuild; }
    const std::string& dataHash() const { return _digest; }
    const std::map<std::string, TovoAccountItem*>& bubbles() const { return _bubbles; }
    ScreenFader* fader() const { return _fader; }
    AccountRequest* pendingRequest() const { return _pending; }
    static Incrementator* ghostCounter();

    void onEnter() override;
    void onExit() override;

  protected:
    TovoAccountController() = default;
    ~TovoAccountController() override;
    bool initDialogs();
    void enableMoving();
    void doCallback();
    void addChildren(const Kid& kid);
    void generateGhostButton(bool animated);
    void generateFamilyButton(bool animated);
    void addButtonMenu(bool animated, int tag, float targetY, std::function<void()> action);
    void removeFader();
    void regenerateFromServerComplete(AccountRequest* request, const std::string& body, long status);
    engine::Vec2 hiddenStartPoint() const;

    engine::Node* _parentNode = nullptr;  // not owned
    std::map<std::string, TovoAccountItem*> _bubbles;  // children of the layer
    int _bubbleCount = 0;
    RefCallback _selectDone, _second, _loginOrStore;
    bool _movingAllowed = true;
    bool _collapsed = true;
    bool _laidOut = false;
    bool _showed = false;
    bool _pendingRebuild = false;
    bool _pendingAnimated = false;
    AccountRequest* _pending = nullptr;  // not owned
    ScreenFader* _fader = nullptr;       // child while open
    std::string _rememberedUuid;
    std::string _digest;
};

}  // namespace vq
