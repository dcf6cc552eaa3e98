/*
 * Forwards loop control to the engine's scene runner and can present a plain white frame. The
 * runner is fetched on each call, so a replaced runner is picked up at once.
 */
#include "LoopController.h"

#include "engine/GLView.h"
#include "engine/Log.h"

#if __has_include(<GLES2/gl2.h>)
#include <GLES2/gl2.h>
// Defined only where the GLES2 header exists; elsewhere the clearing calls are compiled out.
#define VQ_HAVE_GLES2 1
#endif

namespace vq {

void LoopController::stopAnimation() { engine::SceneRunner::getInstance()->stopAnimation(); }

void LoopController::startAnimation() { engine::SceneRunner::getInstance()->startAnimation(); }

void LoopController::mainLoop(float dt) { engine::SceneRunner::getInstance()->mainLoop(dt); }

void LoopController::mainLoop() { engine::SceneRunner::getInstance()->mainLoop(); }

void LoopController::setAnimationInterval(double seconds) {
    // The runner takes a float, so digits of the interval beyond float precision are lost.
    engine::SceneRunner::getInstance()->setAnimationInterval(static_cast<float>(seconds));
}

void LoopController::runWithSplashScene(engine::Scene* scene) {
    engine::SceneRunner::getInstance()->runWithScene(scene);
}

void LoopController::drawSplashScreen() {
    engine::GLView* view = engine::SceneRunner::getInstance()->getGLView();
#ifdef VQ_HAVE_GLES2
    // GL calls need a ready context, so clearing is skipped without one, while the buffers are
    // still swapped for any existing view.
    if (view && view->isOpenGLReady()) {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
#endif
    if (view) view->swapBuffers();
}

}  // namespace vq
