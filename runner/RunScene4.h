#pragma once
// Run levels 4 to 10: the course is made while the band runs. Every time the leader has covered a
// random gap the next block comes, a screen and a bit ahead: a pattern of stars, an obstacle with
// a boost or a row of stars in its free lane, a vehicle, a member to pick up, a cannon line, or
// the course end. Blocks come from a queue that the music's member offers and the level's timed
// extras fill; with the queue empty, obstacles (84 in 100) and star patterns are drawn. Two
// cannons may shoot at the band. The settings are "runner-levels/level4/settings.plist", by level
// and part. Main thread only.

#include <deque>
#include <functional>
#include <string>

#include "engine/Value.h"
#include "runner/RunScene.h"

class Cannon;

class RunScene4 : public RunScene {
  public:
    // A whole number from a to b inclusive: the course's random source.
    using RandomSource = std::function<int(int a, int b)>;

    static const char* const kSettingsFile;  // "runner-levels/level4/settings.plist"
    // The course end is queued once the run clock passes the planned run time less this.
    static constexpr float kEndLead = 15;

    // The level's scene (`RunScene::scene` calls it for levels 4 to 10); null when it cannot be made.
    static engine::Scene* scene(int level, int part);

    // The base's initialisation; the planned run time from the music.
    bool init() override;
    // The base's entering; the member offers and the two cannons.
    void onEnter() override;
    // The base's frame; while the course is being made, the next block after each gap.
    void update(float dt) override;
    // "cannon" lines start the cannons, a bullet's hit stops them and crashes; then the base's
    // dispatch.
    void triggerCallback(Trigger* trigger) override;
    // The cannons and the bullets stand still or go on with the run.
    void onGamePause() override;
    void onGameResume() override;

    // One block: from the queue (a random one when it is empty) unless a cannon shoots; then the
    // extras that are due, and the course end once the run is nearly over.
    void addNewBlock();
    // Places block `name` a screen and three seconds of running ahead of the main character.
    void createBlock(const std::string& name);
    // The music offers a member: a line for it is queued (not for the leader).
    void onLoopCallback(const std::string& name);
    // A cannon shot at height `y`: a bullet flies in from the right.
    void onBulletShot(float y);
    // Exists for the layout of other courses; places nothing.
    void createTrigger(const std::string& name, const engine::Vec2& position) {}

    // Replaces the course's random source (tests script the draws); empty restores the default.
    void setRandomSource(RandomSource source);

    bool isGenerating() const { return generating; }
    float getGap() const { return gap; }
    float getLastBlockX() const { return lastBlockX; }
    float getMaxRunTime() const { return maxRunTime; }
    const std::deque<std::string>& getBlockQueue() const { return blockQueue; }
    Cannon* getCannon(int index) const { return index == 0 ? cannon : cannon2; }
    const engine::ValueMap& getPartSettings() const { return partSettings; }
    size_t getExtrasLeft() const { return extras.size(); }

  protected:
    RunScene4(int level, int part);

    // The random source: whole numbers, and reals in hundredths of the range.
    int draw(int a, int b) const { return random(a, b); }
    float drawReal(float a, float b) const { return a + (b - a) * float(random(0, 100)) / 100.0f; }
    bool cannonShooting() const;
    // The x where the next block stands.
    float blockX() const;
    void queueBlock(const std::string& name) { blockQueue.push_back(name); }

    float maxRunTime = 0;
    float lastBlockX = 0;
    float gap = 450;
    bool generating = true;
    float gapRangeMin = 0, gapRangeMax = 0;
    std::deque<std::string> blockQueue;
    Cannon* cannon = nullptr;   // children of the effects node
    Cannon* cannon2 = nullptr;
    engine::ValueMap levelSettings;
    engine::ValueMap partSettings;
    engine::ValueVector extras;
    float dangerMin = 0, dangerMax = 0, maxSpeed = 0;
    bool canGoOverMaxSpeed = false;

  private:
    void readSettings();
    void placeStars();
    void placeDanger();
    void placeVehicle();

    RandomSource random;
};
