#pragma once
// The music of one run level: the level's ambient tracks, audible from the start, and one loop
// track per band member, all started in one synchronised group so that they stay in step, each
// member's loop silent until that member runs in the band. Keeps the run's music clock, offers the
// members not yet met to a course generator every 9 music seconds, and turns the music into the
// crowd's noise when the run ends. Main thread only.
//
// The level file "runner-levels/level<N>/tracks.plist" holds "ambient" (name to file), "loop"
// (member name to file), "loopLength" and "maxRunTime" (seconds). Fades run as `EffectFade` on the
// running scene.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class RunConductor {
public:
    // Called with a member's name when the generator is offered that member.
    using LoopCallback = std::function<void(const std::string&)>;

    // Seconds of music between two member offers.
    static constexpr float kOfferInterval = 9.0f;
    // The crowd noise of the run's end.
    static const char* const kCrowdSound;

    // Reads the level file and starts its tracks: every ambient track at volume 1 and every loop
    // track at volume 0, all looping, released together (`playEffectSync` per track, then one
    // `syncFlush`). A missing file or a missing key is logged and leaves the level without music
    // (the clock still runs). Loop names other than the six members are refused with a log line.
    explicit RunConductor(int level);
    // Stops every ambient and loop track and the crowd.
    ~RunConductor();
    RunConductor(const RunConductor&) = delete;
    RunConductor& operator=(const RunConductor&) = delete;

    // The member names not offered yet, in the level file's order.
    const std::vector<std::string>& getCharList() const { return _charList; }

    // The clock starts running.
    void startRun();
    // While running: the clock advances by dt x the speed factor, and with a generator callback
    // and members left, a random member is offered every 9 music seconds.
    void update(float dt);

    // The member's loop becomes audible (volume 1). A name that is not a loop track of the level
    // is a fault of the level's data: logged, nothing changes. A disabled loop stays silent.
    void enableTrack(const std::string& name);
    // Stops the member's loop for good.
    void disableTrack(const std::string& name);
    // The clock stops and every loop goes silent; the ambient tracks play on.
    void pauseLoopTracks();
    // The clock runs again and the named members' loops become audible.
    void resumeLoopTracks(const std::vector<std::string>& names);

    // The run ends: the clock stops, every track fades to 0 over 3 s and stops, and the crowd
    // noise starts looping at volume 0 and fades to 0.5 over 2 s. Only the first call acts.
    void doRunEnd();
    // The clock stops; the crowd fades to 0 over 1 s and stops.
    void stopRun();

    void setGeneratorLoopCallback(LoopCallback callback) { _generatorLoopCallback = std::move(callback); }
    const LoopCallback& getGeneratorLoopCallback() const { return _generatorLoopCallback; }

    // Adds `delta` to the speed factor and sets it as the pitch of every track; 0 changes nothing.
    void changeSpeed(float delta);
    // Once: a low-pass filter (500 Hz, resonance 0.7071) on every track.
    void setFilterUnderwater();
    // Removes every filter from the tracks once the underwater filter was on.
    void setFilterOff();

    // Loop and end notifications of a track; nothing to do.
    void trackLoopCallback(int id, const std::string& name);
    void trackFinishedCallback(int id, const std::string& name);

    int getLevel() const { return _level; }
    // Music seconds since the start, advanced only while running.
    float getClock() const { return _clock; }
    bool isRunning() const { return _running; }
    bool isUnderwater() const { return _underwater; }
    float getSpeedFactor() const { return _speedFactor; }
    // Seconds, from the level file (0 when it could not be read).
    float getMaxRunTime() const { return _maxRunTime; }
    float getLoopLength() const { return _loopLength; }
    // False when the level file could not be read whole.
    bool isLoaded() const { return _loaded; }
    // Effect ids by track name.
    const std::map<std::string, int>& getAmbientTracks() const { return _ambientTracks; }
    const std::map<std::string, int>& getLoopTracks() const { return _loopTracks; }
    // The crowd effect after `doRunEnd`, else -1.
    int getCrowdEffect() const { return _crowdEffect; }

private:
    bool load();
    // Every ambient and loop track id.
    std::vector<int> allTracks() const;

    int _level;
    std::map<std::string, int> _ambientTracks;
    std::map<std::string, int> _loopTracks;
    std::set<std::string> _disabled;
    std::vector<std::string> _charList;
    float _speedFactor = 1.0f;
    float _clock = 0;
    bool _running = false;
    bool _underwater = false;
    bool _loaded = false;
    bool _ended = false;
    float _maxRunTime = 0;
    float _loopLength = 0;
    float _offerTimer = 0;
    LoopCallback _generatorLoopCallback;
    int _crowdEffect = -1;
};
