/*
 * Keeps the typed text apart from what the label shows. Setters and IME edits change the stored
 * input, placeholder, colours or flags and then call updateDisplay(), which alone decides what
 * text, colour and font reach the Label base. Edits work on whole UTF-8 characters, and the
 * delegate is asked before the input changes, so a refusal leaves the field as it was.
 */
#include "engine/TextFieldTTF.h"

#include "engine/Log.h"

namespace engine {

namespace {
const char* kTag = "engine";

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits identify them.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
}  // namespace

// Counts the bytes that start a character: C3 A9 is two bytes but one character, as A9 & C0 is 80.
int utf8CharCount(const std::string& text) {
    int n = 0;
    for (unsigned char c : text)
        if (!isContinuation(c)) ++n;
    return n;
}

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                     float fontSize) {
    auto* field = new TextFieldTTF();
    if (!field->initWithPlaceHolder(placeholder, fontName, fontSize)) {
        delete field;
        return nullptr;
    }
    field->autorelease();
    return field;
}

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                                     TextHAlignment alignment, const std::string& fontName,
                                                     float fontSize) {
    auto* field = new TextFieldTTF();
    if (!field->initWithPlaceHolder(placeholder, dimensions, alignment, fontName, fontSize)) {
        delete field;
        return nullptr;
    }
    field->autorelease();
    return field;
}

TextFieldTTF::TextFieldTTF() = default;

TextFieldTTF::~TextFieldTTF() = default;

std::string TextFieldTTF::getDescription() const {
    return "<TextFieldTTF | tag = " + std::to_string(_tag) + ">";
}

// The size goes into the label's config before the font name is set, so the font is loaded at that
// size. A missing atlas afterwards means the font did not load. The resulting config is kept as
// the text font, which updateDisplay() returns to after showing a placeholder in its own font.
bool TextFieldTTF::initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize) {
    if (!Label::init()) return false;
    TTFConfig config = _config;
    config.fontSize = fontSize;
    _config = config;
    setSystemFontName(fontName);
    if (!_atlas) {
        logPrint(LOG_ERROR, kTag, "TextFieldTTF: font '%s' cannot be loaded", fontName.c_str());
        return false;
    }
    _textConfig = _config;
    _placeHolder = placeholder;
    updateDisplay();
    return true;
}

bool TextFieldTTF::initWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                       TextHAlignment alignment, const std::string& fontName, float fontSize) {
    if (!initWithPlaceHolder(placeholder, fontName, fontSize)) return false;
    setDimensions(dimensions.width, dimensions.height);
    setAlignment(alignment, TextVAlignment::CENTER);
    return true;
}

// The calls name Label explicitly because this class has its own setString() and setTextColor(),
// which call back here; unqualified calls would recurse without end. Fonts are switched only when
// the placeholder has one of its own.
void TextFieldTTF::updateDisplay() {
    if (_inputText.empty()) {
        if (_placeholderFontSet) Label::setTTFConfig(_placeholderConfig);
        Label::setTextColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
        return;
    }
    if (_placeholderFontSet) Label::setTTFConfig(_textConfig);
    Label::setTextColor(_colorText);
    if (_secureTextEntry) {
        std::string masked;
        // One mask per character, not per byte: three characters with the default style give three
        // bullets, nine bytes.
        for (int i = 0; i < _charCount; ++i) masked += _passwordStyleText;
        Label::setString(masked);
    } else {
        Label::setString(_inputText);
    }
}

void TextFieldTTF::setString(const std::string& text) {
    _inputText = text;
    _charCount = utf8CharCount(text);
    updateDisplay();
}

void TextFieldTTF::setPlaceHolder(const std::string& text) {
    _placeHolder = text;
    updateDisplay();
}

void TextFieldTTF::setColorSpaceHolder(const Color4B& color) {
    _colorSpaceHolder = color;
    updateDisplay();
}

void TextFieldTTF::setPlaceholderFont(const std::string& fontName, float fontSize) {
    if (fontName.empty()) {
        _placeholderFontSet = false;
        Label::setTTFConfig(_textConfig);
        updateDisplay();
        return;
    }
    // The label itself is used to resolve the new font into a config. Its former config is then
    // put back, and updateDisplay() picks the font that fits the current state.
    TTFConfig saved = _config;
    setSystemFontName(fontName);
    setSystemFontSize(fontSize);
    _placeholderConfig = _config;
    _placeholderFontSet = true;
    Label::setTTFConfig(saved);
    updateDisplay();
}

void TextFieldTTF::setTextColor(const Color4B& color) {
    _colorText = color;
    updateDisplay();
}

void TextFieldTTF::setSecureTextEntry(bool value) {
    if (_secureTextEntry == value) return;
    _secureTextEntry = value;
    updateDisplay();
}

void TextFieldTTF::setPasswordTextStyle(const std::string& text) {
    // An empty style is ignored, since secure text would then show nothing at all.
    if (text.empty()) return;
    _passwordStyleText = text;
    updateDisplay();
}

bool TextFieldTTF::attachWithIME() {
    return IMEDelegate::attachWithIME();
}

bool TextFieldTTF::detachWithIME() {
    return IMEDelegate::detachWithIME();
}

// The delegate returns true to refuse, hence the negation; without a delegate the answer is yes.
bool TextFieldTTF::canAttachWithIME() {
    return !(_delegate && _delegate->onTextFieldAttachWithIME(this));
}

bool TextFieldTTF::canDetachWithIME() {
    return !(_delegate && _delegate->onTextFieldDetachWithIME(this));
}

// Handles the part before the first line break, then the break itself. "ab\ncd" appends "ab" and
// ends editing; "cd" is dropped. The delegate sees the two parts as separate calls.
void TextFieldTTF::insertText(const char* text, size_t len) {
    if (!text || len == 0) return;
    std::string insert(text, len);
    size_t newline = insert.find('\n');
    std::string before = newline == std::string::npos ? insert : insert.substr(0, newline);
    if (!before.empty()) {
        if (_delegate && _delegate->onTextFieldInsertText(this, before.c_str(), before.size())) return;
        _inputText += before;
        _charCount = utf8CharCount(_inputText);
        updateDisplay();
    }
    if (newline == std::string::npos) return;
    // The line break ends editing unless the delegate takes it.
    if (_delegate && _delegate->onTextFieldInsertText(this, "\n", 1)) return;
    detachWithIME();
}

void TextFieldTTF::deleteBackward() {
    if (_inputText.empty()) return;
    // Steps back from the last byte to the start of its character, so C3 A9 is removed as a unit.
    // The start > 0 test ends the walk on text made only of continuation bytes.
    size_t start = _inputText.size() - 1;
    while (start > 0 && isContinuation(static_cast<unsigned char>(_inputText[start]))) --start;
    // Copied out before the erase so the delegate can see what is about to go.
    std::string deleted = _inputText.substr(start);
    if (_delegate && _delegate->onTextFieldDeleteBackward(this, deleted.c_str(), deleted.size())) return;
    _inputText.erase(start);
    _charCount = utf8CharCount(_inputText);
    updateDisplay();
}

}  // namespace engine
