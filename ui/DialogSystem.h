#pragma once
// The dialog framework: the dialog base (swallows touches, takes keys before the screen beneath,
// one close path), the stack of open dialogs with its dim layer, the standard dialogs of three
// sizes, two drawing tools and the muted-device notice. Main thread only.

#include <functional>
#include <vector>

#include "engine/DrawNode.h"
#include "engine/Layer.h"
#include "engine/Ref.h"
#include "BackKeyController.h"
#include "KeyController.h"

namespace engine {
class EventListenerTouchOneByOne;
class Menu;
class Scene;
}  // namespace engine

namespace vq {

class MenuItemText;

// Base of every modal window. While in the running scene it holds a swallowing one-by-one touch
// listener (scene-graph priority) and back-key and key registrations at priority p (one above the
// dialog beneath it, and above every non-overlay back-key delegate, so an intro or screen that
// swallows the back key never hides an open dialog from it).
class Abstract_Dialog : public engine::Layer, public BackKeyDelegate, public KeyDelegate {
  public:
    ~Abstract_Dialog() override;

    // Runs the close callback when set, then `DialogManager::closeDialog(this)`.
    virtual void close();
    // `DialogManager::showDialog(this)`.
    virtual void open();
    // Closes the dialog; true.
    bool backPressed() override;
    // Consumes every key; true.
    bool keyPressed(int keyCode) override;

    void setCloseCallback(std::function<void()> callback) { _closeCallback = std::move(callback); }

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
    void onTouchCancelled(engine::Touch* touch, engine::Event* event) override;
    void onEnter() override;
    void onExit() override;

    engine::EventListenerTouchOneByOne* getDialogTouchListener() const { return _dialogListener; }

  protected:
    Abstract_Dialog() = default;

    std::function<void()> _closeCallback;
    engine::EventListenerTouchOneByOne* _dialogListener = nullptr;  // retained while in the scene
};

// The stack of open dialogs of the running scene and the one dim layer under the top dialog.
class DialogManager {
  public:
    static constexpr int kDialogZOrder = 12000;
    static constexpr int kDimZOrder = -100;
    static constexpr uint8_t kDimOpacity = 77;

    static DialogManager* getInstance();

    // Adds the dialog to the running scene at z 12000, pushes it and moves the dim layer under
    // it. A change of running scene since the last call starts a new stack. Null or no running
    // scene: logged, nothing happens.
    void showDialog(Abstract_Dialog* dialog);
    // Takes every entry of the dialog off the stack, moves the dim layer under the new top (or
    // drops it) and removes the dialog from its parent.
    void closeDialog(Abstract_Dialog* dialog);
    // Removes every dialog of the stack from its parent without running close callbacks.
    void closeAllDialogs();
    // Drops every entry of a dialog that is being destroyed (no scene access).
    void forgetDialog(Abstract_Dialog* dialog);

    // The stack of the running scene (empty after a scene change), top last.
    std::vector<Abstract_Dialog*> getStack();
    Abstract_Dialog* getTopDialog();
    engine::LayerColor* getDimLayer() const { return _dim.get(); }

  private:
    DialogManager();
    void syncScene();
    void putDimUnder(Abstract_Dialog* dialog);
    void dropDim();

    std::vector<Abstract_Dialog*> _stack;  // not owned
    engine::RefPtr<engine::LayerColor> _dim;
    engine::Scene* _scene = nullptr;  // identity only, not retained
};

namespace DialogSystem {
// 0 a close cross, 1 a back chevron, any other value no visible close button.
enum CloseButtonType : int { kCloseCross = 0, kBackChevron = 1, kNoCloseButton = 2 };
}  // namespace DialogSystem

// The common look: coloured header bar, white body, scattered line-art background, a button menu
// (z 2) holding the close button.
class StandardDialog : public Abstract_Dialog {
  public:
    // Header height -1: 90 on phones, 72 on tablets.
    static StandardDialog* create(const engine::Size& size, int closeButtonType, float headerHeight = -1);
    virtual bool init(const engine::Size& size, int closeButtonType, float headerHeight = -1);

    virtual void generateGraphics(const engine::Size& size, float headerHeight);
    virtual void generateBackground(const engine::Size& bodySize);

    void setCloseButtonCallback(std::function<void()> callback) { _closeButtonCallback = std::move(callback); }
    // The close button's handler: the close-button callback when set, then `close`.
    void onCloseButton();

    engine::Node* getHeader() const { return _header; }
    engine::Node* getBody() const { return _body; }
    MenuItemText* getCloseButton() const { return _closeButton; }
    engine::Menu* getButtonMenu() const { return _buttonMenu; }

    // True for "zh", "ru", "ja", "ar", "th", "vi", "he", "hi", "uk" and "ko".
    static bool useSystemFont(const std::string& lang);
    // 90 on phones, 72 on tablets.
    static float defaultHeaderHeight();

  protected:
    StandardDialog() = default;
    void generateCloseButton(const engine::Size& size, int type);

    engine::Node* _body = nullptr;
    engine::Node* _header = nullptr;
    engine::Menu* _buttonMenu = nullptr;
    std::function<void()> _closeButtonCallback;
    MenuItemText* _closeButton = nullptr;
};

// 700 x 451 on phones, 670 x 435 on tablets; placed by the subclass or caller.
class StandardDialogSmall : public StandardDialog {
  public:
    static StandardDialogSmall* create(int closeButtonType);
    using StandardDialog::init;
    virtual bool init(int closeButtonType);
    static engine::Size dialogSize();

  protected:
    StandardDialogSmall() = default;
};

// 840 x 582 on phones, 800 x 600 on tablets.
class StandardDialogMedium : public StandardDialog {
  public:
    static StandardDialogMedium* create(int closeButtonType);
    using StandardDialog::init;
    virtual bool init(int closeButtonType);
    static engine::Size dialogSize();

  protected:
    StandardDialogMedium() = default;
};

// The visible rectangle, at its centre.
class StandardDialogLarge : public StandardDialog {
  public:
    static StandardDialogLarge* create(int closeButtonType);
    using StandardDialog::init;
    virtual bool init(int closeButtonType);

  protected:
    StandardDialogLarge() = default;
};

namespace DialogTools {

// A rectangle (0, 0)-(width, height), solid or outlined; anchor (0.5, 0.5).
class ColoredRect : public engine::DrawNode {
  public:
    static ColoredRect* create(const engine::Size& size, const engine::Color4F& color, bool filled);
};

namespace RandomGridGenerator {
// Jittered grid points column by column, bottom to top; jitter n < 1 is taken as 1.
std::vector<engine::Vec2> createGrid(const engine::Size& size, const engine::Size& cell, int jitter);
}  // namespace RandomGridGenerator

}  // namespace DialogTools

// The small notice that the device is muted.
class NoSoundWarningDialog : public StandardDialogSmall {
  public:
    static NoSoundWarningDialog* create();

  protected:
    NoSoundWarningDialog() = default;
};

}  // namespace vq
