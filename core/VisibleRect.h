#pragma once
// The visible rectangle of the design resolution and its points, for placement. Read from the
// running scene runner's view at each call (the zero rectangle without a view).

#include "engine/Geometry.h"

class VisibleRect {
public:
    static engine::Rect getVisibleRect();
    static engine::Vec2 left();
    static engine::Vec2 right();
    static engine::Vec2 top();
    static engine::Vec2 bottom();
    static engine::Vec2 center();
    static engine::Vec2 leftTop();
    static engine::Vec2 rightTop();
    static engine::Vec2 leftBottom();
    static engine::Vec2 rightBottom();
};
