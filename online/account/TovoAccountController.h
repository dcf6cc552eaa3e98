#pragma once
// The family-account controller (static services): the go-to-menu callback, the companion-app
// test, the child records of the saved children list, a profile's avatar sprite and the start-up
// re-check of the stored login. The profile picker of the library would be the live instance;
// this game creates none, so the services that forward to it do nothing. Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include <rapidjson/document.h>

#include "account/Kid.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine

namespace vq {

class TovoAccountController {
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
};

}  // namespace vq
