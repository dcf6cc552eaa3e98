/*
 * Slides a window in and out at the top right and speaks the instructions of the run tutorial. The
 * `run...` methods start a voice-over through playVoiceOver and hand their callback on to its end.
 * `_voiceOver` is -1 when nothing runs, 0 when the file could not be played, and otherwise the
 * effect's id. A voice-over that is stopped does not run its callback; one that cannot be played
 * still does, so the tutorial moves on.
 */
#include "runner/TutorialWindow.h"

#include "SoundsController.h"
#include "VisibleRect.h"
#include "ZIRPlayer/Render/Player.h"
#include "band/AppCommon.h"
#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/Sprite.h"

const char* const TutorialWindow::kGenieAnimation = "zir/genie-window.zir";
const char* const TutorialWindow::kCirclePicture = "tutorial/cyrcle.png";

namespace {
constexpr int kSlideTag = 0x7e1;
// The end of a voice-over that could not be played, due in the next frame.
constexpr int kUnplayedEndTag = 0x7e2;
// `_voiceOver` of an instruction whose voice-over could not be played (no effect has this id).
constexpr int kUnplayedVoice = 0;
}  // namespace

TutorialWindow* TutorialWindow::create() {
    auto* window = new TutorialWindow();
    if (!window->init()) {
        delete window;
        return nullptr;
    }
    window->autorelease();
    return window;
}

TutorialWindow::~TutorialWindow() {
    // Expires the weak pointers held by pending end callbacks, so one that comes later returns
    // before it touches this window. It goes first in case stopping the sound calls back.
    _alive.reset();
    if (_voiceOver > 0) vq::SoundsController::shared()->stopEffect(unsigned(_voiceOver));
}

void TutorialWindow::onEnter() {
    engine::Node::onEnter();
    if (_built) return;
    _built = true;
    _genie = ZIR::Player::create(kGenieAnimation, 1.0f);
    if (_genie) {
        _genie->setRepeat(true);
        addChild(_genie, 5);
    } else {
        engine::logPrint(engine::LOG_ERROR, "TutorialWindow", "no genie animation %s", kGenieAnimation);
    }
    _circle = engine::Sprite::createOrEmpty(kCirclePicture);
    addChild(_circle, 4);
    // Has to precede setPosition, because outsidePosition is worked out from this size.
    setContentSize(_circle->getContentSize());
    setPosition(outsidePosition());
}

void TutorialWindow::onExit() {
    stopRunningTutorial();
    engine::Node::onExit();
}

engine::Vec2 TutorialWindow::outsidePosition() const {
    const engine::Size size = getContentSize();
    // With the visible right edge at 960 and a width of 200, x is 1060, so the circle begins just
    // past the edge. insidePosition gives 840, which leaves a margin of 20.
    return engine::Vec2(VisibleRect::right().x + size.width * 0.5f, VisibleRect::top().y - size.height * 0.5f);
}

engine::Vec2 TutorialWindow::insidePosition() const {
    const engine::Size size = getContentSize();
    return engine::Vec2(VisibleRect::right().x - size.width * 0.5f - 20, VisibleRect::top().y - size.height * 0.5f - 20);
}

void TutorialWindow::slideTo(const engine::Vec2& position) {
    // MoveTo starts from wherever the window is, so turning round in mid-slide makes no jump.
    stopActionByTag(kSlideTag);
    engine::Action* slide = engine::EaseBackOut::create(engine::MoveTo::create(kSlide, position));
    slide->setTag(kSlideTag);
    runAction(slide);
}

void TutorialWindow::show() {
    if (_genie) _genie->play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
    slideTo(insidePosition());
}

void TutorialWindow::hide() {
    if (_genie) _genie->stop(ZIR::Core::ANIM_SEEK_START);
    slideTo(outsidePosition());
    // Called from a voice-over's own end this normally finds `_voiceOver` at -1 and does nothing;
    // called from elsewhere it silences the voice and drops its callback.
    stopRunningTutorial();
}

void TutorialWindow::stopRunningTutorial() {
    if (_voiceOver == -1) return;
    // The flag goes up before the sound is stopped, so an end callback caused by the stop is
    // ignored.
    if (_voiceStopped) *_voiceStopped = true;
    stopActionByTag(kUnplayedEndTag);
    if (_voiceOver > 0) vq::SoundsController::shared()->stopEffect(unsigned(_voiceOver));
    _voiceOver = -1;
}

void TutorialWindow::pauseAnim() {
    if (_genie) _genie->pause();
}

void TutorialWindow::resumeAnim() {
    if (_genie) _genie->resumeAnimation();
}

void TutorialWindow::playVoiceOver(const std::string& name, std::function<void()> ended) {
    const std::string file = AppCommon::getFileByLang("sounds/voiceover/tutorial-run/" + name + ".mp3");
    std::weak_ptr<bool> alive = _alive;
    // The id is known only after the call returns; the end compares against it.
    auto id = std::make_shared<int>(kUnplayedVoice);
    auto stopped = std::make_shared<bool>(false);
    // Every voice-over has its own flag, and this member points to the latest one, which is the
    // one stopRunningTutorial marks.
    _voiceStopped = stopped;
    auto end = [this, alive, id, stopped, ended] {
        // The lifetime test comes first, since `this` may be gone by the time the sound ends.
        if (alive.expired() || *stopped) return;
        // Another instruction may have started meanwhile without stopping this one: it keeps running.
        if (_voiceOver == *id) _voiceOver = -1;
        if (ended) ended();
    };
    const int played = vq::SoundsController::shared()->playWithCallback(file.c_str(), end, false, 1.0f);
    if (played > 0) {
        *id = played;
        _voiceOver = played;
        return;
    }
    engine::logPrint(engine::LOG_WARN, "TutorialWindow", "voice-over %s cannot be played; the instruction goes on",
                     file.c_str());
    // `*id` is still 0 too, so the end callback recognises this instruction as the current one and
    // resets it to -1.
    _voiceOver = kUnplayedVoice;
    stopActionByTag(kUnplayedEndTag);
    // Run as an action rather than called here, so the caller finishes its own work before the end
    // arrives, as with a real sound.
    engine::Action* later = engine::Sequence::create(engine::DelayTime::create(0), engine::CallFunc::create(end));
    later->setTag(kUnplayedEndTag);
    runAction(later);
}

void TutorialWindow::runRunIntro(Callback callback) {
    stopRunningTutorial();
    show();
    // The window is not hidden at the end: runRunCanStart goes on in it and does not call `show`
    // itself.
    playVoiceOver("G0", [callback] {
        if (callback) callback();
    });
}

void TutorialWindow::runRunCanStart(Callback callback) {
    playVoiceOver("G1", [this, callback] {
        hide();
        if (callback) callback();
    });
}

void TutorialWindow::runRunGoUp(Callback callback) {
    // Drops an earlier instruction together with its callback before this one begins.
    stopRunningTutorial();
    show();
    playVoiceOver("G2", [this, callback] {
        // Hiding comes before the callback. If the callback starts another instruction, its `show`
        // replaces the slide; in the opposite order `hide` would stop the new voice.
        hide();
        if (callback) callback();
    });
}

void TutorialWindow::runRunGoDown(Callback callback) {
    stopRunningTutorial();
    show();
    playVoiceOver("G3", [this, callback] {
        hide();
        if (callback) callback();
    });
}

void TutorialWindow::runRootInstructions(Callback callback) {
    stopRunningTutorial();
    show();
    playVoiceOver("G4", [this, callback] {
        hide();
        if (callback) callback();
    });
}

void TutorialWindow::runPauseHelp(Callback callback) {
    show();
    playVoiceOver("G2", [this, callback] {
        // Started from the end of the first voice-over, so the window stays in place between the
        // two and the callback waits for the second.
        playVoiceOver("G3", [this, callback] {
            hide();
            if (callback) callback();
        });
    });
}
