// The parental gate: outcomes of holding (held to the end, wrong picture, released early, close,
// back key) on the frame clock, the instruction per section, the draws and their seed, the
// tester's hint only in the test environment.

#include <fstream>
#include <set>

#include "dialogs_fixture.h"
#include "engine/ProgressTimer.h"
#include "Debugger.h"
#include "ParentalLock.h"
#include "Translator.h"

using dialogtest::DialogFixture;

namespace {

// Opens gates and records their outcomes in results. Tests mostly call beginCallback and
// endCallback directly, so they need neither pictures nor touches.
class GateFixture : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        std::filesystem::create_directories(assetRoot + "/lang");
        // Some sections have no text here on purpose, so that the instruction test can see the
        // fallback to the generic sentence.
        std::ofstream(assetRoot + "/lang/en.json") << R"({
            "PARENTALLOCK_INSTRUCTION": "Hold the {animal} to {section}",
            "PARENTALLOCK_INSTRUCTION_GENERIC": "Hold the {animal}",
            "PARENTALLOCK_SECTION_GOOGLEPLAY": "open the store",
            "PARENTALLOCK_SECTION_SETTINGS": "open the settings",
            "PARENTALLOCK_SECTION_GATEWAY": "open the parent app",
            "LABEL_PARENTAL_LOCK_ANIMAL_CAT": "cat",
            "LABEL_PARENTAL_LOCK_ANIMAL_DOG": "dog"
        })";
        // The translator is global: it is emptied first, then given the search path, and the
        // language comes last because its file is looked up there.
        vq::tr.resetForTesting();
        vq::tr.addSearchPath(assetRoot + "/lang");
        ASSERT_TRUE(vq::tr.setLanguage("en"));
        savedDebug = vq::Debugger::host();
    }
    void TearDown() override {
        vq::Debugger::host() = savedDebug;
        vq::Debugger::flag5 = vq::Debugger::flag8 = false;
        // Comes after the host is put back, so that the environment is taken from the restored
        // host and not from one a test installed.
        vq::Debugger::getEnviroment(true);
        vq::ParentalLock::seedSource = &vq::ParentalLock::defaultSeed;
        vq::tr.resetForTesting();
        DialogFixture::TearDown();
    }

    vq::ParentalLock* openGate(vq::ParentalLock::Section section = vq::ParentalLock::SectionSettings) {
        vq::ParentalLock* gate = vq::ParentalLock::create([this](bool r) { results.push_back(r); }, section);
        EXPECT_NE(nullptr, gate);
        // EXPECT lets the function go on after a failure, so a null gate has to be kept from the
        // call.
        if (gate) gate->open();
        return gate;
    }
    // A gate is open while it has a parent; create alone doesn't open it.
    bool isOpen(vq::ParentalLock* gate) const { return gate->getParent() != nullptr; }
    // Seconds on the frame clock.
    void wait(float seconds) { driver->step(static_cast<int>(seconds * 60 + 0.5f)); }

    std::vector<bool> results;
    vq::Debugger::Host savedDebug;
};

}  // namespace

TEST_F(GateFixture, HoldingTheNamedAnimalToTheEndPasses) {
    vq::ParentalLock* gate = openGate();
    // Closing takes the gate out of its parent, so this reference keeps it alive for the isOpen
    // check after the end.
    engine::RefPtr<vq::ParentalLock> hold(gate);
    // Ring 1 belongs to the animal named in the instruction; 2 and 3 are the wrong ones.
    gate->beginCallback(1);
    wait(1.0f);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(isOpen(gate));
    // A ring takes 1.1 s to fill. The first wait stops at 1.0 s, and this one goes on to 1.15 s.
    wait(0.15f);
    EXPECT_EQ(std::vector<bool>{true}, results);
    EXPECT_FALSE(isOpen(gate));
}

TEST_F(GateFixture, HoldingAWrongPictureFails) {
    for (int ring : {2, 3}) {
        results.clear();
        vq::ParentalLock* gate = openGate();
        engine::RefPtr<vq::ParentalLock> hold(gate);
        EXPECT_NE(gate->getNamedAnimal(), gate->getAnimalName(ring));
        gate->beginCallback(ring);
        // A wrong picture is reported when its ring is full, not at the touch, so the wait has to
        // exceed 1.1 s.
        wait(1.2f);
        EXPECT_EQ(std::vector<bool>{false}, results) << ring;
        EXPECT_FALSE(isOpen(gate));
    }
}

TEST_F(GateFixture, ReleasingEarlyWindsBackAndHoldingAgainContinues) {
    vq::ParentalLock* gate = openGate();
    gate->beginCallback(1);
    wait(0.5f);
    gate->endCallback(1);
    const float p = gate->getRing(1)->getPercentage();
    // Half a second of 1.1 s is about 45 percent; the tolerance of 3 leaves room for a frame or
    // so.
    EXPECT_NEAR(100 * 0.5 / 1.1, p, 3);
    // 0 means that no ring is held.
    EXPECT_EQ(0, gate->getActive());
    wait(0.25f);
    // The ring empties gradually: after a quarter of a second it has lost some of its fill but not
    // all.
    const float halfway = gate->getRing(1)->getPercentage();
    EXPECT_LT(halfway, p);
    EXPECT_GT(halfway, 0);
    // Holding again continues from the current fill: less than the full 1.1 s is left.
    gate->beginCallback(1);
    // One percent takes 1.1 / 100 = 0.011 s. If 20 percent were left, the rest would take 1.1 -
    // 0.22 = 0.88 s. The checks fall 0.1 s before and 0.1 s after that moment.
    const float t = 1.1f - 0.011f * halfway;
    wait(t - 0.1f);
    EXPECT_TRUE(results.empty());
    EXPECT_GT(gate->getRing(1)->getPercentage(), halfway);
    wait(0.2f);
    EXPECT_EQ(std::vector<bool>{true}, results);
}

TEST_F(GateFixture, ReleasedRingEmptiesAndNothingIsReported) {
    vq::ParentalLock* gate = openGate();
    gate->beginCallback(1);
    wait(0.3f);
    gate->endCallback(1);
    wait(0.5f);
    EXPECT_FLOAT_EQ(0, gate->getRing(1)->getPercentage());
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(isOpen(gate));
}

TEST_F(GateFixture, OnlyOneRingAtATime) {
    vq::ParentalLock* gate = openGate();
    gate->beginCallback(2);
    gate->beginCallback(1);  // ignored while ring 2 is held
    EXPECT_EQ(2, gate->getActive());
    gate->endCallback(1);  // not the active ring: ignored
    EXPECT_EQ(2, gate->getActive());
    wait(1.2f);
    // The false result confirms that ring 2 kept filling: had the call for ring 1 taken over, the
    // gate would have passed.
    EXPECT_EQ(std::vector<bool>{false}, results);
}

TEST_F(GateFixture, CloseCrossAndBackKeyFailOnce) {
    {
        vq::ParentalLock* gate = openGate();
        engine::RefPtr<vq::ParentalLock> hold(gate);
        // Activates the button directly, so no touch has to hit it.
        gate->getCloseButton()->activate();
        EXPECT_EQ(std::vector<bool>{false}, results);
        EXPECT_FALSE(isOpen(gate));
    }
    results.clear();
    {
        vq::ParentalLock* gate = openGate();
        engine::RefPtr<vq::ParentalLock> hold(gate);
        back();
        // The second key press must not add another false, since the caller expects one answer per
        // opened gate.
        back();  // closed already: nothing more
        EXPECT_EQ(std::vector<bool>{false}, results);
        EXPECT_FALSE(isOpen(gate));
    }
}

TEST_F(GateFixture, RealTouchesOnThePicture) {
    if (!pictures()) GTEST_SKIP() << "touches land on the animal pictures: no GL context";
    vq::ParentalLock* gate = openGate();
    engine::RefPtr<vq::ParentalLock> hold(gate);
    engine::Node* named = gate->getAnimalPicture(1);
    ASSERT_NE(nullptr, named);
    const engine::Size s = named->getContentSize();
    // The picture's centre in its own coordinates, turned into the world coordinates that touches
    // use.
    const engine::Vec2 at = named->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
    driver->touchDown(0, at);
    EXPECT_EQ(1, gate->getActive());
    wait(0.4f);
    driver->touchUp(0, at);
    EXPECT_EQ(0, gate->getActive());
    driver->touchDown(0, at);
    // Longer than a full 1.1 s, so the ring completes however much fill the first hold left.
    wait(1.2f);
    EXPECT_EQ(std::vector<bool>{true}, results);
}

TEST_F(GateFixture, NamedAnimalShownOnceAndPlacesAreDistinct) {
    // The draws are random, so a single gate could pass by luck; eight make a repeated animal or
    // place more likely to show.
    for (int i = 0; i < 8; ++i) {
        vq::ParentalLock* gate = vq::ParentalLock::create(nullptr, vq::ParentalLock::SectionNone);
        ASSERT_NE(nullptr, gate);
        std::set<std::string> names{gate->getAnimalName(1), gate->getAnimalName(2), gate->getAnimalName(3)};
        EXPECT_EQ(3u, names.size());
        EXPECT_EQ(gate->getNamedAnimal(), gate->getAnimalName(1));
        // A ring's tag holds its place. Three tags equal to the set 0, 1, 2 mean that no place is
        // used twice or left free.
        std::set<int> places{gate->getRing(1)->getTag(), gate->getRing(2)->getTag(), gate->getRing(3)->getTag()};
        EXPECT_EQ((std::set<int>{0, 1, 2}), places);
    }
}

TEST_F(GateFixture, WithoutCallbackAFullRingDoesNothing) {
    vq::ParentalLock* gate = vq::ParentalLock::create(nullptr, vq::ParentalLock::SectionNone);
    gate->open();
    // Reports the full ring directly, without a hold. With no callback to answer, the gate must
    // stay open.
    gate->timerFinished(1);
    EXPECT_TRUE(isOpen(gate));
}

TEST_F(GateFixture, InstructionPerSection) {
    struct Case {
        int section;
        const char* expected;
    };
    // A section with its own text gets the long sentence. The others, and 42, which stands for an
    // unknown value, fall back to the generic one, so no placeholder is left in view.
    const Case cases[] = {
        {vq::ParentalLock::SectionNone, "Hold the cat"},
        {vq::ParentalLock::SectionStore, "Hold the cat to open the store"},
        {vq::ParentalLock::SectionSettings, "Hold the cat to open the settings"},
        {vq::ParentalLock::SectionLogin, "Hold the cat to open the parent app"},
        {vq::ParentalLock::SectionShare, "Hold the cat"},  // text missing in the language
        {vq::ParentalLock::SectionTimerPostpone, "Hold the cat"},
        {vq::ParentalLock::SectionWebsite, "Hold the cat"},
        {vq::ParentalLock::SectionGame, "Hold the cat"},
        {42, "Hold the cat"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, vq::ParentalLock::instructionFor(c.section, vq::tr["LABEL_PARENTAL_LOCK_ANIMAL_CAT"]).text)
            << c.section;
    // An unknown animal gives empty text, not its raw name.
    EXPECT_TRUE(vq::ParentalLock::getTranslateFor("unicorn").text.empty());
}

TEST_F(GateFixture, SeedNeverConstantAndDrivesTheDraws) {
    // Same seed, same draws; the default source differs between calls.
    vq::ParentalLock::seedSource = [] { return 1234u; };
    vq::ParentalLock* a = vq::ParentalLock::create(nullptr, vq::ParentalLock::SectionNone);
    vq::ParentalLock* b = vq::ParentalLock::create(nullptr, vq::ParentalLock::SectionNone);
    EXPECT_EQ(a->getNamedAnimal(), b->getNamedAnimal());
    std::set<uint32_t> seeds;
    for (int i = 0; i < 8; ++i) seeds.insert(vq::ParentalLock::defaultSeed());
    // Asks for two different values among eight, so calls close together may still return the same
    // seed.
    EXPECT_GT(seeds.size(), 1u);
}

TEST_F(GateFixture, TesterHintOnlyInTheTestEnvironment) {
    struct Case {
        bool testEnv, flag5, flag8, shown;
    };
    // The label needs the test environment and at least one of the two flags; outside that
    // environment even both flags together show nothing.
    const Case cases[] = {
        {true, true, false, true},   {true, false, true, true},    {true, false, false, false},
        {false, true, false, false}, {false, false, true, false}, {false, true, true, false},
    };
    for (const Case& c : cases) {
        // Captures the case by value because the host keeps the function after this loop pass has
        // ended.
        vq::Debugger::host().testEnvEnabled = [c] { return c.testEnv; };
        vq::Debugger::getEnviroment(true);
        vq::Debugger::flag5 = c.flag5;
        vq::Debugger::flag8 = c.flag8;
        vq::ParentalLock* gate = vq::ParentalLock::create(nullptr, vq::ParentalLock::SectionNone);
        ASSERT_NE(nullptr, gate);
        EXPECT_EQ(c.shown, gate->getDebugLabel() != nullptr)
            << "test " << c.testEnv << " f5 " << c.flag5 << " f8 " << c.flag8;
    }
}

TEST_F(GateFixture, CancelledTouchLetsGo) {
    if (!pictures()) GTEST_SKIP() << "touches land on the animal pictures: no GL context";
    vq::ParentalLock* gate = openGate();
    engine::Node* named = gate->getAnimalPicture(1);
    ASSERT_NE(nullptr, named);
    const engine::Size s = named->getContentSize();
    const engine::Vec2 at = named->convertToWorldSpace(engine::Vec2(s.width / 2, s.height / 2));
    driver->touchDown(0, at);
    wait(0.3f);
    driver->touchCancel(0, at);
    EXPECT_EQ(0, gate->getActive());
    // Longer than the 1.1 s a ring needs, so a hold that had survived the cancel would have
    // reported a result by now.
    wait(1.5f);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(isOpen(gate));
}
