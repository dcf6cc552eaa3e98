#pragma once
// A round share button that opens into five petals, one per share site (Facebook, Twitter,
// Pinterest, Instagram, mail). A petal shares a promotional post through the social-sharing SDK,
// whose answer comes back to `shareResultHandler`. Main thread only.

#include <string>

#include "engine/Layer.h"
#include "engine/Node.h"

namespace engine {
class Dictionary;
class MenuItemToggle;
}  // namespace engine

namespace vq {

class MMenu;

class ShareButton : public engine::Node {
public:
    static constexpr float kClosedScale = 0.55f;
    static constexpr float kToggleSeconds = 0.5f;
    // Seconds after a share before the phone's share-close button is asked for.
    static constexpr float kShareCloseDelay = 2.5f;
    enum PetalTag : int { kFacebookTag = 1, kTwitterTag = 2, kPinterestTag = 3, kInstagramTag = 4, kMailTag = 5 };

    // Opens the SDK with the application key, then builds the flower, closed. Autoreleased; null
    // when the node cannot be set up.
    static ShareButton* create();
    ~ShareButton() override;

    // Opens or closes the flower; ignored while the petals are still scaling.
    void toggleState(engine::Ref* sender);
    void enableCenter();
    void setPetalsEnabled(bool enabled);
    void setTouchEnabled(bool enabled);
    void setTouchMode(engine::Layer::TouchMode mode);
    // Does nothing.
    void setTouchPriority(int priority);
    // Retained; replaced by the content a petal builds.
    void setContent(engine::Dictionary* content);
    // Retained; not otherwise used.
    void setScreenshotNode(engine::Node* node);

    // A petal's handler: shares on the petal's site while the flower is open.
    void shareContent(engine::Ref* sender);
    // The SDK's answer (state 1 success, 2 failure, 3 cancelled) for `selfPointer`.
    static void shareResultHandler(int state, int platform, engine::Dictionary* userInfo, engine::Dictionary* error);

    // The button that receives the next share result; cleared when that button goes.
    static ShareButton* selfPointer;

    bool isOpen() const { return _open; }
    MMenu* getPetalMenu() const { return _petalMenu; }
    MMenu* getCenterMenu() const { return _centerMenu; }
    engine::MenuItemToggle* getCenterButton() const { return _center; }
    engine::Dictionary* getContent() const { return _content; }
    engine::Node* getScreenshotNode() const { return _screenshot; }
    // The petal of `tag`, or null.
    engine::Node* getPetal(int tag) const;

    static constexpr const char* kInstagramMessage =
        "Thank you, you're almost there! Just install the Instagram app on your device & share your Tovo "
        "experience in no time!";
    static constexpr const char* kPinterestMessage =
        "Thank you, you're almost there! Just install the Pinterest app on your device & share your Tovo "
        "experience in no time!";
    static constexpr const char* kThanksMessage = "Thank you for sharing!";

protected:
    ShareButton() = default;
    bool init() override;

private:
    // An alert with `message`, an empty title and an OK button; with `enablesPetals` any answer
    // enables the petals of the button that receives results.
    static void showAlert(const std::string& message, bool enablesPetals);

    MMenu* _petalMenu = nullptr;   // child
    MMenu* _centerMenu = nullptr;  // child
    engine::MenuItemToggle* _center = nullptr;
    bool _open = false;
    engine::Dictionary* _content = nullptr;  // retained
    engine::Node* _screenshot = nullptr;     // retained
};

// An authorisation answer of the SDK: does nothing (nothing registers it).
void authorizeHandler(int state, int platform, engine::Dictionary* info);

}  // namespace vq
