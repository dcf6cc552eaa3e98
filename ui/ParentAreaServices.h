#pragma once

// What the button bar needs of the parent area (for-parents and more-games pages, the in-app web
// layer, the game-updated notice). The parent area installs its implementation with
// `ParentAreaServices::set`; until then the default logs each call and does nothing, and a page
// "closes" at once so the bar's menu is re-enabled.

#include <functional>
#include <string>

namespace vq {

class ParentAreaServices {
  public:
    virtual ~ParentAreaServices() = default;

    // Opens the for-parents page; `onClose` runs when the page is closed.
    virtual void showForParents(std::function<void()> onClose);
    // Opens the more-games page with the promoted game `gameKey`; `onClose` as above.
    virtual void showMoreGames(const std::string& gameKey, std::function<void()> onClose);
    // Whether the one in-app web layer exists; removes it from its parent and drops it.
    virtual bool isWebViewInitiated() { return false; }
    virtual void removeWebView() {}
    // The build-number check that may show the game-updated notice.
    virtual void checkReleaseNotes() {}

    // The installed services (never null); `set` takes ownership, null restores the default.
    static ParentAreaServices& get();
    static void set(ParentAreaServices* services);
};

}  // namespace vq
