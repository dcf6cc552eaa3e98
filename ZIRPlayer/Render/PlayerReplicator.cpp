/*
 * Shows another animation node's target on a sprite of its own, live or as a snapshot of one
 * frame. setFrame picks the mode: freezing seeks the source, copies its target and seeks back,
 * while -1 drops the copy and returns to the live texture. In both modes the quad is placed by
 * Player::boxQuad from the file's box of the shown frame. The presence of m_copy tells the modes
 * apart; m_frame without a copy means a snapshot is still owed, and update makes it after a
 * re-entry or a return from the background.
 */
#include "ZIRPlayer/Render/PlayerReplicator.h"

#include <cmath>

#include "ZIRPlayer/Dao.h"
#include "engine/ProgramState.h"

namespace ZIR {

namespace {

// The target holds colours already multiplied by alpha, so the source factor is GL_ONE. It is set
// again after each setTexture here, whatever blend that call leaves.
const engine::BlendFunc PREMULTIPLIED{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};

}  // namespace

// A failed init deletes the node directly, since it has not been handed to the autorelease pool
// yet.
PlayerReplicator* PlayerReplicator::create(Player* source) {
    auto* r = new PlayerReplicator();
    if (!r->init(source)) {
        delete r;
        return nullptr;
    }
    r->autorelease();
    return r;
}

bool PlayerReplicator::init(Player* source) {
    if (!source || !source->getCore() || !source->getMainTexture()) {
        Log(2, "cannot replicate an animation: %s", source ? "the node has no picture" : "no node given");
        return false;
    }
    if (!initWithTexture(source->getMainTexture())) {
        Log(2, "cannot replicate an animation: its picture cannot be shown");
        return false;
    }
    m_source = source;
    // Balanced by the release in the destructor; between the two, m_source can be used without a
    // check.
    m_source->retain();
    m_anchor = getAnchorPoint();
    setOpacityModifyRGB(true);
    setBlendFunc(PREMULTIPLIED);
    setupShader();
    updateBoundingBox();
    return true;
}

PlayerReplicator::~PlayerReplicator() {
    if (m_copy) m_copy->release();
    m_copy = nullptr;
    if (m_source) m_source->release();
    m_source = nullptr;
}

bool PlayerReplicator::setFrame(int32_t f) {
    if (!m_source) return false;
    if (f == -1) {
        releaseCopy();
        m_frame = -1;
        setupShader();
        updateBoundingBox();
        return true;
    }
    // The index counts within the current sequence when there is one, otherwise within the whole
    // file.
    const AnimSet* sequence = m_source->getAnimSet();
    const uint32_t count = sequence ? sequence->getFramesCount() : m_source->getFramesCount();
    if (f < 0 || uint32_t(f) >= count) {
        Log(2, "cannot show frame %d of an animation: its sequence has %u frames", int(f), unsigned(count));
        return false;
    }
    return freeze(f);
}

bool PlayerReplicator::freeze(int32_t f) {
    Player* s = m_source;
    // The source must have its target before it can be seeked and copied.
    s->wakeUpFromSleep();
    const int32_t before = s->getCurrentFrame();
    s->seek(uint32_t(f));
    // The core reports one past the frame it drew: 8 means file frame 7 is in the target, and 0
    // means none, which is taken as frame 0.
    const uint32_t next = s->getCore()->getRealLastRenderedFrame();
    const uint32_t drawn = next > 0 ? next - 1 : 0;
    GLACCTexture* copy = s->getMainTexture()->copy(int(s->getCanvasWidth()), int(s->getCanvasHeight()));
    // Done before the copy is checked, so the source gets its index back on failure too. A
    // negative index goes back as 0.
    s->seek(uint32_t(before > 0 ? before : 0));
    if (!copy) {
        Log(2, "cannot show frame %d of an animation: its picture cannot be copied", int(f));
        return false;
    }
    // The copy arrives autoreleased, so it is retained before the old one is let go.
    copy->retain();
    releaseCopy();
    m_copy = copy;
    m_frozenFileFrame = drawn;
    m_frame = f;
    setTexture(m_copy);
    setBlendFunc(PREMULTIPLIED);
    setupShader();
    updateBoundingBox();
    return true;
}

void PlayerReplicator::releaseCopy() {
    if (!m_copy) return;
    // Back on the live picture first so that the sprite lets go of the copy too.
    setTexture(m_source->getMainTexture());
    setBlendFunc(PREMULTIPLIED);
    m_copy->release();
    m_copy = nullptr;
}

void PlayerReplicator::setupShader() {
    engine::ShaderProgram* program = Player::getProgram();
    if (!program) return;
    engine::ProgramState* state = getProgramState();
    if (!state || state->getProgram() != program) {
        setProgramState(engine::ProgramState::create(program));
        state = getProgramState();
    }
    float bx = 0, by = 0;
    if (!m_copy) {
        const float w = m_source->getCanvasWidth() * getScaleX(), h = m_source->getCanvasHeight() * getScaleY();
        bx = w != 0 ? std::fabs(0.5f / w) : 0.0f;
        by = h != 0 ? std::fabs(0.5f / h) : 0.0f;
    }
    state->setUniformVec2("u_blurSize", engine::Vec2(bx, by));
    // The live picture's map must reach as far as this display's taps.
    if (!m_copy && m_source->getMainTexture()) m_source->getMainTexture()->widenReach(0.5f * bx, 0.5f * by);
}

void PlayerReplicator::updateBoundingBox() {
    if (!m_source || !m_source->getCore()) return;
    const Core* core = m_source->getCore();
    const Dao* dao = core->getDaoHandler();
    uint32_t f = m_frozenFileFrame;
    if (!m_copy) {
        const uint32_t next = core->getRealLastRenderedFrame();
        f = next > 0 ? next - 1 : 0;
    }
    vec2 offset;
    if (f < dao->getFramesCount()) offset = dao->getBoundingOffset(f);
    const engine::Rect r = Player::boxQuad(offset, dao->getBoundingSize(), m_source->getCanvasWidth(),
                                           m_source->getCanvasHeight(), _flippedX, _flippedY);
    const float left = r.origin.x, bottom = r.origin.y, w = r.size.width, h = r.size.height;
    _quad.bl.vertices = engine::Vec3(left, bottom, 0);
    _quad.br.vertices = engine::Vec3(left + w, bottom, 0);
    _quad.tl.vertices = engine::Vec3(left, bottom + h, 0);
    _quad.tr.vertices = engine::Vec3(left + w, bottom + h, 0);
    setQuadDirty();
}

// Without a source there is no box to follow, so the base class places the quad until init has set
// one.
void PlayerReplicator::updatePositions() {
    if (!m_source) {
        Sprite::updatePositions();
        return;
    }
    updateBoundingBox();
}

void PlayerReplicator::setScale(float s) {
    Sprite::setScale(s);
    // The blur depends on the scale. setupShader reads m_source, hence the check.
    if (m_source) setupShader();
}

void PlayerReplicator::setScaleX(float s) {
    Sprite::setScaleX(s);
    if (m_source) setupShader();
}

void PlayerReplicator::setScaleY(float s) {
    Sprite::setScaleY(s);
    if (m_source) setupShader();
}

void PlayerReplicator::setTextureRect(const engine::Rect& rect) {
    Sprite::setTextureRect(rect);
    updateBoundingBox();
}

void PlayerReplicator::setFlippedX(bool flipped) {
    Sprite::setFlippedX(flipped);
    // Setting the same rectangle again runs the base layout with the new flip and ends in
    // updateBoundingBox, which mirrors the box.
    setTextureRect(getTextureRect());
}

void PlayerReplicator::setFlippedY(bool flipped) {
    Sprite::setFlippedY(flipped);
    setTextureRect(getTextureRect());
}

void PlayerReplicator::onEnter() {
    Sprite::onEnter();
    scheduleUpdate();
}

void PlayerReplicator::onExit() {
    unscheduleUpdate();
    // m_frame is kept, so update freezes the same index again once the node is back.
    releaseCopy();
    Sprite::onExit();
}

// The source is woken first because the new program state is built on the program it shares; the
// blur is set last, as the new state does not carry it.
void PlayerReplicator::rebuild() {
    m_needsRebuild = false;
    m_source->wakeUpFromSleep();
    // The shared program was made again: a new state on it.
    if (engine::ShaderProgram* program = Player::getProgram()) setProgramState(engine::ProgramState::create(program));
    setAnchorPoint(m_anchor);
    setupShader();
}

void PlayerReplicator::update(float dt) {
    Sprite::update(dt);
    if (!m_source) return;
    if (m_needsRebuild) rebuild();
    if (m_frame >= 0 && !m_copy && !freeze(m_frame)) {
        // Shown live rather than failing again every frame.
        m_frame = -1;
        setupShader();
    }
    updateBoundingBox();
}

void PlayerReplicator::draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) {
    if (!m_copy) updateBoundingBox();
    Sprite::draw(renderer, transform, flags);
}

void PlayerReplicator::enteredBackground() {
    // Saved here so that rebuild puts back the anchor in force at this moment, not the one from
    // init.
    m_anchor = getAnchorPoint();
    releaseCopy();
    m_needsRebuild = true;
}

}  // namespace ZIR
