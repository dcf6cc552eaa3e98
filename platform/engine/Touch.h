#pragma once
// One finger (or the mouse) on the screen, from its began to its ended or cancelled.

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Touch : public Ref {
  public:
    Touch() = default;
    // An autoreleased touch with id 0 at the origin.
    static Touch* create();

    // Engine pointer id, 0 .. 9: the lowest id free when the finger went down.
    int getID() const { return _id; }

    // World points (origin bottom left, after the running scene's camera).
    Vec2 getLocation() const { return _location; }
    Vec2 getPreviousLocation() const { return _previousLocation; }
    Vec2 getStartLocation() const { return _startLocation; }
    // Location minus previous location.
    Vec2 getDelta() const { return _location - _previousLocation; }

    // Design points with the origin at the top left of the view, before any camera.
    Vec2 getLocationInView() const { return _locationInView; }
    Vec2 getPreviousLocationInView() const { return _previousLocationInView; }
    Vec2 getStartLocationInView() const { return _startLocationInView; }

    // Moves the touch: the current positions become the previous ones. The first call after
    // construction also sets the start and previous positions to the given ones.
    void setTouchInfo(int id, const Vec2& locationInView, const Vec2& location);

  private:
    int _id = 0;
    bool _started = false;
    Vec2 _location, _previousLocation, _startLocation;
    Vec2 _locationInView, _previousLocationInView, _startLocationInView;
};

}  // namespace engine
