#pragma once
// The application base the game derives from, and the lifecycle the host runs.
//
// Host order: the creation hook (`vq_app_create`, defined by the game); `initGLContextAttrs`; the
// view is made and installed; `applicationDidFinishLaunching`; then background/foreground pairs.

#include <functional>
#include <string>

namespace engine {

class Application {
  public:
    // The application constructed last (one at a time), or null.
    static Application* getInstance();

    // Becomes the instance.
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Asked before the GL context is made; the default keeps the current attributes.
    virtual void initGLContextAttrs();
    // False stops the host.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // The host's language code, e.g. "en" or "es_MX" (default "en").
    std::string getCurrentLanguageCode() const;
    static void setCurrentLanguageCode(const std::string& code);

    // Opens `url` through the host (the installed opener); false when none is installed or the
    // url is empty.
    bool openURL(const std::string& url);
    using UrlOpener = std::function<bool(const std::string&)>;
    static void setUrlOpener(UrlOpener opener);

    // Lifecycle as the host runs it. Background: the application's hook, the settings flush,
    // then "event_come_to_background". Foreground: the hook, then "event_come_to_foreground".
    // The caller stops and restarts input around them. Work without an application too.
    static void enterBackground();
    static void enterForeground();
};

}  // namespace engine

// Defined by the game: constructs its Application. The host calls it once at start.
extern "C" void vq_app_create();
