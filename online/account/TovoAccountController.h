#pragma once
// The family-account controller (static part): the go-to-menu callback, the re-check of the
// stored login and the child-profile lookups. Main thread.

#include <functional>
#include <string>

#include "account/Kid.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine

namespace vq {

class TovoAccountController {
public:
    // Re-checks the stored login and selected child profile against the saved account data,
    // then asks the server for a fresh children list. A failed request leaves the saved data.
    static void reloadIfExistsSomeInstanceOnline();
    // Stores the go-to-menu callback, replacing the previous one.
    static void setGotoMenuCallback(std::function<void()> callback);
    // A copy of the stored callback (empty when none).
    static std::function<void()> getGotoMenuCallback();
    // The profile's record of the saved children list; an empty record when absent.
    static Kid getKidStructForUUID(const std::string& profileId);
    // A sprite of the profile's avatar at `size` points; null while no avatar picture exists.
    static engine::Sprite* getSpriteFromUUID(const std::string& profileId, int size);
    // Open the parental gate before the companion app / the login dialog.
    static void openGtwSafe(const std::string& target);
    static void gotoLoginDialog(engine::Node* sender);

    // Times the account re-check ran in this process (diagnostics and tests).
    static int reloadCount();
};

}  // namespace vq
