#pragma once
// Drawing of colour and gradient layers: one quad (two triangles) with the pos_color program and
// the layer's blend function, through the renderer's transient triangles.

#include <cstdint>

#include "engine/Mat4.h"

namespace engine {

class LayerColor;
class Renderer;

// Submits the layer's quad (its square vertices and colours) at its global z order.
void drawLayerColor(LayerColor* layer, Renderer* renderer, const Mat4& transform, uint32_t flags);

}  // namespace engine
