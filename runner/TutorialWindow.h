#pragma once
// The run's tutorial window: an animated genie in a circle that waits just outside the top-right
// corner, slides in while a spoken instruction plays and slides out when it has ended. The
// voice-overs are those of the current language ("es_MX/" first for Mexican Spanish).

#include <functional>
#include <memory>
#include <string>

#include "engine/Node.h"

namespace ZIR {
class Player;
}
namespace engine {
class Sprite;
}

class TutorialWindow : public engine::Node {
public:
    // A completion callback; called only when set.
    using Callback = std::function<void()>;

    static const char* const kGenieAnimation;  // "zir/genie-window.zir"
    static const char* const kCirclePicture;   // "tutorial/cyrcle.png"
    // Seconds of a slide in or out.
    static constexpr float kSlide = 0.2f;

    // Autoreleased; null when the node cannot be initialised. Built on entering.
    static TutorialWindow* create();
    ~TutorialWindow() override;

    // Builds the genie and the circle (once) and waits outside the top-right corner.
    void onEnter() override;
    // Stops the running voice-over.
    void onExit() override;

    // The genie plays and the window slides in, 20 inside the corner.
    void show();
    // The genie stops on its first frame, the window slides out, and the running instruction
    // stops.
    void hide();
    bool isTutorialRunning() const { return _voiceOver != -1; }
    // Stops the running voice-over (its callback is not called).
    void stopRunningTutorial();
    void pauseAnim();
    void resumeAnim();

    // The instructions. Each plays its voice-over once; when it ends the instruction is over and
    // the callback runs (see the table in each). A voice-over that cannot be played counts as
    // ended at once (in the next frame), so a level waiting for it goes on.
    // Stops a running instruction, shows the window, G0; the window stays.
    void runRunIntro(Callback callback);
    // G1 where the window is; then hides it.
    void runRunCanStart(Callback callback);
    // Stops a running instruction, shows the window, G2; then hides it.
    void runRunGoUp(Callback callback);
    // Stops a running instruction, shows the window, G3; then hides it.
    void runRunGoDown(Callback callback);
    // Stops a running instruction, shows the window, G4; then hides it.
    void runRootInstructions(Callback callback);
    // Shows the window (a running instruction goes on), G2 then G3; then hides it.
    void runPauseHelp(Callback callback);

    ZIR::Player* getGenie() const { return _genie; }
    // Effect id of the running voice-over, -1 when none.
    int getVoiceOver() const { return _voiceOver; }
    // The window's places outside and inside the corner.
    engine::Vec2 outsidePosition() const;
    engine::Vec2 insidePosition() const;

private:
    // Plays "sounds/voiceover/tutorial-run/<name>.mp3" of the current language into `_voiceOver`;
    // `ended` runs when it ends by itself, after `_voiceOver` went back to -1.
    void playVoiceOver(const std::string& name, std::function<void()> ended);
    void slideTo(const engine::Vec2& position);

    ZIR::Player* _genie = nullptr;
    engine::Sprite* _circle = nullptr;
    int _voiceOver = -1;
    // Set when the running voice-over is stopped, so that a late end of it is ignored.
    std::shared_ptr<bool> _voiceStopped;
    bool _built = false;
    // Cleared on destruction, so a late voice-over end does not reach a freed window.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
