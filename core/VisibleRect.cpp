/*
 * Gives the corners, edge middles and centre of the visible area as points. Each one asks the
 * current view afresh and nothing is cached, so results follow a changed view, but points kept by
 * a caller do not. The y axis grows upwards: top points use the largest y.
 */
#include "VisibleRect.h"

#include "engine/GLView.h"
#include "engine/SceneRunner.h"

using engine::Rect;
using engine::Vec2;

Rect VisibleRect::getVisibleRect() {
    engine::GLView* view = engine::SceneRunner::getInstance()->getGLView();
    // Without a view the points come from a default rectangle instead of a null pointer.
    return view ? view->getVisibleRect() : Rect();
}

Vec2 VisibleRect::left() {
    const Rect r = getVisibleRect();
    return {r.getMinX(), r.getMidY()};
}
Vec2 VisibleRect::right() {
    const Rect r = getVisibleRect();
    return {r.getMaxX(), r.getMidY()};
}
Vec2 VisibleRect::top() {
    const Rect r = getVisibleRect();
    return {r.getMidX(), r.getMaxY()};
}
Vec2 VisibleRect::bottom() {
    const Rect r = getVisibleRect();
    return {r.getMidX(), r.getMinY()};
}
Vec2 VisibleRect::center() {
    const Rect r = getVisibleRect();
    return {r.getMidX(), r.getMidY()};
}
Vec2 VisibleRect::leftTop() {
    const Rect r = getVisibleRect();
    return {r.getMinX(), r.getMaxY()};
}
Vec2 VisibleRect::rightTop() {
    const Rect r = getVisibleRect();
    return {r.getMaxX(), r.getMaxY()};
}
Vec2 VisibleRect::leftBottom() {
    const Rect r = getVisibleRect();
    return {r.getMinX(), r.getMinY()};
}
Vec2 VisibleRect::rightBottom() {
    const Rect r = getVisibleRect();
    return {r.getMaxX(), r.getMinY()};
}
