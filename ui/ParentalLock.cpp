/*
 * The gate names one animal and shows it among three pictures, and the user must hold the named
 * one until its ring is full. `create` stores the section and callback, then `initContent` draws
 * the animals and places and builds the rings. A touch goes to `beginCallback`, which starts the
 * fill; lifting goes to `endCallback`, which winds it back; a full ring reaches `timerFinished`
 * and then `callbackFunc`. `_active` admits one held ring at a time, and `_answered` lets one
 * result out, whether it comes from a ring, the close cross or the back key.
 */
#include "ParentalLock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/ActionInterval.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "Debugger.h"
#include "GameScene.h"
#include "Label.h"
#include "MMenu.h"
#include "Shared.h"
#include "VisibleRect.h"

namespace vq {

namespace {
const char* const kLog = "ParentalLock";

struct Animal {
    // The name also forms the picture's file name in `initPictures`, so its spelling must match
    // the file.
    const char* name;
    const char* key;
};
const Animal kAnimals[] = {
    {"bear", "LABEL_PARENTAL_LOCK_ANIMAL_BEAR"},         {"bird", "LABEL_PARENTAL_LOCK_ANIMAL_BIRD"},
    {"cat", "LABEL_PARENTAL_LOCK_ANIMAL_CAT"},           {"dog", "LABEL_PARENTAL_LOCK_ANIMAL_DOG"},
    {"dolphine", "LABEL_PARENTAL_LOCK_ANIMAL_DOLPHINE"}, {"elephant", "LABEL_PARENTAL_LOCK_ANIMAL_ELEPHANT"},
    {"frog", "LABEL_PARENTAL_LOCK_ANIMAL_FROG"},         {"horse", "LABEL_PARENTAL_LOCK_ANIMAL_HORSE"},
};
// Offsets from the body's centre, ordered left, middle, right. `placeIndex` depends on this order
// to turn an offset back into an index.
const engine::Vec2 kPlaces[3] = {engine::Vec2(-340, -130), engine::Vec2(0, -130), engine::Vec2(340, -130)};
constexpr float kFullHold = 1.1f;     // seconds for an empty ring to fill
// Must stay `kFullHold` / 100, so that a partly filled ring moves at the same speed as an empty
// one.
constexpr float kPerPercent = 0.011f;  // seconds per percent

int placeIndex(const engine::Vec2& place) { return place.x < 0 ? 0 : (place.x > 0 ? 2 : 1); }

// Reseeds the process-wide `drand48` family, so other users of `lrand48` are affected too. It runs
// before each draw.
void seedGenerator() { srand48(static_cast<long>(ParentalLock::seedSource())); }
}  // namespace

// "/dev/urandom" first; when it cannot be read the OS random device, and failing that a mix of
// clocks and an address, so the draws are never the same on every start (a constant seed would
// make the gate learnable).
uint32_t ParentalLock::defaultSeed() {
    uint32_t seed = 0;
    if (FILE* f = std::fopen("/dev/urandom", "rb")) {
        const size_t got = std::fread(&seed, sizeof seed, 1, f);
        std::fclose(f);
        // One item of four bytes is requested, so a short read counts as a failure and goes on to
        // the next source.
        if (got == 1) return seed;
    }
    engine::logPrint(engine::LOG_WARN, kLog, "/dev/urandom unreadable: seeding from another source");
    try {
        std::random_device device;
        // The constructor or the call may throw when the system offers no random source; the catch
        // then falls through to the clocks.
        return device();
    } catch (const std::exception&) {
    }
    const auto a = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto b = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const auto c = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&seed));
    // Unsigned arithmetic wraps by definition, so overflow is harmless here. The shifts and the
    // multiplication spread the high bits downwards, since just the low 32 bits are returned.
    uint64_t x = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) ^ (c << 17);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<uint32_t>(x ^ (x >> 32));
}

// Read at each draw, so a replacement takes effect from the next one. A source that returns a
// constant makes the draws repeatable.
std::function<uint32_t()> ParentalLock::seedSource = &ParentalLock::defaultSeed;

ParentalLock* ParentalLock::create(ResultCallback callback, Section section) {
    auto* gate = new ParentalLock();
    if (!gate->init(DialogSystem::kCloseCross)) {
        delete gate;
        return nullptr;
    }
    gate->autorelease();
    gate->setPosition(VisibleRect::center());
    // The section must be set before `initContent`, which chooses the instruction text from it.
    gate->_section = section;
    gate->_resultCallback = std::move(callback);
    // The gate already belongs to the autorelease pool here, so it is not deleted as in the branch
    // above.
    if (!gate->initContent()) return nullptr;
    gate->setCloseButtonCallback([gate] { gate->closeButtonCallback(); });
    return gate;
}

ParentalLock::~ParentalLock() {
    // `_droppedCallback` tells its owner that the gate went away without an answer. It is moved to
    // a local and both members are cleared first, so nothing it triggers can reach a callback
    // through the dying gate.
    auto dropped = std::move(_droppedCallback);
    _droppedCallback = nullptr;
    _resultCallback = nullptr;
    if (!_answered && dropped) dropped();
}

std::string ParentalLock::sectionTextKey(int section) {
    switch (section) {
        case SectionGateway:
        case SectionLogin:
            return "PARENTALLOCK_SECTION_GATEWAY";
        case SectionStore:
            return "PARENTALLOCK_SECTION_GOOGLEPLAY";
        case SectionSettings:
            return "PARENTALLOCK_SECTION_SETTINGS";
        case SectionShare:
            return "PARENTALLOCK_SECTION_SHARE";
        case SectionForParents:
            return "PARENTALLOCK_SECTION_FORPARENTS";
        default:
            // An empty key makes `instructionFor` fall back to the generic instruction.
            // `SectionNone` and unknown numbers end here.
            return "";
    }
}

Translator::Result ParentalLock::instructionFor(int section, const Translator::Result& animalName) {
    const std::string key = sectionTextKey(section);
    Translator::Result sectionText;
    // A section whose text the language lacks gets the generic instruction.
    if (!key.empty() && tr.hasKey(key)) sectionText = tr[key];
    // A section text that exists but is empty also selects the generic instruction, so the user
    // never sees a sentence with a gap where the section belongs.
    Translator::Result instruction = (section == SectionNone || sectionText.text.empty())
                                         ? tr["PARENTALLOCK_INSTRUCTION_GENERIC"]
                                         : tr["PARENTALLOCK_INSTRUCTION"];
    instruction.replace("{animal}", animalName.text);
    instruction.replace("{section}", sectionText.text);
    return instruction;
}

bool ParentalLock::debugHintAllowed() {
    if (!Debugger::flag5 && !Debugger::flag8) return false;
    // The switches are only honoured in the test environment: a production device never shows
    // which animal opens the gate, whatever the switches say.
    return Debugger::getEnviroment() == 2;
}

void ParentalLock::initVectors() {
    _remainingAnimals.clear();
    for (const Animal& a : kAnimals) _remainingAnimals.emplace_back(a.name);
    // `_positions` is used up by the random draws, while `_places` stays whole and gives the
    // squares their fixed order.
    _positions.assign(std::begin(kPlaces), std::end(kPlaces));
    _places.assign(std::begin(kPlaces), std::end(kPlaces));
}

bool ParentalLock::initContent() {
    const engine::Size header = getHeader()->getContentSize();
    if (Label* title = Label::create(tr["LABEL_PARENTAL_LOCK_TITLE"], getFont("vqfonts/VARodEvur-Bold.ttf"), 45,
                                     engine::Size::ZERO, engine::TextHAlignment::CENTER,
                                     engine::TextVAlignment::BOTTOM)) {
        title->setColor(engine::Color3B::WHITE);
        title->setPosition(engine::Vec2(header.width / 2, header.height / 2));
        getHeader()->addChild(title);
    }
    _active = 0;
    initVectors();

    // The named animal is drawn before the other two, which takes it out of the pool, so it cannot
    // appear twice. The instruction and the pictures must both use this same draw.
    _namedAnimal = getRandomAnimal();
    const Translator::Result instruction = instructionFor(_section, getTranslateFor(_namedAnimal));
    const engine::Rect visible = VisibleRect::getVisibleRect();
    const std::string font = getFont("vqfonts/VARodEvur-Regular.ttf");
    if (Label* label = Label::create(instruction, font, 56, engine::Size(800, 0), engine::TextHAlignment::CENTER,
                                     engine::TextVAlignment::TOP)) {
        label->setLineHeight(label->getTTFConfig().fontSize * 1.3f);
        label->setColor(engine::Color3B(166, 166, 166));
        label->setPosition(engine::Vec2(header.width / 2, visible.getMaxY() - 235));
        getBody()->addChild(label);
        _instruction = label;
    }
    if (debugHintAllowed()) {
        if (engine::Label* hint = engine::Label::createWithTTF("[flag5 debug: " + _namedAnimal + "]", font, 24,
                                                               engine::Size(800, 0), engine::TextHAlignment::CENTER)) {
            hint->setColor(engine::Color3B(166, 166, 166));
            hint->setPosition(engine::Vec2(header.width / 2, visible.getMinY() + 30));
            getBody()->addChild(hint);
            _debugLabel = hint;
        }
    }
    initPictures(_namedAnimal);
    return true;
}

// Builds three rings, each holding a frame with an animal, and three squares behind them. Ring
// index 0 gets the named animal every time; what varies is the place where each ring lands.
// `initVectors` must have run before, as the places and the other animals come from its lists.
void ParentalLock::initPictures(const std::string& namedAnimal) {
    engine::Node* body = getBody();
    const engine::Size bodySize = body->getContentSize();
    const engine::Vec2 centre(bodySize.width / 2, bodySize.height / 2);
    for (auto& frame : _frames) {
        frame = engine::Sprite::create("images/parental_lock/circleForeground.png");
        if (!frame) {
            engine::logPrint(engine::LOG_WARN, kLog, "missing images/parental_lock/circleForeground.png");
            // An empty sprite stands in for a missing picture, so the later code can use the
            // pointer without a test. Its width then also sets the square size and the animal's
            // position.
            frame = engine::Sprite::create();
        }
        frame->setAnchorPoint(engine::Vec2::ZERO);
        frame->setPosition(engine::Vec2::ZERO);
    }
    const int w = static_cast<int>(_frames[0]->getContentSize().width);

    for (int n = 0; n < 3; ++n) {
        engine::Sprite* background = engine::Sprite::create("images/parental_lock/circleBackground.png");
        if (!background) {
            engine::logPrint(engine::LOG_WARN, kLog, "missing images/parental_lock/circleBackground.png");
            background = engine::Sprite::create();
        }
        engine::ProgressTimer* ring = engine::ProgressTimer::create(background);
        ring->setType(engine::ProgressTimer::RADIAL);
        ring->setMidpoint(engine::Vec2(0.5f, 0.5f));
        ring->setBarChangeRate(engine::Vec2(0, 1));
        body->addChild(ring, 2);
        const engine::Vec2 place = getRandomPosition();
        // Links a ring to the square behind it. If ring 0 draws the offset 340, its place is 2,
        // and touching it fades `_squares[2]`.
        _ringPlace[n] = placeIndex(place);
        ring->setTag(_ringPlace[n]);
        ring->setPosition(centre + place);
        ring->addChild(_frames[n]);
        _rings[n] = ring;
    }
    for (int i = 0; i < 3; ++i) {
        engine::Sprite* square = createSpriteSquare(w, engine::Color4B(208, 215, 229, 255));
        square->setPosition(centre + _places[static_cast<size_t>(i)]);
        // The squares start invisible and lie below the rings (order 1 against 2); holding a ring
        // fades its square in.
        square->setOpacity(0);
        body->addChild(square, 1);
        _squares[i] = square;
    }
    _animalNames[0] = namedAnimal;
    _animalNames[1] = getRandomAnimal();
    _animalNames[2] = getRandomAnimal();
    for (int n = 0; n < 3; ++n) {
        // The callbacks number the rings from 1, because 0 in `_active` means that no ring is
        // held.
        const int ring = n + 1;
        auto* animal = TouchableSpriteWithCallbacks::create(
            "images/parental_lock/animals/" + _animalNames[n] + ".png",
            [this, ring](engine::Node*) { beginCallback(ring); }, [this, ring](engine::Node*) { endCallback(ring); });
        if (!animal) {
            engine::logPrint(engine::LOG_WARN, kLog, "missing picture of the animal '%s'", _animalNames[n].c_str());
            // Without its picture the ring stays visible but has nothing to touch, so it cannot be
            // filled.
            continue;
        }
        animal->setPosition(engine::Vec2(static_cast<float>(w / 2), static_cast<float>(w / 2)));
        _frames[n]->addChild(animal);
        _animals[n] = animal;
    }
}

std::string ParentalLock::getRandomAnimal() {
    if (_remainingAnimals.empty()) return "";
    seedGenerator();
    // `lrand48` returns no negative numbers, so the cast keeps the value. With eight names left a
    // draw of 21 gives 21 % 8 = 5, "elephant"; erasing it leaves seven for the next call.
    const size_t i = static_cast<size_t>(lrand48()) % _remainingAnimals.size();
    std::string name = _remainingAnimals[i];
    _remainingAnimals.erase(_remainingAnimals.begin() + static_cast<long>(i));
    return name;
}

engine::Vec2 ParentalLock::getRandomPosition() {
    // Three places serve three rings; a further call would get the zero offset, which is the
    // middle place.
    if (_positions.empty()) return engine::Vec2::ZERO;
    seedGenerator();
    const size_t i = static_cast<size_t>(lrand48()) % _positions.size();
    const engine::Vec2 place = _positions[i];
    _positions.erase(_positions.begin() + static_cast<long>(i));
    return place;
}

Translator::Result ParentalLock::getTranslateFor(const std::string& name) {
    for (const Animal& a : kAnimals)
        if (name == a.name) return tr[a.key];
    // An unknown name, including the empty one from an exhausted pool, gives an empty text.
    return Translator::Result();
}

engine::Sprite* ParentalLock::createSpriteSquare(int side, const engine::Color4B& color) {
    // At least one pixel, so the buffer and texture are never empty. A side of 100 needs 100 * 100
    // * 4 = 40000 bytes.
    const int n = side > 0 ? side : 1;
    std::vector<unsigned char> pixels(static_cast<size_t>(n) * static_cast<size_t>(n) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = color.r;
        pixels[i + 1] = color.g;
        pixels[i + 2] = color.b;
        pixels[i + 3] = color.a;
    }
    engine::Sprite* sprite = nullptr;
    auto* texture = new engine::Texture2D();
    if (texture->initWithData(pixels.data(), pixels.size(), engine::Texture2D::PixelFormat::RGBA8888, n, n,
                              engine::Size(static_cast<float>(n), static_cast<float>(n)))) {
        sprite = engine::Sprite::createWithTexture(texture);
    }
    // Gives up the reference that came with `new`; a sprite made from the texture holds its own.
    texture->release();
    if (!sprite) {
        // If the texture or its sprite fails, a tinted sprite of the same size takes its place, so
        // the caller still gets something to position and fade.
        sprite = engine::Sprite::create();
        sprite->setContentSize(engine::Size(static_cast<float>(n), static_cast<float>(n)));
        sprite->setColor(engine::Color3B(color.r, color.g, color.b));
    }
    return sprite;
}

void ParentalLock::stopRingActions() {
    for (int i = 0; i < 3; ++i) {
        if (_rings[i]) _rings[i]->stopAllActions();
        if (_squares[i]) _squares[i]->stopAllActions();
    }
    // The action pointers are cleared together with the stop, so neither refers to an action that
    // has ended.
    _holdAction = nullptr;
    _fadeAction = nullptr;
}

void ParentalLock::beginCallback(int n) {
    // While one ring is held a second finger is ignored, and after an answer no ring starts again.
    // The range test comes before `n - 1` is used as an index.
    if (n < 1 || n > 3 || _active != 0 || _answered) return;
    engine::ProgressTimer* ring = _rings[n - 1];
    engine::Sprite* square = _squares[_ringPlace[n - 1]];
    // A wind-back still running must not fight the new fill.
    ring->stopAllActions();
    square->stopAllActions();
    _active = n;
    const float p = ring->getPercentage();
    // A ring touched again while winding back continues from where it is: at 40 percent the rest
    // takes 1.1 - 0.44 = 0.66 seconds.
    const float t = p > 0 ? kFullHold - kPerPercent * p : kFullHold;
    _fadeAction = engine::FadeIn::create(t);
    square->runAction(_fadeAction);
    // The result hangs on the end of the fill: stopping this sequence early also cancels the call
    // to `timerFinished`.
    _holdAction = engine::Sequence::create(engine::ProgressFromTo::create(t, p, 100),
                                           CallFunc::create([this, n] { timerFinished(n); }), nullptr);
    ring->runAction(_holdAction);
}

void ParentalLock::endCallback(int n) {
    // Lifting a finger from a ring that was refused in `beginCallback` must not stop the one being
    // held.
    if (n != _active || n < 1 || n > 3) return;
    engine::ProgressTimer* ring = _rings[n - 1];
    engine::Sprite* square = _squares[_ringPlace[n - 1]];
    stopRingActions();
    _active = 0;
    const float p = ring->getPercentage();
    if (p >= 100) return;
    // Winding back runs at the filling speed: from 40 percent it takes 0.44 seconds. An empty ring
    // gets the full time, which avoids a zero duration.
    const float t = p > 0 ? kPerPercent * p : kFullHold;
    square->runAction(engine::FadeOut::create(t));
    ring->runAction(engine::ProgressFromTo::create(t, p, 0));
}

void ParentalLock::timerFinished(int n) {
    stopRingActions();
    _active = 0;
    // Ring 1 holds the named animal, since `initPictures` puts it at index 0. Filling another ring
    // answers false and also closes the gate.
    callbackFunc(n == 1);
}

void ParentalLock::callbackFunc(bool result) {
    if (!_resultCallback || _answered) return;
    // Set before the callback runs, so a close or back press triggered inside it cannot report a
    // second result.
    _answered = true;
    // The callback may drop the last outside reference to the gate; this one keeps it alive until
    // `close` has returned.
    engine::RefPtr<ParentalLock> self(this);
    auto callback = _resultCallback;
    callback(result);
    close();
}

// Reports false for a gate left without an answer. It does not call `close` itself, which
// `backPressed` does afterwards.
void ParentalLock::closeButtonCallback() {
    if (!_resultCallback || _answered) return;
    _answered = true;
    auto callback = _resultCallback;
    callback(false);
}

bool ParentalLock::backPressed() {
    // Holds the gate through both calls, as the callback may release it. After an earlier answer
    // the first call does nothing and the gate just closes.
    engine::RefPtr<ParentalLock> self(this);
    closeButtonCallback();
    close();
    return true;
}

}  // namespace vq
