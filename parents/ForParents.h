#pragma once
// The two entries into the in-app web layer: the for-parents page (opened by the button bar after
// its parental gate) and the more-games page (opened directly; the page gates its own links).
// Plain objects owned by the caller; the layer keeps its own copy of the on-hide callback, so an
// entry may be dropped as soon as `show` returns.

#include <functional>
#include <memory>
#include <string>

namespace vq {

class ForParents {
  public:
    // A new entry holding a copy of `onHide` (run when the page is hidden again).
    static std::unique_ptr<ForParents> create(std::function<void()> onHide);
    // Sends "Main Menu Click" / "For Parents Clicked", attaches the layer to the running scene,
    // sets the view "for-parents", hands over the callback and shows the layer after 0.2 s.
    void show();

  private:
    std::function<void()> _onHide;
};

class MoreGames {
  public:
    static std::unique_ptr<MoreGames> create(std::function<void()> onHide);
    // As `ForParents::show` with "More Games Clicked" and the view "more-games"; `gameId` (may be
    // empty) becomes the layer's selected game before the view is set.
    void show(const std::string& gameId);

  private:
    std::function<void()> _onHide;
};

}  // namespace vq
