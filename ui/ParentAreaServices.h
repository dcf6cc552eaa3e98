#pragma once

// What the button bar needs of the parent area (for-parents and more-games pages, the in-app web
// layer, the game-updated notice). The installed services are the parent area's own
// (`makeParentAreaServices`); tests may install others with `ParentAreaServices::set`. This base
// logs each call and does nothing, and a page "closes" at once so the bar's menu is re-enabled.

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

    // The installed services (never null); `set` takes ownership, null restores the parent
    // area's services.
    static ParentAreaServices& get();
    static void set(ParentAreaServices* services);
};

// The parent area's services (defined by the parent area); a new object owned by the caller.
ParentAreaServices* makeParentAreaServices();

}  // namespace vq
