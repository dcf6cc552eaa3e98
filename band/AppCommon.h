#pragma once
// The game's shell operations that every screen leans on: the scene change behind the loading
// cover, the progress counted in halves, per-level repeat counters, per-language file paths and
// the paths of level tracks and band animations.

#include <functional>
#include <string>
#include <vector>

#include "engine/Value.h"

namespace engine {
class Action;
class Node;
class Scene;
}  // namespace engine

class AppCommon {
public:
    // Builds a scene; may return null.
    using SceneFactory = std::function<engine::Scene*()>;

    // Covers the running scene with a `TransitionLayer`, then after 0.4 s replaces it with the
    // factory's scene (built only then, under the cover).
    static void replaceScene(const SceneFactory& factory);

    // Halves finished over the whole game: run half of level L gives 2L - 1, band half 2L.
    static int getFinishedLevel();
    // `half` is "run" or "band"; other texts store nothing.
    static void increaseFinishedLevel(const std::string& half);
    static void setGameProgressDimension();
    // The text of analytics dimension 2 for a finished-halves count: "Game Started" (0),
    // "Tutorial Done" (3), "Game Finished" (20); "" for every other count (dimension unchanged).
    static std::string gameProgressDimension(int finishedHalves);

    static std::string getRepeatOfLevel(int level);
    static void setRepeatOfLevel(int level, int count);
    static void increaseRepeatOfLevel(int level);

    static std::string getFileByLang(const std::string& path);
    static std::vector<std::string> getNameParts(const std::string& text);
    static std::string getAudioTrackPath(const std::string& level, const std::string& name);
    // "zir/band/<animFile>.zir", or "" when the member has no animation.
    static std::string getBandAnimPath(const std::string& memberName);

    static void playClick();
    // Stops the slot's action on `node` unless it is done, releases it and clears the slot.
    static void stopAndReleaseAction(engine::Node* node, engine::Action*& slot);
    // The whole of "ABTestingConfig.plist" (empty when it cannot be read).
    static engine::ValueMap getABTestingConfig();
};

// The go-to-level-map action: `AppCommon::replaceScene(MenuScene::createSelectLevelScene)`.
void goToLevelMap();
