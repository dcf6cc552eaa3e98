#pragma once
// Base of every event the dispatcher delivers.

#include "engine/Ref.h"

namespace engine {

class Node;

class Event : public Ref {
  public:
    enum class Type {
        TOUCH,
        KEYBOARD,
        CUSTOM,
    };

    Type getType() const { return _type; }

    // Stops the event: no later listener of any kind receives it. Lasts until the next dispatch
    // of this event object begins.
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }

    // The node of the scene-graph listener being called; null for fixed-priority listeners and
    // outside a dispatch.
    Node* getCurrentTarget() const { return _currentTarget; }

  protected:
    explicit Event(Type type) : _type(type) {}

  private:
    friend class EventDispatcher;
    void setCurrentTarget(Node* node) { _currentTarget = node; }
    void resetStopped() { _stopped = false; }

    Type _type;
    bool _stopped = false;
    Node* _currentTarget = nullptr;
};

}  // namespace engine
