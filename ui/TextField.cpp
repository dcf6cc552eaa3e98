/*
 * Runs a one-line input from tap to text: a touch inside the box focuses the field and attaches it
 * to the keyboard, typed characters come in through insertText, are trimmed there and reported to
 * the callback, and a line feed or a hidden keyboard unfocuses it. The static currentFocused links
 * the fields, so that focusing one first lets go of another. While focused, the frame step polls
 * the host's keyboard height and turns its changes into show and hide notifications, which slide
 * the scene. Entering the scene installs the touch listener and the frame step, leaving it removes
 * both. A separate handler at the end moves the scene's camera instead.
 */
#include "ui/TextField.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "core/Shared.h"
#include "core/Utf8.h"
#include "core/VisibleRect.h"
#include "core/platform/NativeManager.h"
#include "engine/ActionInterval.h"
#include "engine/Camera.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/GLView.h"
#include "engine/Log.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Touch.h"
#include "ui/MMenu.h"

namespace vq {

namespace {

const char* kTag = "TextField";

// In UTF-8 the bytes after the first of a multi-byte character have the form 10xxxxxx, so the mask
// C0 leaves 80. Counting and deleting rely on this to find where a character starts.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Counts the bytes that start a character: "é" is C3 A9 and counts once. The length limit in
// insertText compares bytes instead, so the two numbers differ for non-ASCII text.
int countCharacters(const std::string& text) {
    int n = 0;
    for (unsigned char c : text)
        if (!isContinuation(c)) ++n;
    return n;
}

// Upper case by code point, so multi-byte letters stay whole UTF-8.
std::string toUpper(const std::string& text) {
    std::wstring wide = decode(text, true);
    // One code point maps to one, so a letter without a single-character capital, such as ß, stays
    // as it is. The byte length can still change, so limits have to be measured after this step.
    for (wchar_t& c : wide) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return encode(wide);
}

// Null without a runner or a running scene; callers must check before they move anything.
engine::Scene* runningScene() {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    return runner ? runner->getRunningScene() : nullptr;
}

}  // namespace

TextField* TextField::currentFocused = nullptr;
bool TextField::animationInProgress = false;

// Hands the field out only after setUp has succeeded. A failed field was never autoreleased and is
// deleted directly, so the destructor has to cope with a half-built one.
TextField* TextField::create(const std::string& initialText, const std::string& font, float fontSize,
                             bool scrolling) {
    auto* field = new TextField();
    if (!field->setUp(initialText, font, fontSize, scrolling)) {
        delete field;
        return nullptr;
    }
    field->autorelease();
    return field;
}

TextField::~TextField() {
    // The static pointer does not own the field, so it must be cleared here or the next focus() on
    // another field would call into freed memory.
    if (currentFocused == this) currentFocused = nullptr;
    if (_listener) {
        _eventDispatcher->removeEventListener(_listener);
        _listener->release();
    }
    if (_renderTexture) _renderTexture->release();
}

bool TextField::setUp(const std::string& initialText, const std::string& font, float fontSize, bool scrolling) {
    _clipOn.init([this](CallbackRenderCommand*) { clipOn(); });
    _clipOff.init([this](CallbackRenderCommand*) { clipOff(); });
    _scrolling = scrolling;
    // A starting size only; setSize replaces the target with one of the real box size.
    if (scrolling) makeRenderTexture(engine::Size(300, 200));
    // The check label: the field exists only when its text can be drawn in the font.
    engine::TTFConfig config(font, std::trunc(fontSize));
    if (!engine::Label::createWithTTF(config, initialText)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "font '%s' cannot draw the initial text", font.c_str());
        return false;
    }
    if (!initWithPlaceHolder("", font, fontSize)) return false;
    _font = font;
    _placeholderFont = font;
    _fontSize = fontSize;
    // Box size and length limit can be set only after create returns, so the initial text is not
    // trimmed here. The first typed character measures the whole text and trims it then.
    setString(initialText);
    _cursor = engine::Label::createWithTTF("|", font, fontSize);
    if (!_cursor) return false;
    _cursor->setColor(_textColor);
    _cursor->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    _cursor->setPosition(0, getContentSize().height / 2);
    _cursor->setVisible(false);
    addChild(_cursor);
    _keyboardType = 0;
    return true;
}

void TextField::makeRenderTexture(const engine::Size& size) {
    if (_renderTexture) {
        _renderTexture->release();
        _renderTexture = nullptr;
    }
    // Without GL no render target can be made; the field works without it (it is never drawn).
    _renderTexture = engine::RenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height));
    if (_renderTexture) _renderTexture->retain();
}

void TextField::showText(const std::string& text) {
    engine::TextFieldTTF::setString(text);
}

// Stores the box for hit tests, clipping and trimming. Text already present is not trimmed again
// until something is typed.
void TextField::setSize(const engine::Size& size) {
    _boxSize = size;
    if (_scrolling) makeRenderTexture(size);
}

void TextField::setContentSize(const engine::Size& size) {
    engine::TextFieldTTF::setContentSize(size);
}

// The keyboard type reaches the host only through focus(), so switching a focused field takes
// effect on the keyboard at its next focus.
void TextField::setPasswordMode(bool on) {
    _passwordMode = on;
    setSecureTextEntry(on);
    if (on) _keyboardType = kPasswordKeyboardType;
}

// Keeps its own copy of the text because focus() blanks the engine's placeholder and unfocus() has
// to bring it back.
void TextField::setPlaceHolder(const std::string& text) {
    _placeholderText = text;
    placePlaceholder();
}

void TextField::setPlaceholderFont(const std::string& font) {
    _placeholderFont = font;
    placePlaceholder();
}

void TextField::setPlaceholderColor(const engine::Color3B& color) {
    _placeholderColor = color;
    placePlaceholder();
}

// Does nothing once there is typed text, so the setters may call it at any time, and nothing when
// no placeholder was given.
void TextField::placePlaceholder() {
    if (!_inputText.empty() || _placeholderText.empty()) return;
    setColorSpaceHolder(_placeholderColor);
    if (!_placeholderFont.empty() && _placeholderFont != _font) engine::TextFieldTTF::setPlaceholderFont(_placeholderFont, _fontSize);
    engine::TextFieldTTF::setPlaceHolder(_placeholderText);
}

void TextField::setTextColor(const engine::Color3B& color) {
    _textColor = color;
    engine::TextFieldTTF::setTextColor(engine::Color4B(color, 255));
    if (_cursor) _cursor->setColor(color);
}

// Tints the field and the cursor but leaves _textColor alone, so the next focus() applies the
// colour of setTextColor again. The cursor is null until setUp has made it, hence the test.
void TextField::setColor(const engine::Color3B& color) {
    engine::TextFieldTTF::setColor(color);
    if (_cursor) _cursor->setColor(color);
}

// The other field must let go first: its unfocus() closes the keyboard and clears currentFocused,
// and would undo this field's state if it ran later. The keyboard type is sent before attaching,
// so the keyboard opens with the right one.
void TextField::focus() {
    if (currentFocused && currentFocused != this) currentFocused->unfocus();
    currentFocused = this;
    NativeManager::shared()->setKeyboardType(_keyboardType);
    engine::TextFieldTTF::setPlaceholderFont("", _fontSize);
    engine::TextFieldTTF::setTextColor(engine::Color4B(_textColor, 255));
    // While focused the placeholder gives way to the (empty) text.
    if (_inputText.empty()) engine::TextFieldTTF::setPlaceHolder("");
    // Set before attaching, because keyboardWillShow ignores a field that is not focused and the
    // scene would then not slide.
    _focused = true;
    attachWithIME();
}

void TextField::unfocus() {
    placePlaceholder();
    detachWithIME();
    NativeManager::shared()->closeKeyboard();
    _focused = false;
    _lastKeyboardHeight = 0;
    if (_cursor) _cursor->setVisible(false);
    if (currentFocused == this) currentFocused = nullptr;
    engine::logPrint(engine::LOG_DEBUG, kTag, "TEXTFIELD UNFOCUS");
    if (engine::Scene* scene = runningScene()) {
        // Stops every action on the scene node itself, not just an earlier slide; two moves
        // running together would fight over its position. A slide cut short here never reaches its
        // own callback, so the one in this sequence clears animationInProgress for it.
        scene->stopAllActions();
        scene->runAction(engine::Sequence::create(engine::MoveTo::create(0.1f, engine::Vec2::ZERO),
                                                  CallFunc::create([] { TextField::enableAnimation(); })));
    }
}

// The value y is the scene's target height, not a distance to add, so repeating the call with the
// same value does not move the scene further.
void TextField::slideScene(float y) {
    engine::Scene* scene = runningScene();
    if (!scene) return;
    scene->stopAllActions();
    scene->runAction(engine::Sequence::create(engine::MoveTo::create(0.1f, engine::Vec2(0, y)),
                                              CallFunc::create([] { TextField::enableAnimation(); })));
    animationInProgress = true;
}

// Tests the touch in coordinates that have their origin at the anchor point. A 200 by 40 box with
// anchor (0.5, 0.5) covers x from -100 to 100 and y from -20 to 20. The box counts, not the drawn
// text, so an empty field can be tapped too. True claims the touch for this listener.
bool TextField::touchBegan(engine::Touch* touch, engine::Event* event) {
    (void)event;
    const float w = std::trunc(_boxSize.width), h = std::trunc(_boxSize.height);
    const engine::Rect box(-w * _anchorPoint.x, -h * _anchorPoint.y, w, h);
    if (box.containsPoint(convertTouchToNodeSpaceAR(touch))) {
        focus();
        return true;
    }
    // Only the focused field lets go of the keyboard; other fields stay as they are.
    if (_focused) unfocus();
    return false;
}

void TextField::touchMoved(engine::Touch*, engine::Event*) {}
void TextField::touchEnded(engine::Touch*, engine::Event*) {}

// Appends the part before the first line feed, then ends the input. With "x" in the field, "ab" +
// line feed + "cd" gives "xab", drops "cd" and unfocuses. Null text is ignored, and a lone line
// feed changes no text.
void TextField::insertText(const char* text, size_t len) {
    if (!text) return;
    std::string input(text, len);
    const size_t feed = input.find('\n');
    if (feed != std::string::npos) input.erase(feed);
    // A delegate that returns true swallows the text, but a line feed in the same input is still
    // handled below.
    if (!input.empty() && !(_delegate && _delegate->onTextFieldInsertText(this, input.c_str(), input.size()))) {
        std::string next = _inputText + input;
        if (_uppercase) next = toUpper(next);
        engine::TextFieldTTF::setString(next);
        _charCount = countCharacters(_inputText);
        if (!_scrolling) {
            // Drops whole characters from the end until both limits hold. With a limit of 5 bytes,
            // "abcdé" has 6, loses its two-byte last letter and ends as "abcd" with 4. A box width
            // of 0 or a negative length limit switches that test off.
            while (!_inputText.empty() &&
                   ((_boxSize.width > 0 && getContentSize().width > _boxSize.width) ||
                    (_maxLength >= 0 && static_cast<int>(_inputText.size()) > _maxLength))) {
                const size_t before = _inputText.size();
                deleteBackward();
                if (_inputText.size() == before) break;  // the delegate refused: stop trimming
            }
        }
        // The deletions above have already reported themselves, so trimming one character makes
        // the callback run twice for a single input.
        if (_textChanged) _textChanged(this);
    }
    if (feed == std::string::npos) return;
    // Returning true here lets the delegate keep the keyboard open after a line feed.
    if (_delegate && _delegate->onTextFieldInsertText(this, "\n", 1)) return;
    unfocus();
}

// Steps back over continuation bytes to the start of the last character. For "aé" (61 C3 A9) it
// goes from index 2 to 1 and removes two bytes; removing one would leave broken UTF-8.
void TextField::deleteBackward() {
    if (_inputText.empty()) return;
    size_t start = _inputText.size() - 1;
    while (start > 0 && isContinuation(static_cast<unsigned char>(_inputText[start]))) --start;
    const std::string removed = _inputText.substr(start);
    // Returning true refuses the deletion and leaves the text unchanged; the trimming loop in
    // insertText watches for that to avoid running forever.
    if (_delegate && _delegate->onTextFieldDeleteBackward(this, removed.c_str(), removed.size())) return;
    if (start > 0) {
        engine::TextFieldTTF::setString(_inputText.substr(0, start));
    } else {
        engine::TextFieldTTF::setString("");
    }
    _charCount = countCharacters(_inputText);
    if (_textChanged) _textChanged(this);
}

// Slides the scene so that the field comes to three quarters of the visible height. With a height
// of 1000 and the field at 200 the target is 750 - 200 = 550; a field at 900 gives -150 and the
// scene moves down.
void TextField::keyboardWillShow(engine::IMEKeyboardNotificationInfo&) {
    if (!_focused) return;
    const engine::Vec2 p = Shared::getAbsolutePosition(this);
    const float H = VisibleRect::getVisibleRect().size.height;
    slideScene(std::trunc(H * 0.25f * 3 - p.y));
}

void TextField::keyboardDidShow(engine::IMEKeyboardNotificationInfo&) {}

void TextField::keyboardWillHide(engine::IMEKeyboardNotificationInfo&) {
    if (_focused) unfocus();
}

void TextField::keyboardDidHide(engine::IMEKeyboardNotificationInfo&) {}

// Reacts to the change between hidden and shown, not to each height. The readings -1, 300, 320, 0
// cause one show at 300 and one hide at 0; the change to 320 passes unnoticed because the last
// height is not zero.
void TextField::trackKeyboard() {
    if (!_focused) {
        _lastKeyboardHeight = 0;
        return;
    }
    // The bridge reports -1 before the host ever told a height: hidden.
    const int h = std::max(0, NativeManager::shared()->getKeyboardHeight());
    engine::logPrint(engine::LOG_VERBOSE, kTag, "%d %d", _lastKeyboardHeight, h);
    engine::IMEKeyboardNotificationInfo info;
    if (_lastKeyboardHeight > 0 && h == 0) {
        _lastKeyboardHeight = 0;
        keyboardWillHide(info);
    } else if (_lastKeyboardHeight == 0 && h > 0) {
        _lastKeyboardHeight = h;
        keyboardWillShow(info);
    }
}

// Draws the field moved left by the width that overflows the box, then puts it back. Text 260 wide
// in a box of 200 moves by 60, which brings its end into view.
void TextField::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    const float shift = std::max(getContentSize().width - _boxSize.width, 0.0f);
    const engine::Vec2 saved = _position;
    if (shift > 0) setPosition(saved.x - shift, saved.y);
    if (renderer) {
        // The box in world space, with room above and below for ascenders and descenders; the
        // clip is switched in the render queue, around the field's own draws.
        const engine::Rect local(-_boxSize.width * _anchorPoint.x, _boxSize.height * _anchorPoint.y, _boxSize.width,
                                 _boxSize.height);
        const engine::Rect r = getNodeToWorldAffineTransform().applyToRect(local);
        _clipRect = engine::Rect(r.origin.x, r.origin.y - 1.2f * r.size.height, r.size.width, 1.4f * r.size.height);
        // Adding a command only queues it; the clip is switched later, when the renderer runs the
        // queue. The rectangle is therefore kept in a member, and the on command, the field's
        // draws and the off command must be added in this order.
        renderer->addCommand(&_clipOn);
    }
    engine::TextFieldTTF::visit(renderer, parentTransform, parentFlags);
    if (renderer) renderer->addCommand(&_clipOff);
    if (shift > 0) setPosition(saved);
}

// Saves the scissor state as it is when the queue runs, since an enclosing node may have set its
// own just before. clipOff relies on these two saved values, so the commands must stay paired.
void TextField::clipOn() {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    engine::GLView* view = runner ? runner->getGLView() : nullptr;
    if (!view) return;
    _clipWasEnabled = view->isScissorEnabled();
    _clipWasRect = view->getScissorRect();
    view->setScissorEnabled(true);
    view->setScissorInPoints(_clipRect.origin.x, _clipRect.origin.y, _clipRect.size.width, _clipRect.size.height);
}

void TextField::clipOff() {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    engine::GLView* view = runner ? runner->getGLView() : nullptr;
    if (!view) return;
    // Put back the enclosing clip (a scissor node around the field), or switch it off.
    if (_clipWasEnabled) {
        view->setScissorInPoints(_clipWasRect.origin.x, _clipWasRect.origin.y, _clipWasRect.size.width,
                                 _clipWasRect.size.height);
    } else {
        view->setScissorEnabled(false);
    }
}

void TextField::update(float dt) {
    (void)dt;
    trackKeyboard();
}

// Leaving the scene drops the listener, so each entry makes a new one and reads the touch priority
// then; a priority set later counts from the next entry.
void TextField::onEnter() {
    engine::TextFieldTTF::onEnter();
    scheduleUpdate();
    if (!_listener) {
        _listener = engine::EventListenerTouchOneByOne::create();
        _listener->retain();
        _listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return touchBegan(t, e); };
        _listener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { touchMoved(t, e); };
        _listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { touchEnded(t, e); };
        // A listener with fixed priority is not tied to the node, so onExit has to remove it by
        // hand; otherwise its callbacks would still run with this pointer after the field is gone.
        _eventDispatcher->addEventListenerWithFixedPriority(_listener, _touchPriority);
    }
}

// Tears down what entering built and, for a focused field, gives up the keyboard without the
// animated way through unfocus().
void TextField::onExit() {
    const bool wasFocused = _focused;
    if (currentFocused == this) currentFocused = nullptr;
    if (_renderTexture) {
        _renderTexture->release();
        _renderTexture = nullptr;
    }
    if (_listener) {
        _eventDispatcher->removeEventListener(_listener);
        _listener->release();
        _listener = nullptr;
    }
    unscheduleUpdate();
    if (wasFocused) {
        // Cleared before detaching, so that a hide notification caused by it finds the field
        // unfocused and does not start unfocus() and its slide.
        _focused = false;
        detachWithIME();
        if (engine::Scene* scene = runningScene()) {
            scene->stopAllActions();
            scene->setPosition(engine::Vec2::ZERO);
        }
    }
    engine::TextFieldTTF::onExit();
}

// Ignores a sender that is not a node and kinds other than attach and detach.
void UniversalTextFieldEventHandler::handleEvent(engine::Ref* sender, int kind) {
    engine::Scene* scene = runningScene();
    if (!scene) return;
    if (kind == kAttach) {
        auto* node = dynamic_cast<engine::Node*>(sender);
        if (!node) return;
        scene->stopAllActions();
        engine::Camera* camera = scene->getDefaultCamera();
        if (!camera) return;
        const float H = VisibleRect::getVisibleRect().size.height;
        const float y = node->convertToWorldSpace(engine::Vec2::ZERO).y;
        // Comes down to the field's height minus 100, with fractions cut. For a height of 1000 and
        // a field at 200 it is 500 - 300 - 100 = 100, so the camera centre lies 100 below the
        // field. The camera's x is kept.
        camera->setPosition(camera->getPosition().x, std::trunc(std::trunc(H * 0.5f) - (H * 0.5f - y)) - 100);
    } else if (kind == kDetach) {
        scene->stopAllActions();
        if (engine::Camera* camera = scene->getDefaultCamera()) camera->setPosition(VisibleRect::center());
    }
}

}  // namespace vq
