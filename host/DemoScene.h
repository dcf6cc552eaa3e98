#pragma once
// The engine demo the host runs when no game is linked: a colour layer, sprites, a label, a
// clipping node and running actions on the 1366 x 768 design, with touch and key reactions so a
// scripted run shows its input.
//
// Fixed parts (design points, origin bottom left), for checks on screenshots:
//   - background: kBackground, full design; the Enter key toggles it to kBackgroundAlt;
//   - colour layer: kPanelColor, rectangle kPanelRect;
//   - sprite: kTileColor, kTileSize square centred on kTileCentre;
//   - clipping node: rectangle kClipRect; inside it a kClipFillColor layer much larger than the
//     rectangle, so the colour shows exactly inside kClipRect;
//   - touch marker: a kMarkerColor square of kMarkerSize, hidden until a touch goes down, then
//     centred on the touch while it moves;
//   - label: the title in white at the top; a sprite spinning at the centre; a sprite sliding
//     along the bottom.
// The back key ends the run.

#include "engine/Application.h"
#include "engine/Color.h"
#include "engine/Geometry.h"
#include "engine/Scene.h"

namespace host {
namespace demo {

const engine::Color3B kBackground(24, 28, 60);
const engine::Color3B kBackgroundAlt(70, 24, 40);
const engine::Color3B kPanelColor(200, 60, 50);
const engine::Rect kPanelRect(60, 80, 300, 200);
const engine::Color3B kTileColor(40, 190, 90);
const engine::Vec2 kTileCentre(560, 180);
constexpr float kTileSize = 96;
const engine::Rect kClipRect(980, 120, 220, 160);
const engine::Color3B kClipFillColor(240, 200, 40);
const engine::Color3B kMarkerColor(255, 255, 255);
constexpr float kMarkerSize = 40;

// Name of the marker node and the background layer in the scene.
constexpr const char* kMarkerName = "touch-marker";
constexpr const char* kBackgroundName = "background";

// The demo scene (autoreleased).
engine::Scene* createScene();

// The application of the demo: asks 8/8/8/8 depth 24 stencil 8, sets the 1366 x 768 NO_BORDER
// design and runs the demo scene; background stops the frame loop, foreground restarts it.
class DemoApplication : public engine::Application {
  public:
    void initGLContextAttrs() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};

}  // namespace demo
}  // namespace host
