/*
 * Runs the fade as an action of the running scene, so it advances with that scene; without one,
 * the volume is set first and the stop follows, leaving the same end state.
 */
#include "runner/SoundFade.h"

#include "SoundsController.h"
#include "band/EffectFade.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"

void fadeRunEffect(int id, float seconds, float volume, bool stop) {
    if (id < 1) return;
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    engine::Scene* scene = runner ? runner->getRunningScene() : nullptr;
    if (scene) {
        scene->runAction(EffectFade::create(seconds, id, volume, stop));
        return;
    }
    vq::SoundsController::shared()->setEffectVolume(id, volume);
    if (stop) vq::SoundsController::shared()->stopEffect(unsigned(id));
}
