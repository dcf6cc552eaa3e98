/*
 * Turns elapsed time and direct calls into drawn frames, by way of one shared step. Each move goes
 * through internalSeek, which turns a sequence index into a file frame, and executeFrame, which
 * draws that frame and advances both the file frame and the sequence position by one. update calls
 * this step when enough time has built up, while seek, play, stop and the setters that redraw call
 * it at once. m_shown records what the renderer's target holds, so that update can skip drawing an
 * identical frame. Construction ends by drawing frame 0, so the members that drawing uses must be
 * set before that.
 */
#include "ZIRPlayer/Core.h"

#include <algorithm>
#include <cmath>

#include "ZIRPlayer/Exception.h"

namespace ZIR {

const std::string Core::ANIMSET_ANONYMOUS;
const std::string Core::VISIBILITY_SET_DEFAULT;

Core::Core(const std::string& path, float scale, const RendererFactory* factory)
    : m_defaultVisibility(VISIBILITY_SET_DEFAULT) {
    m_dao = std::make_unique<Dao>(path);
    m_dao->open();
    construct(scale, factory);
}

Core::Core(std::unique_ptr<Dao> dao, float scale, const RendererFactory* factory)
    : m_dao(std::move(dao)), m_defaultVisibility(VISIBILITY_SET_DEFAULT) {
    if (!m_dao || !m_dao->getFrames()) throw Exception(Exception::ERR_CREATE, "no opened reader");
    construct(scale, factory);
}

Core::~Core() { removeCallbacks(); }

void Core::construct(float scale, const RendererFactory* factory) {
    if (!factory) factory = &NullRendererFactory::instance();
    // The target is the box at the render scale, so the box decides whether it fits the limit.
    const float limit = float(factory->getMaxTextureSize());
    const vec2 box = m_dao->getBoundingSize();
    // Either side over the limit lowers the scale for both, which keeps the aspect ratio. A 4000 x
    // 1000 box at scale 2 with a limit of 4096 gives sx 1.024 and sy 4.096, so the scale becomes
    // 1.024 and the target 4096 x 1024.
    if (box.x * scale > limit || box.y * scale > limit) {
        float sx = box.x > 0 ? limit / box.x : scale;
        float sy = box.y > 0 ? limit / box.y : scale;
        scale = std::min(sx, sy);
    }
    m_scale = scale;
    m_targetWidth = box.x * scale;
    m_targetHeight = box.y * scale;
    // Written as a negated test so that a NaN size is refused as well as one below a pixel.
    if (!(m_targetWidth >= 1.0f && m_targetHeight >= 1.0f)) {
        throw Exception(Exception::ERR_CREATE, "render target would be " + std::to_string(m_targetWidth) + " x " +
                                                   std::to_string(m_targetHeight) + " pixels");
    }
    m_renderer = factory->createRenderer(*m_dao, m_targetWidth, m_targetHeight);
    if (!m_renderer) throw Exception(Exception::ERR_CREATE, "no renderer");
    setProjectionByFrame(0);
    m_processor = std::make_unique<Processor>(this, m_dao.get(), m_renderer.get());
    m_wholeFile.addPart(AnimRange{0, m_dao->getFramesCount() - 1u});
    m_animSet = &m_wholeFile;
    m_visibilitySet = &m_defaultVisibility;
    m_frameTime = float(1.0 / double(m_dao->getFileHeader()[4]));
    setEndAction(END_ACTION_PAUSE);
    m_palette = &m_dao->getMainPalette();
    stop(0);
}

void Core::setProjectionByFrame(uint32_t frame) {
    const vec2 size = m_dao->getBoundingSize();
    const vec2 offset = m_dao->getBoundingOffset(frame);
    // The projection uses 20 units per box unit: an offset of 3 and a width of 100 give left 60
    // and right 2060.
    double left = 20.0 * offset.x, bottom = 20.0 * offset.y;
    m_renderer->setProjectionMatrix(ortho(float(left), float(left + 20.0 * size.x), float(bottom),
                                          float(bottom + 20.0 * size.y), 0.0f, -16581375.0f));
}

void Core::setEndAction(uint8_t action) {
    m_endAction = action;
    switch (action) {
        case END_ACTION_STOP: {
            m_stopAtEnd = true;
            // Index a is copied into the function, so a later play or setAB does not change where
            // STOP lands until setEndAction is called again.
            uint32_t a = m_A;
            m_endFunction = [this, a] { stop(a); };
            break;
        }
        case END_ACTION_PAUSE:
            m_stopAtEnd = true;
            m_endFunction = [this] { pause(); };
            break;
        case END_ACTION_REPEAT:
            m_stopAtEnd = false;
            m_endFunction = nullptr;
            break;
        default: break;
    }
}

void Core::internalSeek(uint32_t index) {
    const uint32_t length = m_animSet->getFramesCount();
    // ANIM_SEEK_END lands on the last index here. The subtraction needs a sequence of at least one
    // frame, which is why setAnimSet replaces empty ones.
    if (index >= length) index = length - 1;
    const uint32_t frame = m_animSet->seekTo(index);
    m_dao->seekToFrame(frame);
    m_nextFileFrame = std::min(frame, m_dao->getFramesCount() - 1u);
}

bool Core::showsNextFrame() const {
    // Pointers alone would miss edits made in place, so the palette is also compared by its
    // colours and the visibility set by its change count.
    return m_shown.frame == int64_t(m_nextFileFrame) && m_shown.palette == m_palette && m_shown.colours == *m_palette &&
           m_shown.visibility == m_visibilitySet && m_shown.visibilityChanges == m_visibilitySet->getChangeCount();
}

void Core::executeFrame(bool mayKeep) {
    const uint32_t lastFileFrame = m_dao->getFramesCount() - 1u;
    // Only a sequence naming frames beyond the file gets here; stay on its index (the reader draws
    // the file's last frame with its warning).
    if (m_nextFileFrame > lastFileFrame) internalSeek(uint32_t(std::max(m_animSet->getPosition(), 0)));
    if (m_glReleased) {
        // With GL released nothing is drawn, but the position below still advances, so playback
        // and its callbacks carry on.
        m_shown.frame = -1;
    } else if (!(mayKeep && m_renderer->retainsFrames() && showsNextFrame())) {
        // Marked unknown before drawing, so a frame that fails halfway is not taken for a finished
        // one later.
        m_shown.frame = -1;
        if (m_beforeRender) m_beforeRender();
        setProjectionByFrame(m_nextFileFrame);
        try {
            m_processor->processFrame(m_nextFileFrame);
        } catch (...) {
            m_playing = false;
            if (m_afterRender) m_afterRender();
            throw;
        }
        if (m_afterRender) m_afterRender();
        m_shown.frame = int64_t(m_nextFileFrame);
        m_shown.palette = m_palette;
        m_shown.colours = *m_palette;
        m_shown.visibility = m_visibilitySet;
        m_shown.visibilityChanges = m_visibilitySet->getChangeCount();
    }
    ++m_nextFileFrame;
    m_animSet->incrementPosition();
}

bool Core::update(float seconds) {
    if (!m_playing) return false;
    m_accumulated += seconds;
    if (!std::isfinite(m_accumulated)) m_accumulated = 0;
    // A NaN quotient fails the comparison and counts as not yet due.
    if (!(m_accumulated / m_frameTime >= 1.0f)) return false;

    CallbackPool& pool = CallbackPool::m_instance;
    try {
        // The position is the index about to be drawn, one past getCurrentFrame.
        uint32_t next = uint32_t(std::max(m_animSet->getPosition(), 0));
        for (Callback* c : m_callbacks) {
            if ((c->getType() == Callback::CALLBACK_TYPE_NORMAL && c->getFrame() == next) ||
                c->getType() == Callback::CALLBACK_TYPE_EVERYFRAME) {
                pool.push(c);
            }
        }
        // Signed, so that a one-frame sequence ends too.
        const bool ended = int64_t(next) > int64_t(m_animSet->getFramesCount()) - 2 || next > m_B;
        bool forced = false;
        if (ended) {
            for (Callback* c : m_callbacks) {
                if (c->getType() == Callback::CALLBACK_TYPE_ENDFRAME) pool.push(c);
            }
            if (!m_stopAtEnd) {
                next = m_A;
                forced = true;
            }
        }
        if (forced || m_animSet->needToSeek()) internalSeek(next);
        executeFrame(true);
        if (ended && m_stopAtEnd && m_endFunction) {
            // The end function may replace itself (setEndAction from a caller), so run a copy.
            std::function<void()> endFunction = m_endFunction;
            endFunction();
        }
    } catch (...) {
        // Callbacks queued for a frame that failed must not run with a later one.
        pool.clear();
        throw;
    }
    m_accumulated = 0;
    // Callbacks run last, once the frame is drawn, the end action is done and the clock is zeroed.
    pool.execute(this);
    return true;
}

void Core::seek(uint32_t index) {
    internalSeek(index);
    executeFrame();
    resetTiming();
}

void Core::play(uint32_t a, uint32_t b) {
    m_B = b;
    m_A = a;
    // Drawing comes before m_playing is set, so a frame that throws leaves playback off.
    seek(a);
    m_playing = true;
}

void Core::stop(uint32_t index) {
    seek(index);
    m_playing = false;
}

void Core::setAnimSet(AnimSet* sequence) {
    if (sequence && sequence->getFramesCount() == 0) {
        Log(3, "empty frame sequence, playing the whole file");
        sequence = nullptr;
    }
    m_animSet = sequence ? sequence : &m_wholeFile;
    m_animSetName = ANIMSET_ANONYMOUS;
    seek(0);
}

void Core::setAnimSet(const std::string& name) {
    setAnimSet(m_dao->getAnimSetByName(name));
    // Set after the call, because the pointer overload resets the name to the anonymous one.
    m_animSetName = name;
}

void Core::setColorPalette(const ColorData* colours) {
    m_palette = colours ? colours : &m_dao->getMainPalette();
    // While playing, no redraw is needed: the next update sees the palette change in
    // showsNextFrame and draws.
    if (!m_playing) seek(uint32_t(std::max(getCurrentFrame(), 0)));
}

void Core::setColorPalette(const std::string& name) { setColorPalette(m_dao->getColorDataByName(name)); }

void Core::setVisibilitySet(VisibilitySet* set) {
    m_visibilitySet = set ? set : &m_defaultVisibility;
    seek(0);
}

void Core::setVisibilitySet(const std::string& name) { setVisibilitySet(m_dao->getVisibilitySetByName(name)); }

void Core::addCallback(Callback* callback) {
    if (!callback || std::find(m_callbacks.begin(), m_callbacks.end(), callback) != m_callbacks.end()) return;
    m_callbacks.push_back(callback);
    callback->refInc();
}

void Core::removeCallback(Callback* callback) {
    auto it = std::remove(m_callbacks.begin(), m_callbacks.end(), callback);
    if (it == m_callbacks.end()) return;
    m_callbacks.erase(it, m_callbacks.end());
    callback->refDec();
}

void Core::removeCallbacks() {
    std::vector<Callback*> list;
    // The member list is emptied before any reference is dropped, so code run by a release finds
    // no stale pointers in it.
    list.swap(m_callbacks);
    for (Callback* c : list) c->refDec();
}

void Core::setRenderCallbacks(std::function<void()> before, std::function<void()> after) {
    m_beforeRender = std::move(before);
    m_afterRender = std::move(after);
}

void Core::clearGLResources() {
    m_processor->clearGLResources();
    m_glReleased = true;
    m_shown.frame = -1;
}

void Core::initializeGLResources() {
    m_processor->initializeGLResources();
    // The flag must be cleared before seek, or executeFrame would skip the redraw.
    m_glReleased = false;
    seek(uint32_t(std::max(getCurrentFrame(), 0)));
}

}  // namespace ZIR
