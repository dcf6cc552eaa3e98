#pragma once
// RunBug: a band member on the run (voice, guitar, bass, drums, sax, keys). It waits on the course
// as a target until the leader reaches it, is then joined to the leader and trails it, walking on
// the floor and flying in the air; it can ride a vehicle (only its head shows there) and crash.
// Main thread only.

#include <string>

#include "runner/RunChar.h"

namespace engine {
class Sprite;
}

class RunBug : public RunChar {
  public:
    // The six members; nothing else becomes a member (the name is part of file paths).
    static bool isMemberName(const std::string& name);

    // An autoreleased member named `name` bound to the run speed `runSpeed` (read live), anchor
    // (0.5, 0); null, with a log line, for a name outside the six or when its animation cannot be
    // made.
    static RunBug* create(const std::string& name, float& runSpeed);

    // The leader of the band.
    virtual bool getMainChar() const { return mainChar; }
    virtual void setMainChar(bool main) { mainChar = main; }

    // Rest length of the member's join to the leader (drums 70, keys 80, bass 170, sax 190, others
    // 125).
    float getJoinLength() const;
    // Z-order taken on entering (drums and bass 149, voice 148, keys 146, sax 145, others 150).
    int getEnterZOrder() const;
    void setWalking() { colliding = true; }
    void setFlying() { colliding = false; }
    // Riding: the member's own animation hidden and stopped on its first frame.
    void switchToVehicle();
    // Back on foot: animation scale 1, visible, its node actions resumed.
    void switchToChar();

    engine::Sprite* getFailPicture0() const { return failPicture0; }
    engine::Sprite* getFailPicture1() const { return failPicture1; }

    // Lifts the point by 2 on the floor, by 0.8 in the air.
    void onTouched() override;
    // The crash: the node leaves its point, shows its fail pictures and goes off screen; the leader
    // stays on screen blinking. `callback` (may be empty) gets the member at the end.
    void doFailScenario(FailCallback callback) override;
    // Z-order from the table; the leader stands idling.
    void onEnter() override;
    // The follow step, then (started, not paused, not detached) tilt, squash, speed and sequence.
    void update(float dt) override;
    // The character, then the two fail pictures (hidden, scale 0.25, at the animation's centre).
    bool init() override;

  protected:
    using RunChar::RunChar;

  private:
    void animate();
    void failLeader(const FailCallback& callback);
    void failMember(const FailCallback& callback);
    // Shows one fail picture and hides the other; with `blink`, plays the blink sound.
    void showFailPicture(int index, bool blink);

    bool mainChar = false;
    engine::Sprite* failPicture0 = nullptr;  // a child
    engine::Sprite* failPicture1 = nullptr;  // a child
};
