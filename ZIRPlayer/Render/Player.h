#pragma once
// ZIR::Player: the scene-graph node that shows a ".zir" animation. A sprite whose texture is the
// offscreen target of its own ZIR::Core; each engine frame the node advances the core, which draws
// the due frame into the target at once (outside the engine's render queue), keeping the engine's
// GL state intact around it. The quad sits on the drawn frame's bounding box. GL objects are
// released when the application goes to the background and rebuilt on the next playback call or
// on return, whichever comes first. Main (GL) thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppLifeListener.h"
#include "ZIRPlayer/Core.h"
#include "engine/ShaderProgram.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace ZIR {

// An engine texture wrapping the core's target (the GL name is not owned).
class GLACCTexture : public engine::Texture2D {
  public:
    static GLACCTexture* create(GLuint name, int pixelsWide, int pixelsHigh);
    // A new independent texture (autoreleased, it owns its GL name) holding a filtered snapshot of
    // the wrapped image at width x height pixels (-1: the wrapped size). Null when the copy program
    // cannot be made or the framebuffer is incomplete.
    GLACCTexture* copy(int width, int height);
    // Releases the shared copy program.
    static void clearCopyProgram();

    // What the wrapped target holds, for the engine's planning of the frame (see
    // Texture2D::getTexelCoverage): `cells` (cellsWide x cellsHigh, rows from GL row 0) are 1 where
    // any of the cellSize x cellSize target pixels may be visible, over a target of targetW x
    // targetH pixels; everything else is transparent black. The map is widened by the display's
    // reach (`widenReach`) and marks nothing opaque. Null cells: unknown (no map, everything may
    // show).
    void setDrawnCells(const std::vector<uint8_t>* cells, int cellsWide, int cellsHigh, int cellSize, int targetW,
                       int targetH);
    // Wraps GL texture `name` instead (as setTextureName), without a map until the next cells.
    void rename(GLuint name);
    // The owning node's display samples the texture up to `u` and `v` (texture coordinates) away
    // from each fragment's own coordinate (replacing what it said before); `widenReach` says the
    // same for any other display of the texture, for good. The map covers the largest reach.
    void setOwnReach(float u, float v);
    void widenReach(float u, float v);
    // Largest canvas (pixels wide x high) given a map; larger ones draw wherever they may.
    static constexpr int MAX_MAPPED_TEXELS = 1024 * 1024;

  private:
    void rebuildCoverage();
    void updateReach();

    static engine::ShaderProgram* m_copyProgram;
    std::vector<uint8_t> m_cells;
    int m_cellsWide = 0, m_cellsHigh = 0, m_cellSize = 1, m_targetW = 0, m_targetH = 0;
    bool m_cellsKnown = false;
    float m_ownU = 0, m_ownV = 0, m_otherU = 0, m_otherV = 0, m_reachU = 0, m_reachV = 0;
    // The map's blocks: visible ones, and every one not opaque.
    std::vector<uint8_t> m_blocks, m_notOpaque;
};

class Player : public engine::Sprite, public vq::AppLifeListener {
  public:
    // The display program's file.
    static const char* const DISPLAY_PROGRAM;

    // A new autoreleased node for the packaged or plain file `path` at `quality` (render scale 2 x
    // quality); null, with a log line, when the file cannot be read or no target can be made.
    static Player* create(const std::string& path, float quality = 1.0f);
    bool init(const std::string& path, float quality);
    ~Player() override;

    // Playback (each wakes the node first and moves the quad afterwards).
    void play(uint32_t a, uint32_t b);
    void stop(uint32_t index);
    void seek(uint32_t index);
    void setAnimSet(const std::string& name);
    void setAnimSet(AnimSet* sequence);
    void setColorPalette(const std::string& name);
    void setColorPalette(const ColorData* colours);
    void setPseudomaskVisible(const std::string& layer, bool visible);
    void disableAllPseudomasks();
    void setVisibilitySet(const std::string& name);

    // Plain forwards to the core.
    void setAB(uint32_t a, uint32_t b) { m_core->setAB(a, b); }
    void resumeAnimation() { m_core->resume(); }
    bool isPlaying() const { return m_core->isPlaying(); }
    float getFps() const { return m_core->getFps(); }
    void setFps(float fps) { m_core->setFps(fps); }
    void setEndAction(uint8_t action) { m_core->setEndAction(action); }
    AnimSet* getAnimSet() const { return m_core->getAnimSet(); }
    const std::string& getAnimSetName() const { return m_core->getAnimSetName(); }
    const ColorData* getColorPaletteByName(const std::string& name) const { return m_core->getColorPaletteByName(name); }
    size_t getColorsCount() const { return m_core->getColorsCount(); }
    void addCallback(Callback* c) { m_core->addCallback(c); }
    void removeCallback(Callback* c) { m_core->removeCallback(c); }
    void removeCallbacks();
    int32_t getCurrentFrame() const { return m_core->getCurrentFrame(); }
    uint32_t getFramesCount() const { return m_core->getFramesCount(); }
    void setRepeat(bool repeat) { m_core->setEndAction(repeat ? Core::END_ACTION_REPEAT : Core::END_ACTION_PAUSE); }
    bool getRepeat() const { return m_core->getEndAction() == Core::END_ACTION_REPEAT; }
    // Called with the node whenever the played range ends.
    void setCallback(std::function<void(Player*)> f) { m_endFunction = std::move(f); }

    Core* getCore() const { return m_core.get(); }
    GLACCTexture* getMainTexture() const { return m_mainTexture; }
    static engine::ShaderProgram* getProgram() { return m_program; }
    bool isAwake() const { return m_awake; }
    void wakeUpFromSleep();
    void updateBoundingBox();
    // Where the quad of a frame goes in node space: the file's box at `offset` (from the canvas's
    // top left, y downward) of `size` on a canvas of `canvasW` x `canvasH`, mirrored within the
    // canvas for each flip. Returns (left, bottom, width, height).
    static engine::Rect boxQuad(const vec2& offset, const vec2& size, float canvasW, float canvasH, bool flippedX,
                                bool flippedY);
    // Canvas size of the file (metadata words 2 and 3), points.
    float getCanvasWidth() const { return m_canvasW; }
    float getCanvasHeight() const { return m_canvasH; }
    void setupShader();
    void initializeGLResources();
    static void clearGLResources();
    void saveRenderState();
    void returnRenderState();
    // Gives the wrapping texture what the target now holds (after each drawn frame).
    void updateTexelCoverage();

    // Engine overrides.
    void setScale(float s) override;
    void setScaleX(float s) override;
    void setScaleY(float s) override;
    void onEnter() override;
    void onExit() override;
    // Pauses only the animation; the node keeps its update, actions and listeners.
    void pause() override;
    // Advances the animation. A frame that fails is logged; the renderer has been ended and the
    // engine's GL state restored; the animation then stays stopped.
    void update(float dt) override;
    void setTextureRect(const engine::Rect& rect) override;
    void setFlippedX(bool flipped) override;
    void setFlippedY(bool flipped) override;

    void enteredBackground() override;
    void enteringForeground() override;
    void clearGLResource() override;
    void reinitGLResource() override;

  protected:
    Player() = default;
    void updatePositions() override;
    // Runs `step` on the core; a failure is logged under `operation` and stops the animation.
    void guarded(const char* operation, const std::function<void()>& step);

  private:
    void releaseGL();
    GLuint targetName() const;

    std::unique_ptr<Core> m_core;
    std::function<void(Player*)> m_endFunction;
    Callback* m_endCallback = nullptr;
    Callback* m_everyFrameCallback = nullptr;
    GLACCTexture* m_mainTexture = nullptr;
    bool m_awake = false;
    bool m_destroying = false;
    bool m_inFrame = false;
    float m_canvasW = 0, m_canvasH = 0;
    std::string m_path;
    static engine::ShaderProgram* m_program;
};

}  // namespace ZIR
