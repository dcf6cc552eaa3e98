// The application hooks used when no game is linked: the engine demo. A program with a game links
// the game's own `vq_app_create` and `vq_app_destroy` instead of this file; a test program may
// define its own, strong ones, which win over these weak ones.

#include "DemoScene.h"
#include "Host.h"
#include "engine/Application.h"
#include "engine/Log.h"

namespace {

// The application this file made; only that one is destroyed here.
engine::Application* g_demoApplication = nullptr;

}  // namespace

extern "C" __attribute__((weak)) void vq_app_create() {
    engine::logPrint(engine::LOG_DEBUG, "main", "no game linked: running the engine demo");
    engine::Application* old = engine::Application::getInstance();
    g_demoApplication = new host::demo::DemoApplication();
    // The new application is the instance now; a previous one goes after it is replaced.
    if (old && old != g_demoApplication) delete old;
}

extern "C" __attribute__((weak)) void vq_app_destroy() {
    if (g_demoApplication && engine::Application::getInstance() == g_demoApplication) delete g_demoApplication;
    g_demoApplication = nullptr;
}
