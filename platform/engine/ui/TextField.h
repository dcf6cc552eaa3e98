#pragma once
// A text input widget: a tap inside attaches it to the keyboard, a tap outside detaches it. Wraps
// a TextFieldTTF (a protected child) that adds a maximum length and password display, and reports
// ATTACH_WITH_IME, DETACH_WITH_IME, INSERT_TEXT and DELETE_BACKWARD to the listener.
//
// Size: with content adaptation on (default) the widget takes the text's size; after
// `ignoreContentAdaptWithSize(false)` the size set by `setContentSize` is the text box (wrapping
// and alignment inside it). `setTouchSize` gives a touch area of its own, centred on the widget.

#include <functional>
#include <string>

#include "engine/TextFieldTTF.h"
#include "engine/ui/Widget.h"

namespace engine {
namespace ui {

class TextField;

// The text field's renderer: max length and password on top of TextFieldTTF.
class UICCTextField : public TextFieldTTF {
  public:
    static UICCTextField* create(const std::string& placeholder, const std::string& fontName, float fontSize);

    void setMaxLengthEnabled(bool enabled) { _maxLengthEnabled = enabled; }
    bool isMaxLengthEnabled() const { return _maxLengthEnabled; }
    void setMaxLength(int length) { _maxLength = length; }
    int getMaxLength() const { return _maxLength; }
    void setPasswordEnabled(bool enabled) { setSecureTextEntry(enabled); }
    bool isPasswordEnabled() const { return isSecureTextEntry(); }

    void insertText(const char* text, size_t len) override;
    void deleteBackward() override;
    void didAttachWithIME() override;
    void didDetachWithIME() override;

  private:
    friend class TextField;
    TextField* _owner = nullptr;
    bool _maxLengthEnabled = false;
    int _maxLength = 0;
};

class TextField : public Widget {
  public:
    enum class EventType { ATTACH_WITH_IME = 0, DETACH_WITH_IME = 1, INSERT_TEXT = 2, DELETE_BACKWARD = 3 };
    using ccTextFieldCallback = std::function<void(Ref* sender, EventType type)>;

    // `fontName` is a font file or a system font name. Null (logged) when the font cannot load.
    static TextField* create(const std::string& placeholder, const std::string& fontName, float fontSize);
    // An empty field on the system font at size 10.
    static TextField* create();

    TextField();
    ~TextField() override;
    bool init() override;
    virtual bool initWithPlaceholder(const std::string& placeholder, const std::string& fontName, float fontSize);

    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const;
    void setPlaceHolderColor(const Color3B& color);
    void setPlaceHolderColor(const Color4B& color);
    const Color4B& getPlaceHolderColor() const;
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const;
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }

    void setPasswordEnabled(bool enabled);
    bool isPasswordEnabled() const;
    void setPasswordStyleText(const char* styleText);
    const std::string& getPasswordStyleText() const;
    void setMaxLengthEnabled(bool enabled);
    bool isMaxLengthEnabled() const;
    // In characters (code points); inserts beyond it are cut.
    void setMaxLength(int length);
    int getMaxLength() const;

    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const;

    void ignoreContentAdaptWithSize(bool ignore) override;
    void setContentSize(const Size& size) override;
    // A touch area of this size centred on the widget (points).
    void setTouchSize(const Size& size);
    Size getTouchSize() const { return _touchSize; }
    void setTouchAreaEnabled(bool enabled) { _useTouchArea = enabled; }

    void setString(const std::string& text);
    const std::string& getString() const;
    int getStringLength() const;

    // Takes (or gives up) the keyboard.
    void attachWithIME();
    void detachWithIME();
    bool isAttachedWithIME() const;
    // Detaches (the older name, for a tap elsewhere).
    void didNotSelectSelf() { detachWithIME(); }

    void addEventListener(const ccTextFieldCallback& callback) { _eventCallback = callback; }

    UICCTextField* getVirtualRenderer() const { return _renderer; }

    bool hitTest(const Vec2& worldPoint) const override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    std::string getDescription() const override;

  protected:
    friend class UICCTextField;
    void fireEvent(EventType type);
    // Places the renderer and fits the size after a text change.
    void layoutRenderer();

    UICCTextField* _renderer = nullptr;
    std::string _fontName;
    float _fontSize = 10;
    Size _touchSize;
    bool _useTouchArea = false;
    ccTextFieldCallback _eventCallback;
};

}  // namespace ui
}  // namespace engine
