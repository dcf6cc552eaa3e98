#pragma once
// The scrolling background of a run level: picture layers from "runner-levels/layers.plist", each
// moving by its own fraction of the camera's step, each made of tiles that wrap around to the
// right once they leave the screen on the left. The tiles draw their texture unchanged, so they
// ignore colour and opacity.
//
// The file is a dictionary keyed by the level number as text; a level's entry maps layer names to
// {"posZ" (z-order), "moveRatioX", "images" (tile names, left to right), "posY", and optionally
// "alternativeImages" (number of picture sets, one chosen at random per layer) and "scale"}. Tile
// pictures are "runner/level<N>/<name><suffix>.png".

#include <map>
#include <string>

#include "engine/Layer.h"

namespace engine {
class Node;
class ShaderProgram;
}  // namespace engine

class RunParalax : public engine::Layer {
public:
    // The layers file, shared by every level.
    static const char* const kLayersFile;
    // Key of the tiles' program in the engine's program cache (which rebuilds it when the GL
    // context is recreated).
    static const char* const kProgramKey;
    // Seconds between two wrap-around passes.
    static constexpr float kRepeatInterval = 0.25f;
    // How far left of the screen a tile's right edge must be before it wraps.
    static constexpr float kWrapMargin = 50.0f;

    // Autoreleased; null when the layer cannot be initialised. The layers are built on entering.
    static RunParalax* create(int level);
    explicit RunParalax(int level) : _level(level) {}
    ~RunParalax() override;

    // Builds the layers (once) and schedules `repeatLayers` every 0.25 s ("paralaxRepeat").
    void onEnter() override;
    // Unschedules "paralaxRepeat".
    void onExit() override;

    // The run scene's camera step: every layer's x decreases by step x its move ratio. (Not a
    // position: the background itself stays where it is.)
    void setPositionX(float step);
    // Every tile wholly left of the screen (its right edge, in background space, below -50) moves
    // right by its width x scale x the number of tiles in its layer.
    void repeatLayers(float dt);

    int getLevel() const { return _level; }
    // Each layer node with its move ratio. The nodes are kept alive here: the run scene empties the
    // background when it leaves, while the wrap-around still runs; a layer no longer in the
    // background is left alone.
    const std::map<engine::Node*, float>& getLayerRatios() const { return _layerRatios; }
    // The tiles' program (built on first use; null without GL or when it fails to link).
    static engine::ShaderProgram* tileProgram();

private:
    void buildLayers();

    int _level;
    bool _built = false;
    std::map<engine::Node*, float> _layerRatios;
};
