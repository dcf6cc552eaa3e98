#pragma once
// vq::UpdaterScene: a ready-made start-up layer. On a white screen it runs the content updater
// for a game id, with its dialogs, downloading content that is not yet installed without asking,
// and then replaces the running scene with the scene that the caller's factory makes. Main thread
// only.

#include <functional>
#include <string>

#include "engine/Layer.h"

namespace engine {
class Scene;
}

namespace vq {

class UpdaterManager;

class UpdaterScene : public engine::Layer {
  public:
    using SceneFactory = std::function<engine::Scene*()>;

    // A new scene holding one layer for `gameId` that continues to `nextScene()`; null (logged)
    // when the layer cannot be made or `nextScene` is empty.
    static engine::Scene* scene(const std::string& gameId, const SceneFactory& nextScene);
    static UpdaterScene* create(const std::string& gameId, const SceneFactory& nextScene);

    // Adds the white background and starts the updater; without an updater it continues at once.
    void onEnter() override;

    // After 0.2 s, continueToGameAfterDelay. Only the first call counts.
    void continueToGame();
    // Replaces the running scene with the factory's scene (logged and kept when it makes none).
    void continueToGameAfterDelay();

    const std::string& gameId() const { return _gameId; }
    // The running updater, null before entry and once its flow has ended.
    UpdaterManager* manager() const { return _manager; }

  protected:
    UpdaterScene() = default;

  private:
    std::string _gameId;
    SceneFactory _nextScene;
    UpdaterManager* _manager = nullptr;  // a child while it runs
    bool _started = false;
    bool _continuing = false;
};

}  // namespace vq
