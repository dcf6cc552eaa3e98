/*
 * Turns drawing into commands that the renderer runs later. init() stores the callback and points
 * the engine command's func at execute(), which calls the callback. CustomDrawInterface::draw()
 * refills its one member command and queues its address, so the node must stay alive until the
 * renderer has run it.
 */
#include "CustomRenderCommand.h"

#include <utility>

#include "engine/Renderer.h"

namespace vq {

CustomRenderCommand::~CustomRenderCommand() {
    func = nullptr;
}

void CustomRenderCommand::init(Callback callback, const engine::Mat4& transform, uint32_t flags) {
    _callback = std::move(callback);
    _transform = transform;
    _renderFlags = flags;
    // Also recorded on the engine command, for code that reads it from there.
    _modelView = transform;
    _flags = flags;
    // The lambda holds just this object's address and looks up the callback and transform when it
    // runs.
    func = [this]() { execute(); };
}

void CustomRenderCommand::execute() {
    if (_callback) _callback(_transform);
}

CallbackRenderCommand::~CallbackRenderCommand() {
    deinit();
}

void CallbackRenderCommand::init(Callback callback) {
    _callback = std::move(callback);
    func = [this]() { execute(); };
}

void CallbackRenderCommand::execute() {
    if (_callback) _callback(this);
}

void CallbackRenderCommand::deinit() {
    _callback = nullptr;
    func = nullptr;
}

void CustomDrawInterface::draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) {
    if (!renderer) return;
    // customDraw is called through this, so the node's override runs when the queue reaches the
    // command.
    _customCommand.init([this](const engine::Mat4& t) { customDraw(t); }, transform, flags);
    renderer->addCommand(&_customCommand);
}

}  // namespace vq
