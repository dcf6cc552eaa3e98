#pragma once
// The parental gate: a full-screen dialog that names an animal and shows three animal pictures;
// it passes only when the named animal is held until its ring fills (1.1 s). Reports once to its
// callback and closes itself. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "DialogSystem.h"
#include "Translator.h"

namespace engine {
class Action;
class ProgressTimer;
class Sprite;
}  // namespace engine

namespace vq {

class ParentalLock : public StandardDialogLarge {
  public:
    // What the gate protects (selects the instruction's section text).
    enum Section : int {
        SectionNone = 0,
        SectionGateway = 1,
        SectionStore = 2,
        SectionSettings = 5,
        SectionShare = 6,
        SectionForParents = 7,
        SectionLogin = 8,
        SectionTimerPostpone = 9,
        SectionWebsite = 10,
        SectionGame = 11,
    };
    using ResultCallback = std::function<void(bool)>;

    // The gate at the visible centre, not yet open (open it with `open`). Null on failure.
    static ParentalLock* create(ResultCallback callback, Section section);

    // Runs when the gate is destroyed without having answered (its scene went first).
    void setDroppedCallback(std::function<void()> callback) { _droppedCallback = std::move(callback); }

    // Result false (when set); the close cross then closes the gate.
    void closeButtonCallback();
    // `closeButtonCallback`, then close; true.
    bool backPressed() override;

    // Touch began / ended on the picture of ring n (1..3).
    void beginCallback(int n);
    void endCallback(int n);
    // Ring n is full: result (n == 1).
    void timerFinished(int n);
    // With a callback: run it with the result and close; without one nothing happens.
    void callbackFunc(bool result);

    // Draw and remove one entry of the remaining animals / places.
    std::string getRandomAnimal();
    engine::Vec2 getRandomPosition();
    // The translated name of an animal; the empty result for any other name.
    static Translator::Result getTranslateFor(const std::string& name);
    // A side x side sprite of one colour.
    static engine::Sprite* createSpriteSquare(int side, const engine::Color4B& color);
    // The key of the section text ("" for the generic instruction).
    static std::string sectionTextKey(int section);
    // The translated instruction with "{animal}" and "{section}" replaced.
    static Translator::Result instructionFor(int section, const Translator::Result& animalName);
    // Whether the tester's hint naming the animal may be shown: debug flag 5 or 8, and only in
    // the test environment.
    static bool debugHintAllowed();

    // Tests and tools.
    const std::string& getNamedAnimal() const { return _namedAnimal; }
    engine::ProgressTimer* getRing(int n) const { return (n >= 1 && n <= 3) ? _rings[n - 1] : nullptr; }
    engine::Node* getAnimalPicture(int n) const { return (n >= 1 && n <= 3) ? _animals[n - 1] : nullptr; }
    const std::string& getAnimalName(int n) const { return _animalNames[(n >= 1 && n <= 3) ? n - 1 : 0]; }
    engine::Node* getInstructionLabel() const { return _instruction; }
    engine::Node* getDebugLabel() const { return _debugLabel; }
    int getActive() const { return _active; }
    Section getSection() const { return _section; }

    // 32 random bits for the draws: "/dev/urandom", else the OS random device, else a mix of
    // clocks and addresses; never a constant. Replaceable for tests.
    static std::function<uint32_t()> seedSource;
    static uint32_t defaultSeed();

  protected:
    ParentalLock() = default;
    ~ParentalLock() override;
    bool initContent();
    virtual void initPictures(const std::string& namedAnimal);
    virtual void initVectors();
    void stopRingActions();

    std::vector<std::string> _remainingAnimals;
    std::vector<engine::Vec2> _positions;
    std::vector<engine::Vec2> _places;
    engine::ProgressTimer* _rings[3] = {nullptr, nullptr, nullptr};
    engine::Sprite* _frames[3] = {nullptr, nullptr, nullptr};
    engine::Sprite* _squares[3] = {nullptr, nullptr, nullptr};
    int _ringPlace[3] = {0, 0, 0};  // place index (0 left, 1 middle, 2 right) of ring n
    engine::Node* _animals[3] = {nullptr, nullptr, nullptr};
    std::string _animalNames[3];
    engine::Action* _holdAction = nullptr;  // runs on its ring, not retained
    engine::Action* _fadeAction = nullptr;  // runs on its square, not retained
    int _active = 0;
    ResultCallback _resultCallback;
    Section _section = SectionNone;
    std::string _namedAnimal;
    engine::Node* _instruction = nullptr;
    engine::Node* _debugLabel = nullptr;
    bool _answered = false;
    std::function<void()> _droppedCallback;
};

}  // namespace vq
