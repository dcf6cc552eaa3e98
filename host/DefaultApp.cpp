// The application hooks used when no game is linked: the engine demo. A game library defines
// `vq_app_create` (and, when it owns its application, `vq_app_destroy`) itself, with strong
// definitions, and is linked whole, so its hooks win.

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
