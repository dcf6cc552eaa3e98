#pragma once

// A one-line text input on the engine's TTF text field: a tap inside focuses it and opens the
// keyboard, a tap outside a focused field closes it; a grey placeholder while empty, an optional
// password mode, a length limit (bytes) or a width limit (the box), optional upper case, and a
// slide of the running scene while the keyboard covers the lower part of the screen. At most one
// field is focused at a time. Main thread only.
//
// `UniversalTextFieldEventHandler` moves the running scene's camera for the engine's widget text
// field instead.

#include <functional>
#include <string>

#include "core/CustomRenderCommand.h"
#include "engine/TextFieldTTF.h"
#include "engine/ui/TextField.h"

namespace engine {
class EventListenerTouchOneByOne;
class Label;
class RenderTexture;
class Touch;
class Event;
}  // namespace engine

namespace vq {

class TextField : public engine::TextFieldTTF {
  public:
    using TextChangedCallback = std::function<void(TextField*)>;

    // The focused field, or null.
    static TextField* currentFocused;
    // Set while a scene slide runs; cleared by `enableAnimation` when it ends.
    static bool animationInProgress;
    static void enableAnimation() { animationInProgress = false; }

    static constexpr int kDefaultTouchPriority = -518;
    static constexpr int kPasswordKeyboardType = 12;

    // Autoreleased field showing `initialText` in `font` (a font file) at `fontSize`; null when
    // no label can be made in that font. `scrolling`: the text scrolls inside the box instead of
    // being trimmed to it.
    static TextField* create(const std::string& initialText, const std::string& font, float fontSize,
                             bool scrolling = false);
    ~TextField() override;

    // Takes the keyboard (unfocusing the focused field first) and tells the host the keyboard type.
    void focus();
    // Gives the keyboard up, shows the placeholder again and slides the running scene back to
    // (0, 0) in 0.1 s.
    void unfocus();
    bool isFocused() const { return _focused; }
    // Shows the placeholder in its colour (and font) while the text is empty.
    void placePlaceholder();

    // Longest text in bytes; -1 = none.
    void setMaxLength(int n) { _maxLength = n; }
    int getMaxLength() const { return _maxLength; }
    // The visible box (points): drawing is clipped to it and trimming measures against it.
    void setSize(const engine::Size& size);
    const engine::Size& getSize() const { return _boxSize; }
    void setUppercase(bool on) { _uppercase = on; }
    // Fixed priority of the touch listener; read when the field enters the scene.
    void setTouchPriority(int priority) { _touchPriority = priority; }
    int getTouchPriority() const { return _touchPriority; }
    void setPasswordMode(bool on);
    bool isPasswordMode() const { return _passwordMode; }
    virtual void setPlaceHolder(const std::string& text);
    void setPlaceholderFont(const std::string& font);
    void setPlaceholderColor(const engine::Color3B& color);
    // Colour of the typed text and the cursor.
    void setTextColor(const engine::Color3B& color);
    void setColor(const engine::Color3B& color) override;
    void setYPositionForKeyboardOffset(float y) { _keyboardOffsetY = y; }
    void setTextChangedCallback(TextChangedCallback callback) { _textChanged = std::move(callback); }
    void setContentSize(const engine::Size& size) override;
    void setCursor() {}

    const std::string& getText() const { return _inputText; }
    int getCharacterCount() const { return _charCount; }
    int getKeyboardType() const { return _keyboardType; }
    bool isScrolling() const { return _scrolling; }
    engine::Label* getCursor() const { return _cursor; }
    engine::RenderTexture* getRenderTexture() const { return _renderTexture; }

    // Touch handlers of the field's listener.
    virtual bool touchBegan(engine::Touch* touch, engine::Event* event);
    virtual void touchMoved(engine::Touch* touch, engine::Event* event);
    virtual void touchEnded(engine::Touch* touch, engine::Event* event);

    // Typed text: a line feed ends the input (unfocus) after the part before it is inserted.
    void insertText(const char* text, size_t len) override;
    // Removes the last UTF-8 character.
    void deleteBackward() override;

    void keyboardWillShow(engine::IMEKeyboardNotificationInfo& info) override;
    void keyboardDidShow(engine::IMEKeyboardNotificationInfo& info) override;
    void keyboardWillHide(engine::IMEKeyboardNotificationInfo& info) override;
    void keyboardDidHide(engine::IMEKeyboardNotificationInfo& info) override;

    void onEnter() override;
    void onExit() override;
    // Once per frame while focused: follows the keyboard height the host reports (shown: slide the
    // scene up; hidden again: unfocus). Runs from the frame step, so it works without drawing.
    void update(float dt) override;
    // Draws clipped to the box, with the end of a long text kept in view.
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;

  protected:
    TextField() = default;
    bool setUp(const std::string& initialText, const std::string& font, float fontSize, bool scrolling);
    void showText(const std::string& text);
    void trackKeyboard();
    void makeRenderTexture(const engine::Size& size);
    void slideScene(float y);
    // Run by the render commands around the field's draws.
    void clipOn();
    void clipOff();

    std::string _font;
    float _fontSize = 0;
    engine::Color3B _textColor = engine::Color3B::WHITE;
    std::string _placeholderText;
    std::string _placeholderFont;
    engine::Color3B _placeholderColor{128, 128, 128};
    engine::Size _boxSize;
    int _maxLength = -1;
    bool _passwordMode = false;
    bool _uppercase = false;
    bool _scrolling = false;
    bool _focused = false;
    int _keyboardType = 0;
    int _lastKeyboardHeight = 0;
    float _keyboardOffsetY = -1;
    int _touchPriority = kDefaultTouchPriority;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained while entered
    engine::Label* _cursor = nullptr;                         // child
    engine::RenderTexture* _renderTexture = nullptr;          // retained
    TextChangedCallback _textChanged;
    CallbackRenderCommand _clipOn, _clipOff;
    engine::Rect _clipRect;
    bool _clipWasEnabled = false;
    engine::Rect _clipWasRect;
};

// Event handler for the engine's widget text field: attaching the keyboard moves the running
// scene's first camera so the field comes about 100 points above the middle of the screen;
// detaching puts the camera back at the visible centre.
class UniversalTextFieldEventHandler {
  public:
    enum Kind : int { kAttach = 0, kDetach = 1 };
    static void handleEvent(engine::Ref* sender, int kind);
};

}  // namespace vq
