#pragma once
// Delivery of host input and lifecycle to the engine: touches (frame pixels, origin top left) and
// engine key codes to the view, and the background/foreground pairs. While the application is in
// the background no input is delivered. Main thread only.

#include <cstdint>

#include "HostScript.h"

namespace engine {
class GLView;
}

namespace host {

class HostInput {
  public:
    // `view` is not owned; null drops all input.
    explicit HostInput(engine::GLView* view = nullptr) : _view(view) {}
    void setView(engine::GLView* view) { _view = view; }

    enum class Phase { BEGIN, MOVE, END, CANCEL };
    // One pointer; `hostId` is the host's pointer id (the view maps it to an engine touch id).
    void touch(Phase phase, intptr_t hostId, float framePixelX, float framePixelY);
    void keyPress(int engineCode);
    void keyRelease(int engineCode);

    // Input stops, then the application's hook, the settings flush and the background event.
    // A second call in the same state does nothing.
    void background();
    // The hook and the foreground event, then input again.
    void foreground();
    bool isInBackground() const { return _background; }

    // Input and lifecycle events delivered; the rest were dropped while in the background.
    int delivered() const { return _delivered; }
    int dropped() const { return _dropped; }

    // Delivers a before-step script event (touch, key, lifecycle); other kinds are ignored.
    void deliver(const ScriptEvent& event);

  private:
    bool accept(const char* what);

    engine::GLView* _view;
    bool _background = false;
    int _delivered = 0;
    int _dropped = 0;
};

}  // namespace host
