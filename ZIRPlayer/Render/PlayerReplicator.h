#pragma once
// ZIR::PlayerReplicator: a second sprite showing another animation node's picture, either live
// (the source's own target, following it frame by frame) or frozen on one frame (a snapshot copy
// that stays while the source plays on). Its quad follows the source's box of the shown frame.
// Main (GL) thread only.

#include <cstdint>

#include "AppLifeListener.h"
#include "ZIRPlayer/Render/Player.h"
#include "engine/Sprite.h"

namespace ZIR {

class PlayerReplicator : public engine::Sprite, public vq::AppLifeListener {
  public:
    // A new autoreleased replicator of `source` (retained for the replicator's life), live; null,
    // with a log line, for a null source or one without a picture.
    static PlayerReplicator* create(Player* source);
    ~PlayerReplicator() override;

    // f >= 0: show a frozen copy of index f of the source's current sequence (the source is
    // seeked to f, copied and seeked back to the index it showed). -1: show the live picture.
    // False, with a log line, for an index outside the sequence or a failed copy; the replicator
    // then keeps what it showed.
    bool setFrame(int32_t f);
    // The frozen index, or -1 while live.
    int32_t getFrame() const { return m_frame; }
    Player* getSource() const { return m_source; }
    // The frozen copy (null while live or released).
    GLACCTexture* getFrozenTexture() const { return m_copy; }

    // Moves the quad onto the source's box of the shown frame (the last drawn one while live).
    void updateBoundingBox();

    void setScale(float s) override;
    void setScaleX(float s) override;
    void setScaleY(float s) override;
    void setTextureRect(const engine::Rect& rect) override;
    void setFlippedX(bool flipped) override;
    void setFlippedY(bool flipped) override;
    void onEnter() override;
    // Stops following the source and releases the frozen copy (rebuilt on the next update after
    // re-entering).
    void onExit() override;
    void update(float dt) override;
    // Live, the quad is placed again just before drawing, so it matches the picture even when the
    // source advanced after this node's update.
    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;

    // Releases the frozen copy and the program state's GL ties; the next update rebuilds them.
    void enteredBackground() override;

  protected:
    PlayerReplicator() = default;
    bool init(Player* source);
    void updatePositions() override;

  private:
    // The shared display program's state on the node, "u_blurSize" as the source node sets it
    // while live, zero (the copy is already filtered) while frozen.
    void setupShader();
    // Makes the copy of m_frame; false when it cannot be made.
    bool freeze(int32_t f);
    void releaseCopy();
    void rebuild();

    Player* m_source = nullptr;
    GLACCTexture* m_copy = nullptr;
    int32_t m_frame = -1;
    // File frame of the frozen copy.
    uint32_t m_frozenFileFrame = 0;
    bool m_needsRebuild = false;
    engine::Vec2 m_anchor;
};

}  // namespace ZIR
