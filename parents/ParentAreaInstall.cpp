// The parent area's services for the button bar: the for-parents and more-games pages in the
// in-app web layer, and the game-updated notice.

#include "ParentAreaServices.h"
#include "parents/ForParents.h"
#include "parents/QJWebView.h"
#include "parents/ReleaseNotesDialog.h"
#include "parents/WebViewReact.h"

namespace vq {
namespace {

class ParentAreaPages : public ParentAreaServices {
  public:
    void showForParents(std::function<void()> onClose) override { ForParents::create(std::move(onClose))->show(); }
    void showMoreGames(const std::string& gameKey, std::function<void()> onClose) override {
        MoreGames::create(std::move(onClose))->show(gameKey);
    }
    bool isWebViewInitiated() override { return WebViewReact::isInitiated(); }
    void removeWebView() override { WebViewReact::removeWebView(); }
    void checkReleaseNotes() override { ReleaseNotesDialog::checkUpdate(); }
};

// The host finds the page-call entry point of the native web-view bridge by name; nothing in the
// game calls the bridge, so this reference keeps its object in every program that has the bar.
__attribute__((used)) void (*const keepCallbackJS)(JNIEnv*, jclass, jstring,
                                                  jlong) = &Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_callbackJS;

}  // namespace

ParentAreaServices* makeParentAreaServices() {
    return new ParentAreaPages();
}

}  // namespace vq
