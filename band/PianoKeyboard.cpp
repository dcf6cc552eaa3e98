/*
 * Lets sprites act as piano keys and lays them out as a keyboard. Each key listens for touches
 * while it is on screen, tests them against its own rectangle and reports through its callback.
 * The keyboard numbers keys by their place in the list, so a standard layout builds that list in
 * pitch order, apart from the drawing order, which puts black keys above white ones.
 */
#include "band/PianoKeyboard.h"

#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Touch.h"

// ---- key --------------------------------------------------------------------------------------------

PianoKey* PianoKey::create() {
    auto* key = new PianoKey();
    if (!key->init()) {
        delete key;
        return nullptr;
    }
    key->autorelease();
    return key;
}

PianoKey::~PianoKey() {
    unregisterListener();
}

bool PianoKey::onTouchBegan(engine::Touch* touch, engine::Event*) {
    if (!touch) return false;
    const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
    if (!engine::Rect(0, 0, getContentSize().width, getContentSize().height).containsPoint(p)) return false;
    // Further fingers are counted and claimed even when they are not reported, so their lifting
    // also arrives and the count comes back to zero.
    ++_touchCount;
    if (_touchCount > 1 && _singleTouch) return true;
    if (_callback) _callback(this, true);
    return true;
}

void PianoKey::onTouchMoved(engine::Touch*, engine::Event*) {}

void PianoKey::onTouchEnded(engine::Touch*, engine::Event*) {
    // Only the last finger reports the release: with two fingers down, the first to lift sees 2
    // and stays silent, the second sees 1 and reports.
    const int before = _touchCount--;
    if (before <= 1 && _callback) _callback(this, false);
}

void PianoKey::onTouchCancelled(engine::Touch* touch, engine::Event* event) {
    onTouchEnded(touch, event);
}

void PianoKey::onEnter() {
    engine::Sprite::onEnter();
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    // A listener that is still held is kept, so entering again does not register the key twice.
    if (_listener || !dispatcher) return;
    _listener = engine::EventListenerTouchOneByOne::create();
    // Retained so that the pointer stays valid until unregisterListener gives it back.
    _listener->retain();
    _listener->setSwallowTouches(false);
    _listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    _listener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    _listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    _listener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
    dispatcher->addEventListenerWithSceneGraphPriority(_listener, this);
}

void PianoKey::onExit() {
    unregisterListener();
    engine::Sprite::onExit();
}

// Runs on exit and again from the destructor; the second call finds null and returns. The
// listener's handlers capture this key, so it must not outlive the key.
void PianoKey::unregisterListener() {
    if (!_listener) return;
    if (engine::EventDispatcher* dispatcher = getEventDispatcher())
        dispatcher->removeEventListener(_listener);
    _listener->release();
    _listener = nullptr;
}

// ---- keyboard ---------------------------------------------------------------------------------------

bool PianoKeyboard::initWithPianoKeyList(const std::vector<PianoKey*>& keys) {
    if (!engine::Layer::init()) return false;
    _standard = false;
    // Null entries stay in the list and keep their position, but are not added as children. The
    // keys keep the notes they came with.
    _keys = keys;
    for (PianoKey* key : _keys)
        if (key) addChild(key);
    return true;
}

bool PianoKeyboard::initWithStandardKeyboard(const engine::Size& size, int firstNote, int whiteKeys,
                                             const PianoKey::Callback& callback) {
    if (!engine::Layer::init()) return false;
    // These checks also guard the arithmetic below: a negative note would give a negative table
    // index, and zero white keys a division by zero.
    if (size.width <= 0 || size.height <= 0 || firstNote < 0 || whiteKeys < 1) return false;
    _standard = true;
    setContentSize(size);
    const float W = size.width, H = size.height;
    const float w = W / float(whiteKeys);
    // Black keys by semitone within the octave, where 0 is C.
    static const bool kBlack[12] = {false, true,  false, true,  false, false,
                                    true,  false, true,  false, true,  false};
    const engine::Vec2 origin = getBoundingBox().origin;
    std::vector<PianoKey*> whites, blacks;
    auto makeBlack = [&](float x) {
        PianoKey* key = PianoKey::create();
        if (!key) return;
        key->setCallback(callback);
        key->setStandardKey(true);
        key->setOriginalColor(engine::Color3B(0, 0, 0));
        key->setColor(key->getOriginalColor());
        key->setTextureRect(engine::Rect(0, 0, w / 2, H / 2));
        // The key's centre is at three quarters of the height, so it covers the upper half: with H
        // = 200 the centre is 150 and the key spans 100 to 200.
        key->setPosition(engine::Vec2(x, origin.y + H - H / 4));
        _keys.push_back(key);
        blacks.push_back(key);
    };
    int pitch = firstNote % 12;
    int i = 0;
    // Walks up in semitones while `i` counts white keys only, so a black key lands on the edge
    // between two whites. With firstNote 60, three white keys and a width of 300, the centres are
    // 50, 100, 150, 200 and 250 from the origin, for notes 60 to 64.
    while (i < whiteKeys) {
        if (kBlack[pitch]) {
            makeBlack(origin.x + float(i) * w);
        } else if (PianoKey* key = PianoKey::create()) {
            key->setCallback(callback);
            key->setStandardKey(true);
            key->setOriginalColor(engine::Color3B(255, 255, 255));
            key->setColor(key->getOriginalColor());
            key->setTextureRect(engine::Rect(0, 0, w, H));
            key->setPosition(engine::Vec2(origin.x + float(i) * w + w / 2, origin.y + H / 2));
            _keys.push_back(key);
            whites.push_back(key);
            ++i;
            // The loop ends with the last white key, so a black key just above it is added here:
            // two white keys from note 60 end with note 63 on the right edge.
            if (i == whiteKeys && kBlack[(pitch + 1) % 12]) makeBlack(origin.x + float(whiteKeys) * w);
        } else {
            // No key is a child yet, so the autoreleased keys will go away and the list must not
            // keep pointers to them.
            _keys.clear();
            return false;
        }
        pitch = (pitch + 1) % 12;
    }
    for (PianoKey* key : whites) {
        key->setColor(engine::Color3B(255, 255, 255));
        addChild(key, 100);
    }
    for (PianoKey* key : blacks) addChild(key, 101);
    setNoteNumbers(firstNote);
    return true;
}

void PianoKeyboard::setNoteNumbers(int first) {
    // A null entry still uses up its number, so the keys after it keep their notes.
    for (size_t i = 0; i < _keys.size(); ++i)
        if (_keys[i]) _keys[i]->setMidiNote(first + int(i));
}

PianoKey* PianoKeyboard::getKeyForMidiNote(int note) const {
    for (PianoKey* key : _keys)
        if (key && key->getMidiNote() == note) return key;
    return nullptr;
}
