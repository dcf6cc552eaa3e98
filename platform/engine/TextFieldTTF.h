#pragma once
// An editable label: the text typed through the IME dispatcher while attached, a placeholder (own
// text, colour and font) while empty, and secure entry showing one "\u2022" per character. A
// delegate is asked before attach, detach, insert and delete; returning true refuses. A typed
// line break ends the editing (detaches) instead of entering the text.

#include <string>

#include "engine/IMEDispatcher.h"
#include "engine/Label.h"

namespace engine {

class TextFieldTTF;

class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;
    // Each returns true to refuse.
    virtual bool onTextFieldAttachWithIME(TextFieldTTF* sender) { (void)sender; return false; }
    virtual bool onTextFieldDetachWithIME(TextFieldTTF* sender) { (void)sender; return false; }
    virtual bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t len) {
        (void)sender, (void)text, (void)len;
        return false;
    }
    virtual bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* delText, size_t len) {
        (void)sender, (void)delText, (void)len;
        return false;
    }
};

class TextFieldTTF : public Label, public IMEDelegate {
  public:
    // `fontName` is a font file or a system font name. Null (logged) when the font cannot load.
    static TextFieldTTF* textFieldWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                  float fontSize);
    static TextFieldTTF* textFieldWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                                  TextHAlignment alignment, const std::string& fontName,
                                                  float fontSize);

    TextFieldTTF();
    ~TextFieldTTF() override;
    virtual bool initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize);
    virtual bool initWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                     TextHAlignment alignment, const std::string& fontName, float fontSize);

    // Not owned.
    void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }
    TextFieldDelegate* getDelegate() const { return _delegate; }

    // The input text (not what is shown).
    void setString(const std::string& text) override;
    const std::string& getString() const { return _inputText; }
    // Code points of the input.
    int getCharCount() const { return _charCount; }

    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return _placeHolder; }
    // Colour of the placeholder (default grey 127, 127, 127).
    void setColorSpaceHolder(const Color4B& color);
    void setColorSpaceHolder(const Color3B& color) { setColorSpaceHolder(Color4B(color, 255)); }
    const Color4B& getColorSpaceHolder() const { return _colorSpaceHolder; }
    // A font (file or system name, and size) for the placeholder only; "" keeps the text's font.
    void setPlaceholderFont(const std::string& fontName, float fontSize);
    // Colour of the typed text.
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _colorText; }

    // Shows one `getPasswordTextStyle()` per character instead of the text.
    virtual void setSecureTextEntry(bool value);
    bool isSecureTextEntry() const { return _secureTextEntry; }
    void setPasswordTextStyle(const std::string& text);
    const std::string& getPasswordTextStyle() const { return _passwordStyleText; }

    // True while the placeholder shows.
    bool isShowingPlaceHolder() const { return _inputText.empty(); }

    // IME delegate.
    bool attachWithIME() override;
    bool detachWithIME() override;
    bool canAttachWithIME() override;
    bool canDetachWithIME() override;
    void insertText(const char* text, size_t len) override;
    void deleteBackward() override;
    const std::string& getContentText() override { return _inputText; }

    std::string getDescription() const override;

  protected:
    // Refreshes what the label shows from the input, placeholder and secure flag.
    void updateDisplay();

    TextFieldDelegate* _delegate = nullptr;
    std::string _inputText;
    int _charCount = 0;
    std::string _placeHolder;
    Color4B _colorSpaceHolder{127, 127, 127, 255};
    Color4B _colorText = Color4B::WHITE;
    TTFConfig _textConfig;
    TTFConfig _placeholderConfig;
    bool _placeholderFontSet = false;
    bool _secureTextEntry = false;
    std::string _passwordStyleText = "\xE2\x80\xA2";
};

// Code points in UTF-8 text (continuation bytes are not counted).
int utf8CharCount(const std::string& text);

}  // namespace engine
