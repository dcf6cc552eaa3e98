// The settings' music and effects sliders: the value range and its clamping, the buttons' steps,
// where a touch is claimed and what value it gives (also right to left), the stored volumes and
// what reaches the mixer, the music slider's at-zero rules with the bars' mute buttons, and the
// round trip of every value through the stored float.

#include <gtest/gtest.h>

#include "Label.h"
#include "MMenu.h"
#include "StandardButtons.h"
#include "engine/MenuItem.h"
#include "parents/Slider.h"

#include "test_settings_fixture.h"

using namespace engine;

namespace {

// Each test stores its starting volumes, makes a slider, drives it by value, button or touch, and
// then reads the settings and the recording mixer. The order matters, because a slider takes its
// first value from the settings while it is being created.
class VolumeSliders : public SettingsTestBase {
protected:
    // A skip inside the base set-up returns only from that function, so it is checked here before
    // start() is called.
    void SetUp() override {
        SettingsTestBase::SetUp();
        if (IsSkipped()) return;
        start();
    }
    // Volumes lie between 0 and 1, so the default of -1 shows that a key was never written.
    static float stored(const char* key, float def = -1) { return engine::Settings::getInstance()->getFloatForKey(key, def); }
    static void store(const char* key, float value) { engine::Settings::getInstance()->setFloatForKey(key, value); }

    // The slider is placed away from the screen edge and gets one frame in the scene, so that
    // touches can reach it. Values it should open with must be stored before this call.
    template <class S>
    S* make() {
        S* slider = S::create();
        EXPECT_NE(slider, nullptr);
        if (slider) {
            slider->setPosition(Vec2(600, 300));
            scene->addChild(slider);
            driver->step();
        }
        return slider;
    }
    // The world point of the track at fraction `f` from its left end.
    static Vec2 trackPoint(vq::Slider* s, float f) {
        // The track is centred on the slider's origin. With a width of 680, a fraction of 0.25
        // gives -340 + 170 = -170. The fraction counts from the left even when the layout is
        // mirrored.
        const float w = s->getTrackSize().width;
        return s->convertToWorldSpace(Vec2(-w / 2 + w * f, 0));
    }
};

TEST_F(VolumeSliders, ButtonsStepByTenAndClampAtTheEnds) {
    vq::Slider* slider = make<vq::VolumeSlider>();
    ASSERT_NE(slider, nullptr);
    int maxCalls = 0;
    slider->setOnMaxCallback([&] { ++maxCalls; });
    // 95 plus a step would be 105 and stops at 100; 5 minus a step would be -5 and stops at 0. The
    // last two rows start at the ends, where the value cannot move.
    struct Case {
        int start;
        bool plus;
        int expected;
    } cases[] = {{95, true, 100}, {5, false, 0}, {50, true, 60}, {50, false, 40}, {100, true, 100}, {0, false, 0}};
    for (const Case& c : cases) {
        slider->changeValueAndExecuteEvent(c.start);
        // The count is cleared after the start value is set, so that only the button's own step is
        // counted.
        maxCalls = 0;
        if (c.plus)
            slider->onPlus(nullptr);
        else
            slider->onMinus(nullptr);
        EXPECT_EQ(slider->getValue(), c.expected) << c.start << (c.plus ? " plus" : " minus");
        // Plus at 100 still calls back once although the value stays the same; the callback tells
        // that the maximum was asked for, not that it was newly reached.
        EXPECT_EQ(maxCalls, c.expected == 100 ? 1 : 0) << "maximum callback from " << c.start;
    }
    // Values set directly are clamped in the same way: -30 gives 0 and 250 gives 100.
    for (int outside : {-30, 250}) {
        slider->changeValueAndExecuteEvent(outside);
        EXPECT_EQ(slider->getValue(), outside < 0 ? 0 : 100) << outside;
    }
}

TEST_F(VolumeSliders, ButtonTapsPlayTheClickAndStoreThePreviousValue) {
    // Stored before the slider is made, so it opens at 70.
    store("EffectsVolume", 0.7f);
    vq::Slider* slider = make<vq::VolumeSlider>();
    ASSERT_NE(slider, nullptr);
    // The initial value is applied while the slider is still named "default".
    EXPECT_EQ(vq::DataStorage::get("prevValue_default", true, -1), 0);
    // From here on the previous value is kept under "prevValue_volume", the key the tap below
    // writes.
    EXPECT_EQ(slider->getSliderName(), "volume");
    // Anything played during creation is dropped, leaving the click as the one recorded effect.
    mixer.effects.clear();
    slider->getPlusButton()->activate();
    EXPECT_EQ(slider->getValue(), 80);
    // The value from before the step is what gets stored: 70, not 80.
    EXPECT_EQ(vq::DataStorage::get("prevValue_volume", true, -1), 70);
    EXPECT_EQ(slider->getPrevValue(), 70);
    ASSERT_EQ(mixer.effects.size(), 1u);
    EXPECT_EQ(mixer.effects[0], "vqsounds/click.mp3");
}

TEST_F(VolumeSliders, TouchIsClaimedOnlyOnTheHandleOrTheTrack) {
    vq::Slider* slider = make<vq::VolumeSlider>();
    ASSERT_NE(slider, nullptr);
    slider->changeValueAndExecuteEvent(50);
    // Well above the track and the handle: not claimed, the value stays.
    const Vec2 above = trackPoint(slider, 0.1f) + Vec2(0, 200);
    // Whether a touch belongs to the slider is settled when the finger goes down. This one starts
    // off the track, so moving onto it later changes nothing.
    driver->touchDown(0, above);
    driver->touchMove(0, trackPoint(slider, 0.9f));
    driver->touchUp(0, trackPoint(slider, 0.9f));
    driver->step();
    EXPECT_FALSE(slider->isDragging());
    EXPECT_EQ(slider->getValue(), 50);
    // On the track at a quarter: the handle jumps there; dragging follows.
    driver->touchDown(0, trackPoint(slider, 0.25f));
    EXPECT_TRUE(slider->isDragging());
    EXPECT_NEAR(slider->getValue(), 25, 1);
    // A quarter of the way from the left is a quarter of the width left of the centre, hence the
    // minus sign.
    EXPECT_NEAR(slider->getHandle()->getPositionX(), -slider->getTrackSize().width / 4, 4);
    driver->touchMove(0, trackPoint(slider, 0.8f));
    EXPECT_NEAR(slider->getValue(), 80, 1);
    driver->touchUp(0, trackPoint(slider, 0.8f));
    EXPECT_FALSE(slider->isDragging());
    EXPECT_EQ(vq::DataStorage::get("prevValue_volume", true, -1), -1) << "dragging stores no previous value";
}

TEST_F(VolumeSliders, RightToLeftPutsTheMaximumAtTheLeftEnd) {
    vq::Shared::rtlActive = true;
    vq::Slider* slider = make<vq::VolumeSlider>();
    ASSERT_NE(slider, nullptr);
    // One unit inside the left end keeps the point on the track. Rounding may cost one step there,
    // which is why 99 is accepted as well as 100.
    driver->touchDown(0, trackPoint(slider, 0.0f) + Vec2(1, 0));
    driver->touchUp(0, trackPoint(slider, 0.0f) + Vec2(1, 0));
    EXPECT_GE(slider->getValue(), 99);
    EXPECT_GT(slider->getMinusButton()->getPositionX(), 0) << "minus sits at the right end";
    EXPECT_LT(slider->getPlusButton()->getPositionX(), 0);
    Vec2 p;
    slider->pointFromValue(0, p);
    // Value 0 maps to the right end, +width/2, the mirror of the left-to-right layout.
    EXPECT_FLOAT_EQ(p.x, slider->getTrackSize().width / 2);
}

TEST_F(VolumeSliders, EffectsSliderDrivesTheStoredVolumeTheMixerAndTheGlyph) {
    auto* slider = make<vq::VolumeSlider>();
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->getGlyph(), nullptr);
    const std::string sound = "\xEF\x80\xA8", muted = "\xEF\x80\xA6";
    // 1 is the smallest value that still shows the sound glyph, 0 changes it, and 100 shows that
    // it changes back.
    for (int value : {40, 1, 0, 100}) {
        slider->changeValueAndExecuteEvent(value);
        EXPECT_FLOAT_EQ(stored("EffectsVolume"), value / 100.0f) << value;
        EXPECT_FLOAT_EQ(mixer.effectsLevel, value / 100.0f) << value;
        EXPECT_EQ(slider->getGlyph()->getString(), value > 0 ? sound : muted) << value;
    }
}

TEST_F(VolumeSliders, MusicSliderAtZeroMutesAndDisablesTheBarsMuteButtons) {
    vq::StandardButtons* bar = vq::StandardButtons::create();
    ASSERT_NE(bar, nullptr);
    scene->addChild(bar);
    auto* slider = make<vq::MuteSlider>();
    ASSERT_NE(slider, nullptr);
    // The slider is never given the bar or this button, so its effect on the button has to travel
    // through shared state.
    MenuItem* mute = bar->addButton(vq::StandardButtons::kMute, [](Ref*) {});
    ASSERT_NE(mute, nullptr);

    slider->changeValueAndExecuteEvent(0);
    EXPECT_FLOAT_EQ(stored("BackgroundMusicVolume"), 0.0f);
    // Zero is also written as the volume to restore, so unmuting could not bring back an older
    // level.
    EXPECT_FLOAT_EQ(stored("BackgroundMusicVolumeAtMute"), 0.0f);
    EXPECT_FLOAT_EQ(mixer.musicLevel, 0.0f);
    EXPECT_FALSE(mute->isEnabled());

    slider->changeValueAndExecuteEvent(60);
    EXPECT_FLOAT_EQ(stored("BackgroundMusicVolume"), 0.6f);
    EXPECT_FLOAT_EQ(mixer.musicLevel, 0.6f);
    EXPECT_TRUE(mute->isEnabled());
    // Moving away from zero resumes the music only if soundEnabled had been switched off, which
    // did not happen here.
    EXPECT_EQ(mixer.musicResumed, 0) << "the music was on: nothing to resume";
}

TEST_F(VolumeSliders, MusicSliderRespectsMusicMutedThroughABar) {
    auto* slider = make<vq::MuteSlider>();
    ASSERT_NE(slider, nullptr);
    slider->changeValueAndExecuteEvent(70);
    // The flag and the restore volume are set by hand to the state a bar's mute button leaves
    // behind.
    engine::Settings::getInstance()->setBoolForKey("soundEnabled", false);
    store("BackgroundMusicVolumeAtMute", 0.7f);
    // At 0 while muted through a bar: nothing changes.
    slider->changeValueAndExecuteEvent(0);
    // Storing the zero here would lose the 0.7 that unmuting through the bar is to bring back.
    EXPECT_FLOAT_EQ(stored("BackgroundMusicVolume"), 0.7f);
    EXPECT_FLOAT_EQ(stored("BackgroundMusicVolumeAtMute"), 0.7f);
    EXPECT_FALSE(engine::Settings::getInstance()->getBoolForKey("soundEnabled", true));
    // Above 0: the music is switched on again.
    slider->changeValueAndExecuteEvent(30);
    // Any value above zero counts as a wish to hear music: the flag goes on, the music resumes
    // once, and the new value replaces the old volume.
    EXPECT_TRUE(engine::Settings::getInstance()->getBoolForKey("soundEnabled", false));
    EXPECT_EQ(mixer.musicResumed, 1);
    EXPECT_FLOAT_EQ(stored("BackgroundMusicVolume"), 0.3f);
}

TEST_F(VolumeSliders, MusicAlreadyAtZeroStaysUntouched) {
    store("BackgroundMusicVolume", 0.0f);
    store("BackgroundMusicVolumeAtMute", 0.4f);
    auto* slider = make<vq::MuteSlider>();
    ASSERT_NE(slider, nullptr);
    // Opening applies the stored zero, but since the music was already at zero the restore volume
    // is not overwritten.
    EXPECT_EQ(slider->getValue(), 0);
    EXPECT_FLOAT_EQ(stored("BackgroundMusicVolumeAtMute"), 0.4f) << "the restore volume is kept";
}

TEST_F(VolumeSliders, StoredValuesReadBackTruncatedInSinglePrecision) {
    std::vector<int> changed;
    for (int value = 0; value <= 100; ++value) {
        // Each whole value makes the round trip through a float and back: stored as value / 100,
        // then multiplied by 100 and cut to an integer on opening.
        store("EffectsVolume", value / 100.0f);
        auto* slider = vq::VolumeSlider::create();
        ASSERT_NE(slider, nullptr);
        if (slider->getValue() != value) changed.push_back(value);
        if (value == 53 || value == 59) {
            // 0.53f times 100 gives about 52.999996 in single precision, which is cut to 52; 0.59f
            // gives 58 in the same way. Rounding, or working in double precision, would change
            // this list.
            EXPECT_EQ(slider->getValue(), value - 1);
            EXPECT_FLOAT_EQ(stored("EffectsVolume"), (value - 1) / 100.0f) << "opening stores the read-back value";
        }
    }
    EXPECT_EQ(changed, (std::vector<int>{53, 59}));
}

class PhoneVolumeSliders : public VolumeSliders {
protected:
    void SetUp() override {
        // start() is called inside the base set-up, so the phone flag must be set before it.
        phone = true;
        VolumeSliders::SetUp();
    }
};

TEST_F(PhoneVolumeSliders, PhoneSliderUsesTheWiderTrack) {
    auto* slider = make<vq::VolumeSlider>();
    ASSERT_NE(slider, nullptr);
    // trackPoint takes its width from the slider, so it would follow this wider track as well.
    EXPECT_FLOAT_EQ(slider->getTrackSize().width, 680);
    EXPECT_FLOAT_EQ(slider->getTrackSize().height, 5);
}

}  // namespace
