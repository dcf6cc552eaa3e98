/*
 * Keeps the current application instance and the process-wide language code and URL opener, and
 * relays background and foreground changes. A change reaches the application's own callback first
 * and then goes out as a custom event through the scene runner's dispatcher. The mutex covers the
 * language code and the opener, not the instance pointer.
 */
#include "engine/Application.h"

#include <mutex>

#include "engine/EventDispatcher.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"

namespace engine {
namespace {

Application* g_application = nullptr;
std::mutex g_mutex;
std::string g_languageCode = "en";
Application::UrlOpener g_urlOpener;

}  // namespace

Application* Application::getInstance() {
    return g_application;
}

Application::Application() {
    g_application = this;
}

Application::~Application() {
    // A newer instance may have taken over the pointer, and it must stay registered.
    if (g_application == this) g_application = nullptr;
}

void Application::initGLContextAttrs() {}

std::string Application::getCurrentLanguageCode() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_languageCode;
}

void Application::setCurrentLanguageCode(const std::string& code) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // An empty code falls back to "en", so the getter never returns an empty string.
    g_languageCode = code.empty() ? "en" : code;
}

bool Application::openURL(const std::string& url) {
    if (url.empty()) {
        logPrint(LOG_WARN, "engine", "openURL: empty url");
        return false;
    }
    UrlOpener opener;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Copied so that the opener runs without the lock; the mutex is not recursive, and an
        // opener calling `setUrlOpener` would otherwise block itself.
        opener = g_urlOpener;
    }
    if (!opener) {
        logPrint(LOG_WARN, "engine", "openURL: no host opener installed");
        return false;
    }
    return opener(url);
}

void Application::setUrlOpener(UrlOpener opener) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_urlOpener = std::move(opener);
}

void Application::enterBackground() {
    if (Application* app = getInstance()) app->applicationDidEnterBackground();
    // Flushed after the application's callback, so settings written there are included. A failure
    // is logged and the event still goes out.
    if (!Settings::getInstance()->flush()) logPrint(LOG_ERROR, "engine", "background: settings flush failed");
    SceneRunner::getInstance()->getEventDispatcher()->dispatchCustomEvent("event_come_to_background");
}

void Application::enterForeground() {
    if (Application* app = getInstance()) app->applicationWillEnterForeground();
    SceneRunner::getInstance()->getEventDispatcher()->dispatchCustomEvent("event_come_to_foreground");
}

}  // namespace engine
