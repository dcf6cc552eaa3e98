/*
 * Both factories end in initCommon, which loads the animation and builds one retained listener
 * whose lambdas forward to this node's virtual touch handlers. registerListener runs there and
 * again in onEnter, while onExit undoes it, and m_registered keeps these calls in step so that the
 * listener is added once per stay in a scene. A touch is settled entirely in onTouchBegan, which
 * tests visibility and hit, starts playback and sound, then calls the callback.
 */
#include "ZIRPlayer/Render/YATouchableAnimation.h"

#include <cstdlib>

#include "SoundsController.h"
#include "engine/EventDispatcher.h"
#include "engine/Touch.h"

namespace vq {

YATouchableAnimation* YATouchableAnimation::create(const std::string& path, float quality) {
    auto* n = new YATouchableAnimation();
    if (!n->init(path, quality)) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

YATouchableAnimation* YATouchableAnimation::createWithSceneGraphPriority(const std::string& path, float quality) {
    auto* n = new YATouchableAnimation();
    if (!n->initWithSceneGraphPriority(path, quality)) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

YATouchableAnimation::~YATouchableAnimation() {
    if (m_listener) {
        // The listener's lambdas hold a raw this, so the dispatcher has to let go of it before the
        // node's memory does. The release then gives back the reference taken in initCommon.
        if (m_registered && getEventDispatcher()) getEventDispatcher()->removeEventListener(m_listener);
        m_listener->release();
    }
}

bool YATouchableAnimation::init(const std::string& path, float quality) { return initCommon(path, quality, false); }

bool YATouchableAnimation::initWithSceneGraphPriority(const std::string& path, float quality) {
    return initCommon(path, quality, true);
}

bool YATouchableAnimation::initCommon(const std::string& path, float quality, bool sceneGraph) {
    if (!Player::init(path, quality)) return false;
    m_sceneGraph = sceneGraph;
    m_listener = engine::EventListenerTouchOneByOne::create();
    // This reference keeps the listener alive while no dispatcher holds it, between onExit and the
    // next onEnter.
    m_listener->retain();
    m_listener->setSwallowTouches(true);
    m_listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    m_listener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    m_listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    m_listener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
    registerListener();
    return true;
}

void YATouchableAnimation::registerListener() {
    engine::EventDispatcher* d = getEventDispatcher();
    // The call from onEnter right after creation normally stops here, because initCommon has
    // already registered; after an onExit it goes through.
    if (m_registered || !m_listener || !d) return;
    if (m_sceneGraph) d->addEventListenerWithSceneGraphPriority(m_listener, this);
    else d->addEventListenerWithFixedPriority(m_listener, 1);
    m_registered = true;
}

bool YATouchableAnimation::isShown() const {
    if (!isRunning()) return false;
    // Hiding a parent does not change the visible flag of its children, so the whole chain up to
    // the root has to be asked.
    for (const engine::Node* n = this; n; n = n->getParent()) {
        if (!n->isVisible()) return false;
    }
    return true;
}

bool YATouchableAnimation::onTouchBegan(engine::Touch* touch, engine::Event*) {
    if (!m_touchEnabled || !isShown()) return false;
    // The rectangles are in the node's own space, so hits follow its position, scale and rotation.
    const engine::Vec2 p = convertTouchToNodeSpace(touch);
    bool hit = false;
    if (m_rects.empty()) {
        hit = engine::Rect(0, 0, getContentSize().width, getContentSize().height).containsPoint(p);
    } else {
        for (const engine::Rect& r : m_rects) {
            if (r.containsPoint(p)) {
                hit = true;
                break;
            }
        }
    }
    if (!hit) return false;
    // With the lock on, a touch during playback does not restart the animation, but it is still
    // taken and reported to the callback.
    if (m_internalAction && (!isPlaying() || !m_locked)) {
        play(ZIR::Core::ANIM_SEEK_START, ZIR::Core::ANIM_SEEK_END);
        if (!m_sounds.empty()) {
            const size_t i = size_t(lrand48()) % m_sounds.size();
            m_lastSound = SoundsController::shared()->playEffect(m_sounds[i].c_str(), false);
        }
    }
    if (m_touchCallback) m_touchCallback(this);
    return true;
}

void YATouchableAnimation::setEndOnFirstFrameEnabled(bool enabled) {
    if (enabled == m_endOnFirstFrame) return;
    m_endOnFirstFrame = enabled;
    if (enabled) {
        m_firstFrameSequence.clear();
        // With 10 frames, last is 9 and the parts are 0 to 8, then 0 to 0. With one frame, both
        // parts are 0 to 0.
        const uint32_t last = getCore()->getDaoHandler()->getFramesCount() - 1u;
        m_firstFrameSequence.addPart(ZIR::AnimRange{0, last > 0 ? last - 1 : 0});
        m_firstFrameSequence.addPart(ZIR::AnimRange{0, 0});
        setAnimSet(&m_firstFrameSequence);
    } else {
        setAnimSet(static_cast<ZIR::AnimSet*>(nullptr));
    }
}

void YATouchableAnimation::onEnter() {
    Player::onEnter();
    registerListener();
}

void YATouchableAnimation::onExit() {
    Player::onExit();
    // A negative id means that no touch sound has been started.
    if (m_lastSound >= 0) SoundsController::shared()->stopEffect(unsigned(m_lastSound));
    if (m_registered && m_listener && getEventDispatcher()) getEventDispatcher()->removeEventListener(m_listener);
    m_registered = false;
}

void YATouchableAnimation::draw() {
    // Outlines for debugging are drawn by nothing in the game; kept as a hook.
}

}  // namespace vq
