#pragma once
// The scene-graph node: geometry, colour, children, hooks, actions and schedules.
//
// Transform: A = anchor x content size; P = position, plus A when the anchor is ignored for
// position. Node-to-parent = translate(P) x rotate/skew x scale(sx, sy) x translate(-A), with
// rotation in degrees turning clockwise on screen. Children are kept sorted by (local z, order of
// arrival); that is the draw order. Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Geometry.h"
#include "engine/Mat4.h"
#include "engine/Ref.h"

namespace engine {

class Action;
class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class Touch;

// Draw flags handed down by `visit`.
enum : uint32_t {
    FLAGS_TRANSFORM_DIRTY = 1u << 0,
    FLAGS_CONTENT_SIZE_DIRTY = 1u << 1,
    FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY,
};

class Node : public Ref {
  public:
    enum { INVALID_TAG = -1 };

    // An autoreleased empty node.
    static Node* create();

    // Takes the scene runner's current (scheduler, action manager) pair and event dispatcher.
    Node();
    // Unschedules, stops actions and removes every event listener bound to the node; releases
    // the children (without cleanup hooks).
    ~Node() override;

    // Second-phase construction; overrides call the base. False means the object is unusable.
    virtual bool init();

    // Short description for logs: class-neutral "<Node | tag = N>".
    virtual std::string getDescription() const;

    // ---- geometry (points, degrees) ----------------------------------------------------------
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y);
    const Vec2& getPosition() const { return _position; }
    void getPosition(float* x, float* y) const;
    void setPositionX(float x);
    void setPositionY(float y);
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }

    // Normalised (0..1 of the content size); default (0, 0).
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    // Anchor x content size.
    const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }

    // When true the position is the unrotated, unscaled lower-left corner (Scene, Layer, Menu).
    virtual void setIgnoreAnchorForPosition(bool ignore);
    bool isIgnoreAnchorForPosition() const { return _ignoreAnchorForPosition; }
    // Older spellings of the two calls above.
    void ignoreAnchorPointForPosition(bool ignore) { setIgnoreAnchorForPosition(ignore); }
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorForPosition; }

    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }

    // Both axes.
    virtual void setScale(float scale);
    // Calls the virtual `setScaleX` and `setScaleY`.
    void setScale(float scaleX, float scaleY);
    virtual void setScaleX(float scaleX);
    virtual void setScaleY(float scaleY);
    // The x scale.
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    // Sets both rotation skews; positive turns clockwise on screen.
    virtual void setRotation(float degrees);
    // The x rotation skew.
    float getRotation() const { return _rotationSkewX; }
    // Turns the node's x axis (resp. y axis) clockwise.
    virtual void setRotationSkewX(float degrees);
    virtual void setRotationSkewY(float degrees);
    float getRotationSkewX() const { return _rotationSkewX; }
    float getRotationSkewY() const { return _rotationSkewY; }

    virtual void setSkewX(float degrees);
    virtual void setSkewY(float degrees);
    float getSkewX() const { return _skewX; }
    float getSkewY() const { return _skewY; }

    // The node's own flag only (a visible child of an invisible parent reports true).
    virtual void setVisible(bool visible);
    bool isVisible() const { return _visible; }

    // ---- order -------------------------------------------------------------------------------
    // Re-sorts the siblings; the order of arrival is kept.
    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return _localZOrder; }
    // First key of the render order.
    virtual void setGlobalZOrder(float z);
    float getGlobalZOrder() const { return _globalZOrder; }
    // Stamp from a process-wide counter given at `addChild` (0 before the first add).
    uint64_t getOrderOfArrival() const { return _orderOfArrival; }

    // ---- identity and user data --------------------------------------------------------------
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    // Retained; null clears.
    void setUserObject(Ref* object);
    Ref* getUserObject() const { return _userObject; }
    // Not owned.
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

    // ---- colour ------------------------------------------------------------------------------
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _realColor; }
    // Own colour x parent's displayed colour / 255 when the parent cascades colour.
    const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return _realOpacity; }
    const uint8_t& getDisplayedOpacity() const { return _displayedOpacity; }
    // "My children inherit my displayed colour / opacity".
    virtual void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    virtual void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    // When on, vertex colour = colour x opacity / 255. Off for a plain node.
    virtual void setOpacityModifyRGB(bool value) { _opacityModifyRGB = value; }
    virtual bool isOpacityModifyRGB() const { return _opacityModifyRGB; }
    // Recompute the displayed values from the parent's and pass them on to cascading children.
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);

    // ---- tree --------------------------------------------------------------------------------
    // Refused with a log line when `child` is null, this node, or already has a parent. Sets the
    // parent link directly, inserts in (z, arrival) order and, when this node is running, enters
    // the child (and gives it the transition-end hook when this node had it).
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);

    // Records the link only; subclasses may attach themselves elsewhere.
    virtual void setParent(Node* parent);
    Node* getParent() const { return _parent; }

    // When running: the child's exit-transition-start and exit hooks; with cleanup: its cleanup.
    // Then the link is cleared and the child released. A non-child is ignored.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    // With cleanup.
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    // With cleanup, over a snapshot.
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);

    // Moves `child` to local z `z` (keeping its arrival) and re-sorts.
    virtual void reorderChild(Node* child, int localZOrder);
    // Sorts the children by (local z, arrival) when the order is dirty.
    virtual void sortAllChildren();

    // The children in draw order (local z, arrival).
    const RefVector<Node>& getChildren() const;
    // Children drawn around the ordinary ones (protected z < 0 first, z >= 0 last) and walked by
    // the event dispatcher in that order; the base has none, widgets override.
    virtual const RefVector<Node>& getProtectedChildren() const {
        static const RefVector<Node> none;
        return none;
    }
    size_t getChildrenCount() const { return _children.size(); }
    // First direct child in child order with the tag (or name); null when none.
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;

    // The scene at the root of this node's tree, or null.
    Scene* getScene() const;

    // ---- hooks (overrides call the base) ------------------------------------------------------
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops all own actions and unschedules all own callbacks; then the children.
    virtual void cleanup();
    // Called each pass after `scheduleUpdate`; dt in seconds.
    virtual void update(float dt);
    // Sorts and walks the children in draw order (children below z 0, then this node's `draw`,
    // then the rest). Invisible nodes are skipped with their subtree.
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    // Submits this node's own drawing; the base draws nothing.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);

    // True between enter and exit.
    bool isRunning() const { return _running; }
    // True between the transition-end hook and the exit-transition-start hook.
    bool isTransitionFinished() const { return _transitionFinished; }

    // ---- transforms --------------------------------------------------------------------------
    virtual const Mat4& getNodeToParentTransform() const;
    AffineTransform getNodeToParentAffineTransform() const;
    Mat4 getParentToNodeTransform() const;
    AffineTransform getParentToNodeAffineTransform() const;
    // Through every ancestor up to the root.
    Mat4 getNodeToWorldTransform() const;
    AffineTransform getNodeToWorldAffineTransform() const;
    Mat4 getWorldToNodeTransform() const;
    AffineTransform getWorldToNodeAffineTransform() const;

    // World (root) points to this node's space; a singular transform maps through the identity.
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    // Same, relative to the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    // The touch's location (world) to node space.
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(const Touch* touch) const;
    // False (and `out` untouched) when the node-to-world transform is singular (a scale of 0).
    bool tryConvertToNodeSpace(const Vec2& worldPoint, Vec2* out) const;

    // Axis-aligned box of the content rectangle in the parent's space.
    Rect getBoundingBox() const;

    // ---- actions -----------------------------------------------------------------------------
    // Runs `action` on this node's action manager; returns it (null for null, logged).
    Action* runAction(Action* action);
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag);
    void stopAllActions();
    size_t getNumberOfRunningActions() const;

    // ---- schedules ---------------------------------------------------------------------------
    // `update(dt)` every pass at priority 0 (or `priority`; lower first).
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    // Keyed timers (see Scheduler::schedule); registered paused while the node is not running.
    void schedule(const std::function<void(float)>& callback, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, const std::string& key);
    void schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat,
                  float delay, const std::string& key);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();

    // Pause or resume this node's schedules, actions and scene-graph listeners only (not the
    // children). Enter and exit use internal calls, so an override here is reached only by
    // explicit calls.
    virtual void pause();
    virtual void resume();

    // The pair this node runs on (retained for the node's life).
    Scheduler* getScheduler() const { return _scheduler; }
    virtual void setScheduler(Scheduler* scheduler);
    ActionManager* getActionManager() const { return _actionManager; }
    virtual void setActionManager(ActionManager* manager);
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }

  protected:
    // Entered/exited bookkeeping that never reaches the virtual pause/resume.
    void pauseSchedulesActionsListeners();
    void resumeSchedulesActionsListeners();
    // Marks the cached transform stale.
    void setTransformDirty();
    // Hook for subclasses whose drawing depends on the content size or colour.
    virtual void updateColor() {}

    Vec2 _position;
    Vec2 _anchorPoint;
    Vec2 _anchorPointInPoints;
    Size _contentSize;
    bool _ignoreAnchorForPosition = false;
    float _scaleX = 1, _scaleY = 1;
    float _rotationSkewX = 0, _rotationSkewY = 0;
    float _skewX = 0, _skewY = 0;
    bool _visible = true;

    int _localZOrder = 0;
    float _globalZOrder = 0;
    uint64_t _orderOfArrival = 0;

    int _tag = INVALID_TAG;
    std::string _name;
    Ref* _userObject = nullptr;
    void* _userData = nullptr;

    Color3B _realColor = Color3B::WHITE;
    Color3B _displayedColor = Color3B::WHITE;
    uint8_t _realOpacity = 255;
    uint8_t _displayedOpacity = 255;
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;
    bool _opacityModifyRGB = false;

    Node* _parent = nullptr;
    RefVector<Node> _children;
    bool _reorderChildDirty = false;

    bool _running = false;
    bool _transitionFinished = false;
    bool _insideVisit = false;
    // Set while the parent runs this node's removal hooks; a nested removal request is then a no-op.
    bool _beingRemoved = false;

    mutable Mat4 _transform;
    mutable bool _transformDirty = true;
    uint32_t _contentSizeDirtyFlags = FLAGS_DIRTY_MASK;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;

  private:
    void insertChild(Node* child, int localZOrder);
    void detachChild(Node* child, bool cleanup);
    static bool childLess(const Node* a, const Node* b);
};

}  // namespace engine
