/*
 * Creates autoreleased touches and shifts their positions on each update.
 */
#include "engine/Touch.h"

namespace engine {

Touch* Touch::create() {
    auto* touch = new Touch();
    touch->autorelease();
    return touch;
}

void Touch::setTouchInfo(int id, const Vec2& locationInView, const Vec2& location) {
    _id = id;
    // On the first call the delta is zero; a later move from (10, 5) to (13, 9) gives (3, 4).
    if (!_started) {
        _started = true;
        _startLocation = _previousLocation = location;
        _startLocationInView = _previousLocationInView = locationInView;
    } else {
        _previousLocation = _location;
        _previousLocationInView = _locationInView;
    }
    _location = location;
    _locationInView = locationInView;
}

}  // namespace engine
