/*
 * Couples a touchable widget with an inner text renderer that does the editing. Touches reach the
 * widget, which asks the renderer to attach to or detach from the keyboard; keyboard input reaches
 * the renderer, which applies the length limit, lets its base class edit, and then has the widget
 * lay itself out again and tell the listener. The two are linked by the widget's _renderer and the
 * renderer's _owner, which is cleared when the widget dies. Most of the widget's methods forward
 * to the renderer without a null check, so initialisation must have succeeded first.
 */
#include "engine/ui/TextField.h"

#include "engine/Log.h"
#include "engine/Touch.h"

namespace engine {
namespace ui {

namespace {
const char* kTag = "engine";

// The first `count` code points of `text`.
std::string firstChars(const std::string& text, int count) {
    size_t i = 0;
    int seen = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80) {
            if (seen == count) break;
            ++seen;
        }
        ++i;
    }
    return text.substr(0, i);
}
}  // namespace

// ---- UICCTextField --------------------------------------------------------------------------------

UICCTextField* UICCTextField::create(const std::string& placeholder, const std::string& fontName, float fontSize) {
    auto* field = new UICCTextField();
    if (!field->initWithPlaceHolder(placeholder, fontName, fontSize)) {
        delete field;
        return nullptr;
    }
    field->autorelease();
    return field;
}

void UICCTextField::insertText(const char* text, size_t len) {
    if (!text || len == 0) return;
    std::string insert(text, len);
    // The limit applies only to text without a newline. With a limit of 5 and 3 characters
    // present, room is 2 and "wxyz" goes in as "wx"; with no room left nothing is inserted and no
    // event fires.
    if (_maxLengthEnabled && insert.find('\n') == std::string::npos) {
        int room = _maxLength - getCharCount();
        if (room <= 0) return;
        insert = firstChars(insert, room);
    }
    int before = getCharCount();
    TextFieldTTF::insertText(insert.c_str(), insert.size());
    // The count is compared because the base class may leave the text as it was, and then no event
    // is due. Layout comes first so that the listener sees the new size. The event stays last: the
    // listener may release the field, and fireEvent's hold ends when it returns.
    if (_owner && getCharCount() != before) {
        _owner->layoutRenderer();
        _owner->fireEvent(TextField::EventType::INSERT_TEXT);
    }
}

void UICCTextField::deleteBackward() {
    int before = getCharCount();
    TextFieldTTF::deleteBackward();
    // Deleting from an empty field leaves the count unchanged, so the listener hears nothing.
    if (_owner && getCharCount() != before) {
        _owner->layoutRenderer();
        _owner->fireEvent(TextField::EventType::DELETE_BACKWARD);
    }
}

void UICCTextField::didAttachWithIME() {
    TextFieldTTF::didAttachWithIME();
    if (_owner) _owner->fireEvent(TextField::EventType::ATTACH_WITH_IME);
}

void UICCTextField::didDetachWithIME() {
    TextFieldTTF::didDetachWithIME();
    if (_owner) _owner->fireEvent(TextField::EventType::DETACH_WITH_IME);
}

// ---- TextField ------------------------------------------------------------------------------------

TextField* TextField::create(const std::string& placeholder, const std::string& fontName, float fontSize) {
    auto* field = new TextField();
    if (!field->initWithPlaceholder(placeholder, fontName, fontSize)) {
        logPrint(LOG_ERROR, kTag, "TextField: init failed");
        delete field;
        return nullptr;
    }
    field->autorelease();
    return field;
}

TextField* TextField::create() {
    return create("", Label::SYSTEM_FONT_FILE, 10);
}

TextField::TextField() = default;

TextField::~TextField() {
    // The renderer can outlive the widget if something else retains it; without this its keyboard
    // callbacks would reach a destroyed owner. It is still valid here, because the base destructor
    // drops the protected children later.
    if (_renderer) _renderer->_owner = nullptr;
}

bool TextField::init() {
    return initWithPlaceholder("", Label::SYSTEM_FONT_FILE, 10);
}

bool TextField::initWithPlaceholder(const std::string& placeholder, const std::string& fontName, float fontSize) {
    // Must name Widget::init: the init override calls this method, so a virtual call would recurse
    // without end.
    if (!Widget::init()) return false;
    // A second call succeeds but leaves the existing renderer, text and font alone.
    if (_renderer) return true;
    _renderer = UICCTextField::create(placeholder, fontName, fontSize);
    if (!_renderer) return false;
    _renderer->_owner = this;
    _fontName = fontName;
    _fontSize = fontSize;
    // A z order below 0 draws the text before the widget's ordinary children, which therefore
    // appear on top of it.
    addProtectedChild(_renderer, -1);
    _ignoreSize = true;
    setTouchEnabled(true);
    layoutRenderer();
    return true;
}

std::string TextField::getDescription() const {
    return "<TextField | tag = " + std::to_string(_tag) + ">";
}

void TextField::fireEvent(EventType type) {
    if (!_eventCallback) return;
    // The callback may drop the last reference to this field; the hold keeps it alive until the
    // call is over.
    RefPtr<TextField> hold(this);
    _eventCallback(this, type);
}

void TextField::layoutRenderer() {
    if (!_renderer) return;
    // The widget must take the text's size before the centre is computed from _contentSize on the
    // next line.
    if (_ignoreSize) Widget::setContentSize(_renderer->getContentSize());
    _renderer->setPosition(_contentSize.width / 2, _contentSize.height / 2);
}

void TextField::ignoreContentAdaptWithSize(bool ignore) {
    Widget::ignoreContentAdaptWithSize(ignore);
    if (!_renderer) return;
    // The renderer's box is changed before layoutRenderer reads its size; in the other order an
    // adapting widget would take the old box's size.
    if (ignore) {
        _renderer->setDimensions(0, 0);
    } else {
        _renderer->setDimensions(_contentSize.width, _contentSize.height);
    }
    layoutRenderer();
}

void TextField::setContentSize(const Size& size) {
    Widget::setContentSize(size);
    // With adaptation on, the given size lasts only until the next layoutRenderer, which puts the
    // text's size back.
    if (_renderer && !_ignoreSize) {
        _renderer->setDimensions(size.width, size.height);
        _renderer->setPosition(size.width / 2, size.height / 2);
    }
}

void TextField::setTouchSize(const Size& size) {
    _touchSize = size;
    // Setting a size also switches the area on; setTouchAreaEnabled(false) goes back to the
    // widget's own rectangle and keeps the size.
    _useTouchArea = true;
}

bool TextField::hitTest(const Vec2& worldPoint) const {
    if (!_useTouchArea) return Widget::hitTest(worldPoint);
    Vec2 p;
    if (!tryConvertToNodeSpace(worldPoint, &p)) return false;
    // A 100 x 40 widget with a 200 x 80 touch size gets an area starting at (-50, -20), so it
    // reaches 50 past each side and 20 past top and bottom.
    Rect area(_contentSize.width / 2 - _touchSize.width / 2, _contentSize.height / 2 - _touchSize.height / 2,
              _touchSize.width, _touchSize.height);
    return area.containsPoint(p);
}

bool TextField::onTouchBegan(Touch* touch, Event* event) {
    // The base class resets and sets _hitted, so it has to run before the test below.
    bool claimed = Widget::onTouchBegan(touch, event);
    // A touch elsewhere ends the editing.
    if (!_hitted) detachWithIME();
    return claimed;
}

void TextField::onTouchEnded(Touch* touch, Event* event) {
    // Read beforehand because the base class clears the highlight. It is false when the finger was
    // dragged off the field, and the keyboard is then not asked for.
    bool inside = _highlighted;
    RefPtr<TextField> hold(this);
    Widget::onTouchEnded(touch, event);
    if (inside) attachWithIME();
}

void TextField::setPlaceHolder(const std::string& text) {
    _renderer->setPlaceHolder(text);
    layoutRenderer();
}

const std::string& TextField::getPlaceHolder() const {
    return _renderer->getPlaceHolder();
}

void TextField::setPlaceHolderColor(const Color3B& color) {
    _renderer->setColorSpaceHolder(color);
}

void TextField::setPlaceHolderColor(const Color4B& color) {
    _renderer->setColorSpaceHolder(color);
}

const Color4B& TextField::getPlaceHolderColor() const {
    return _renderer->getColorSpaceHolder();
}

void TextField::setTextColor(const Color4B& color) {
    _renderer->setTextColor(color);
}

const Color4B& TextField::getTextColor() const {
    return _renderer->getTextColor();
}

void TextField::setFontName(const std::string& name) {
    _fontName = name;
    _renderer->setSystemFontName(name);
    // Puts the current text in again under the new font before the layout reads its size. Going
    // straight to the renderer skips the length cut in setString.
    _renderer->setString(_renderer->getString());
    layoutRenderer();
}

void TextField::setFontSize(float size) {
    _fontSize = size;
    _renderer->setSystemFontSize(size);
    _renderer->setString(_renderer->getString());
    layoutRenderer();
}

void TextField::setPasswordEnabled(bool enabled) {
    _renderer->setPasswordEnabled(enabled);
    layoutRenderer();
}

bool TextField::isPasswordEnabled() const {
    return _renderer->isPasswordEnabled();
}

void TextField::setPasswordStyleText(const char* styleText) {
    if (!styleText) return;
    _renderer->setPasswordTextStyle(styleText);
    layoutRenderer();
}

const std::string& TextField::getPasswordStyleText() const {
    return _renderer->getPasswordTextStyle();
}

void TextField::setMaxLengthEnabled(bool enabled) {
    _renderer->setMaxLengthEnabled(enabled);
}

bool TextField::isMaxLengthEnabled() const {
    return _renderer->isMaxLengthEnabled();
}

void TextField::setMaxLength(int length) {
    // Text already in the field is not cut. With 8 characters and a new limit of 5, room becomes
    // -3 and further inserts are refused until enough is deleted.
    _renderer->setMaxLength(length);
}

int TextField::getMaxLength() const {
    return _renderer->getMaxLength();
}

void TextField::setTextHorizontalAlignment(TextHAlignment alignment) {
    _renderer->setHorizontalAlignment(alignment);
}

TextHAlignment TextField::getTextHorizontalAlignment() const {
    return _renderer->getHorizontalAlignment();
}

void TextField::setTextVerticalAlignment(TextVAlignment alignment) {
    _renderer->setVerticalAlignment(alignment);
}

TextVAlignment TextField::getTextVerticalAlignment() const {
    return _renderer->getVerticalAlignment();
}

void TextField::setString(const std::string& text) {
    std::string t = text;
    // A limit of 0 or less empties the text; the clamp is needed because firstChars does not stop
    // at a negative count. Setting text from code fires no event, unlike typing.
    if (_renderer->isMaxLengthEnabled() && utf8CharCount(t) > _renderer->getMaxLength())
        t = firstChars(t, std::max(0, _renderer->getMaxLength()));
    _renderer->setString(t);
    layoutRenderer();
}

const std::string& TextField::getString() const {
    return _renderer->getString();
}

int TextField::getStringLength() const {
    return _renderer->getCharCount();
}

void TextField::attachWithIME() {
    // The ATTACH_WITH_IME event comes from the renderer's didAttachWithIME, not from this call.
    _renderer->attachWithIME();
}

void TextField::detachWithIME() {
    _renderer->detachWithIME();
}

bool TextField::isAttachedWithIME() const {
    return _renderer->isAttachedWithIME();
}

}  // namespace ui
}  // namespace engine
