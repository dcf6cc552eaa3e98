#pragma once
// Custom render commands: a node that issues its own GL calls queues a command that calls it back
// at its place in the render queue, instead of drawing during the scene-graph walk. A command lives
// in its node and is re-initialised at every draw. Main (GL) thread only.

#include <cstdint>
#include <functional>

#include "engine/Mat4.h"
#include "engine/RenderCommand.h"

namespace engine {
class Renderer;
}

namespace vq {

// Calls a function with the transform captured at `init`.
class CustomRenderCommand : public engine::CustomCommand {
  public:
    using Callback = std::function<void(const engine::Mat4&)>;

    CustomRenderCommand() = default;
    // The engine command's function refers to this object, so the command is not copyable.
    CustomRenderCommand(const CustomRenderCommand&) = delete;
    CustomRenderCommand& operator=(const CustomRenderCommand&) = delete;
    ~CustomRenderCommand() override;

    // Replaces the callback, copies transform and flags, and points the engine command at
    // `execute`. The global order stays as it is (0 unless the caller set it).
    void init(Callback callback, const engine::Mat4& transform, uint32_t flags);
    // Calls the callback with the stored transform; nothing when it is empty.
    void execute();

    const engine::Mat4& getTransform() const { return _transform; }
    uint32_t getRenderFlags() const { return _renderFlags; }

  private:
    Callback _callback;
    engine::Mat4 _transform;
    uint32_t _renderFlags = 0;
};

// Calls a function with the command itself at its place in the queue.
class CallbackRenderCommand : public engine::CustomCommand {
  public:
    using Callback = std::function<void(CallbackRenderCommand*)>;

    CallbackRenderCommand() = default;
    CallbackRenderCommand(const CallbackRenderCommand&) = delete;
    CallbackRenderCommand& operator=(const CallbackRenderCommand&) = delete;
    // Runs `deinit` first.
    ~CallbackRenderCommand() override;

    // Replaces the callback and points the engine command at `execute`.
    void init(Callback callback);
    // Calls the callback with this command; nothing when it is empty.
    void execute();
    // Empties the callback and the engine command's function.
    void deinit();

  private:
    Callback _callback;
};

// Mix-in, placed first among a node's bases, that turns the node's draw into a queued
// `customDraw`. The node forwards its engine `draw` to `CustomDrawInterface::draw`.
class CustomDrawInterface {
  public:
    CustomDrawInterface() = default;
    CustomDrawInterface(const CustomDrawInterface&) = delete;
    CustomDrawInterface& operator=(const CustomDrawInterface&) = delete;
    virtual ~CustomDrawInterface() = default;

    // Initialises the command with a callback that calls the (overridden) `customDraw` with the
    // transform, and adds it to the renderer's current queue. Null renderer: nothing.
    virtual void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags);
    // The node's own GL drawing, run when the renderer reaches the command. Empty by default.
    virtual void customDraw(const engine::Mat4& transform) {}

    CustomRenderCommand& getCustomCommand() { return _customCommand; }

  protected:
    CustomRenderCommand _customCommand;
};

}  // namespace vq

// The same pair outside the library namespace (the updater's progress bar uses these names).
using CustomRenderCommand = vq::CustomRenderCommand;
using CustomDrawInterface = vq::CustomDrawInterface;
