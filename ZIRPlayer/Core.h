#pragma once
// The engine-independent heart of an animation: one opened ".zir" file, its renderer and frame
// interpreter, the clock, the played range and its end action, the current frame sequence, palette
// and visibility set, and the frame callbacks. Main (GL) thread only.
//
// Indexes below are indexes into the current sequence (not file frame numbers). An index past the
// sequence's end is clamped to its last index.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZIRPlayer/AnimSet.h"
#include "ZIRPlayer/Callback.h"
#include "ZIRPlayer/Dao.h"
#include "ZIRPlayer/FrameRenderer.h"
#include "ZIRPlayer/Processor.h"

namespace ZIR {

class Core {
  public:
    static constexpr uint32_t ANIM_SEEK_START = 0;
    static constexpr uint32_t ANIM_SEEK_END = 0xFFFFFFFFu;
    static constexpr uint8_t END_ACTION_STOP = 0;
    static constexpr uint8_t END_ACTION_PAUSE = 1;
    static constexpr uint8_t END_ACTION_REPEAT = 2;
    static const std::string ANIMSET_ANONYMOUS;       // ""
    static const std::string VISIBILITY_SET_DEFAULT;  // ""

    // Opens `path` and draws frame 0 (paused). `scale` is the render scale (target pixels per
    // box pixel), lowered so that the target fits the factory's texture limit. `factory` (null: the
    // null renderer) is used during construction only. Throws Exception ERR_OPEN when the file
    // cannot be opened or is damaged, ERR_CREATE when no target can be made for it, ERR_FRAME when
    // frame 0 cannot be drawn; KDX::Exception for a damaged container.
    Core(const std::string& path, float scale, const RendererFactory* factory = nullptr);
    // The same from an opened reader (ERR_CREATE when null).
    Core(std::unique_ptr<Dao> dao, float scale, const RendererFactory* factory = nullptr);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Advances the clock by `seconds`; draws at most one frame, when the accumulated time reaches
    // the frame time (the rest is dropped), then runs the callbacks that fell due. True when a
    // frame was drawn. A frame that cannot be drawn throws Exception ERR_FRAME; the core is then
    // paused and the after-render function has run.
    bool update(float seconds);
    // Plays indexes a to b (ANIM_SEEK_END: to the end); draws a at once.
    void play(uint32_t a, uint32_t b);
    // Draws `index` and pauses.
    void stop(uint32_t index);
    // Draws `index` at once and zeroes the clock; playing or paused as before.
    void seek(uint32_t index);
    void pause() { m_playing = false; }
    void resume() { m_playing = true; }
    bool isPlaying() const { return m_playing; }
    // Sets the range without moving.
    void setAB(uint32_t a, uint32_t b) {
        m_A = a;
        m_B = b;
    }
    void resetTiming() { m_accumulated = 0; }
    void setFps(float fps) { m_frameTime = float(1.0 / double(fps)); }
    float getFps() const { return float(1.0 / double(m_frameTime)); }

    // Index of the last frame drawn.
    int32_t getCurrentFrame() const { return m_animSet->getPosition() - 1; }
    // Last index of the current sequence.
    uint32_t getFramesCount() const { return m_animSet->getFramesCount() - 1; }
    // The file frame that will be drawn next (the last drawn one + 1).
    uint32_t getRealLastRenderedFrame() const { return m_nextFileFrame; }
    const std::array<uint16_t, 6>& getFileHeader() const { return m_dao->getFileHeader(); }
    // The render scale in use.
    float getMultisamplesCount() const { return m_scale; }
    FrameRenderer* getRenderer() const { return m_renderer.get(); }
    // Target size in pixels.
    float getTargetWidth() const { return m_targetWidth; }
    float getTargetHeight() const { return m_targetHeight; }
    Dao* getDaoHandler() const { return m_dao.get(); }
    uint8_t getEndAction() const { return m_endAction; }
    // STOP: at the end show index a of the range as it is now and pause; PAUSE (default): pause on
    // the index after the range; REPEAT: start the range again. Other values change nothing else.
    void setEndAction(uint8_t action);

    // Null or an empty sequence: the whole file. A caller's sequence must outlive its use. Draws
    // index 0.
    void setAnimSet(AnimSet* sequence);
    // The file's sequence of that name (unknown: the whole file); the name is kept as given.
    void setAnimSet(const std::string& name);
    AnimSet* getAnimSet() const { return m_animSet; }
    const std::string& getAnimSetName() const { return m_animSetName; }

    // Null: the main palette. A caller's colours must outlive their use. While paused the current
    // frame is redrawn in the new colours.
    void setColorPalette(const ColorData* colours);
    // "" or an unknown name: the main palette.
    void setColorPalette(const std::string& name);
    const ColorData* getColorPalette() const { return m_palette; }
    const ColorData* getColorPaletteByName(const std::string& name) const { return m_dao->getColorDataByName(name); }
    // std::out_of_range outside the current palette.
    const RGBA& getColorByIndex(size_t index) const { return m_palette->at(index); }
    size_t getColorsCount() const { return m_palette->size(); }

    // Null: the default set (everything visible). Draws index 0.
    void setVisibilitySet(VisibilitySet* set);
    // Unknown: the default set.
    void setVisibilitySet(const std::string& name);
    VisibilitySet* getVisibilitySet() const { return m_visibilitySet; }

    // Registers (counting a reference); a callback already registered is not added again.
    void addCallback(Callback* callback);
    // Unregisters and releases it once, when registered.
    void removeCallback(Callback* callback);
    void removeCallbacks();
    const std::vector<Callback*>& getCallbacks() const { return m_callbacks; }

    // Run immediately before and after each frame is interpreted.
    void setRenderCallbacks(std::function<void()> before, std::function<void()> after);

    // Frees the renderer's GL objects; nothing is drawn until initializeGLResources, which rebuilds
    // them and redraws the current frame.
    void clearGLResources();
    void initializeGLResources();

  private:
    void construct(float scale, const RendererFactory* factory);
    void internalSeek(uint32_t index);
    // Draws the next file frame; `mayKeep`: not when the renderer's target already shows it
    // exactly (the same file frame, palette and visibility).
    void executeFrame(bool mayKeep = false);
    bool showsNextFrame() const;
    void setProjectionByFrame(uint32_t frame);

    float m_accumulated = 0;
    float m_frameTime = 0;
    bool m_playing = false;
    bool m_stopAtEnd = true;
    std::function<void()> m_endFunction;
    uint8_t m_endAction = END_ACTION_PAUSE;
    std::unique_ptr<Dao> m_dao;
    std::unique_ptr<FrameRenderer> m_renderer;
    std::unique_ptr<Processor> m_processor;
    std::vector<Callback*> m_callbacks;
    std::function<void()> m_beforeRender;
    std::function<void()> m_afterRender;
    AnimSet* m_animSet = nullptr;
    AnimSet m_wholeFile;
    std::string m_animSetName;
    VisibilitySet* m_visibilitySet = nullptr;
    VisibilitySet m_defaultVisibility;
    const ColorData* m_palette = nullptr;
    uint32_t m_nextFileFrame = 0;
    uint32_t m_A = 0;
    uint32_t m_B = ANIM_SEEK_END;
    float m_scale = 1;
    float m_targetWidth = 0;
    float m_targetHeight = 0;
    bool m_glReleased = false;
    // What the target shows: file frame (-1: unknown), palette and its colours, visibility set
    // and its change count.
    struct Shown {
        int64_t frame = -1;
        const ColorData* palette = nullptr;
        ColorData colours;
        const VisibilitySet* visibility = nullptr;
        uint32_t visibilityChanges = 0;
    };
    Shown m_shown;
};

}  // namespace ZIR
