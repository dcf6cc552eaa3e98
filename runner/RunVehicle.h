#pragma once
// RunVehicle: a vehicle the band rides for a while (plane, car, dino, submarine). The band's
// leader rides first and takes the whole band along through the joins; each rider shows only its
// head on the vehicle. A crash blows the vehicle up and puts the band back on foot. Main thread
// only.

#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Value.h"
#include "runner/RunChar.h"

class RunBug;

class RunVehicle : public RunChar {
  public:
    // The four kinds; nothing else becomes a vehicle (the kind is part of file paths).
    static bool isVehicleKind(const std::string& kind);

    // An autoreleased vehicle of `kind` bound to the run speed (read live), anchor (0.5, 0); null,
    // with a log line, for another kind or when its animation cannot be made.
    static RunVehicle* create(const std::string& kind, float& runSpeed);
    ~RunVehicle() override;

    // Takes `member` on board: its own animation hidden, its head on the vehicle. A member
    // already riding is not added again.
    void addRunBug(RunBug* member);
    // Boards the member of `chain` whose point is `join`'s second point (the member that join
    // pulled in), unless it rides already. Returns that member, or null when none of `chain` is.
    RunBug* addRunBugOfJoin(const ZIz::Join& join, const std::vector<RunBug*>& chain);
    bool hasRider(const RunBug* member) const { return riders.contains(member); }
    // The band riding, leader first.
    const engine::RefVector<RunBug>& getRiders() const { return riders; }
    // The head placements read from "plists/vehicle-" + kind + ".plist" on entering.
    const engine::ValueMap& getHeads() const { return heads; }
    int getEngineSound() const { return engineSound; }
    // Seconds off the floor (the dino's).
    float getAirTime() const { return airTime; }

    // The rise of the kind (plane +1, car jumps 15 from the floor, dino +0.8 for 3 s in the air
    // then sinking, others +0.8), with a squash of the animation.
    void onTouched() override;
    // Engine sound and trail stop, riders back on foot, explosion; `callback` (may be empty) gets
    // the vehicle when the explosion has ended.
    void doFailScenario(FailCallback callback) override;
    // Animation looping; trail particles when the kind has them; engine sound; head placements.
    void onEnter() override;
    // Stops the engine sound.
    void onExit() override;
    // The follow step, then tilt, the leader's point to the vehicle, trail, the dino's sequence.
    void update(float dt) override;
    bool init() override;

  protected:
    using RunChar::RunChar;

  private:
    engine::RefVector<RunBug> riders;
    engine::ValueMap heads;
    int engineSound = -1;
    float airTime = 0;
};
