/*
 * Arranges widgets one after another in a scrollable column or row. Item and setting changes only
 * request a layout; doLayout runs from update or visit when the dirty flag is set, so several
 * changes can share one pass. The items are kept in `_items`, which sets their order, and are also
 * added as children so that they are drawn.
 */
#include "engine/ui/ListView.h"

#include <algorithm>

#include "engine/Log.h"

namespace engine {
namespace ui {

namespace {
const char* kTag = "engine";
}

ListView* ListView::create() {
    auto* list = new ListView();
    if (!list->init()) {
        logPrint(LOG_ERROR, kTag, "ListView: init failed");
        delete list;
        return nullptr;
    }
    list->autorelease();
    return list;
}

ListView::ListView() = default;
ListView::~ListView() = default;

bool ListView::init() {
    if (!ScrollView::init()) return false;
    return true;
}

std::string ListView::getDescription() const {
    return "<ListView | tag = " + std::to_string(_tag) + ">";
}

void ListView::setDirection(Direction direction) {
    ScrollView::setDirection(direction);
    requestDoLayout();
}

void ListView::setGravity(Gravity gravity) {
    _gravity = gravity;
    requestDoLayout();
}

void ListView::setItemsMargin(float margin) {
    _itemsMargin = margin;
    requestDoLayout();
}

void ListView::setContentSize(const Size& size) {
    ScrollView::setContentSize(size);
    requestDoLayout();
}

void ListView::pushBackCustomItem(Widget* item) {
    insertCustomItem(item, static_cast<ssize_t>(_items.size()));
}

// A null item or one that already has a parent is refused with a warning. The index is clamped:
// with three items, -1 inserts at the front and 10 at the end.
void ListView::insertCustomItem(Widget* item, ssize_t index) {
    if (!item) {
        logPrint(LOG_WARN, kTag, "ListView: null item refused");
        return;
    }
    if (item->getParent()) {
        logPrint(LOG_WARN, kTag, "ListView: item already has a parent");
        return;
    }
    size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), _items.size());
    _items.insert(at, item);
    addChild(item);
    requestDoLayout();
}

void ListView::removeItem(ssize_t index) {
    if (index < 0 || static_cast<size_t>(index) >= _items.size()) {
        logPrint(LOG_WARN, kTag, "ListView: no item at %zd", index);
        return;
    }
    // Holds a reference so that the widget is still alive for removeChild after `_items` has let
    // go of it.
    RefPtr<Widget> item(_items.at(static_cast<size_t>(index)));
    _items.erase(static_cast<size_t>(index));
    removeChild(item.get(), true);
    requestDoLayout();
}

void ListView::removeLastItem() {
    // The test keeps an empty list from logging the warning that removeItem gives for index -1.
    if (!_items.empty()) removeItem(static_cast<ssize_t>(_items.size()) - 1);
}

void ListView::removeAllItems() {
    // The copy keeps the widgets alive and gives the loop a stable list, since `_items` is already
    // empty while the children are removed.
    RefVector<Widget> old = _items;
    _items.clear();
    for (Widget* item : old) removeChild(item, true);
    requestDoLayout();
}

Widget* ListView::getItem(ssize_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= _items.size()) return nullptr;
    return _items.at(static_cast<size_t>(index));
}

ssize_t ListView::getIndex(Widget* item) const {
    return _items.getIndex(item);
}

void ListView::doLayout() {
    // Cleared first, so that a flag set again during the pass survives until the next update or
    // visit.
    _refreshViewDirty = false;
    // Any direction other than HORIZONTAL is laid out as a column.
    bool vertical = _direction != Direction::HORIZONTAL;
    float total = 0;
    for (size_t i = 0; i < _items.size(); ++i) {
        const Size& s = _items.at(i)->getContentSize();
        total += vertical ? s.height * _items.at(i)->getScaleY() : s.width * _items.at(i)->getScaleX();
        // The margin goes between items only: heights 30 and 20 with margin 5 give a total of 55.
        if (i > 0) total += _itemsMargin;
    }
    Size inner = vertical ? Size(_contentSize.width, total) : Size(total, _contentSize.height);
    setInnerContainerSize(inner);
    // Read back rather than taken from `inner`, so the items are placed in the size the container
    // really has. In a column 100 high, the items above get their lower edges at 70 and 45.
    const Size& area = getInnerContainerSize();

    float cursor = vertical ? area.height : 0;  // top edge (column) or left edge (row) of the next item
    for (Widget* item : _items) {
        Size s(item->getContentSize().width * item->getScaleX(), item->getContentSize().height * item->getScaleY());
        Vec2 a = item->getAnchorPoint();
        // For such an item the position is its lower left corner, so no anchor offset may be added
        // below.
        if (item->isIgnoreAnchorForPosition()) a = Vec2::ZERO;
        float x, y;
        if (vertical) {
            switch (_gravity) {
                case Gravity::RIGHT:
                    x = area.width - s.width;
                    break;
                case Gravity::CENTER_HORIZONTAL:
                    x = (area.width - s.width) / 2;
                    break;
                default:  // LEFT, and the gravities of the other axis
                    x = 0;
                    break;
            }
            // The y axis points up, so a column starts at the top edge and the cursor moves down.
            y = cursor - s.height;
            cursor = y - _itemsMargin;
        } else {
            switch (_gravity) {
                case Gravity::BOTTOM:
                    y = 0;
                    break;
                case Gravity::CENTER_VERTICAL:
                    y = (area.height - s.height) / 2;
                    break;
                default:  // TOP, and the gravities of the other axis
                    y = area.height - s.height;
                    break;
            }
            x = cursor;
            cursor = x + s.width + _itemsMargin;
        }
        // x and y are the lower left corner, while the position places the anchor point: at x =
        // 10, a 40 wide item with anchor 0.5 is set to 30.
        item->setPosition(Vec2(x + a.x * s.width, y + a.y * s.height));
    }
}

void ListView::update(float dt) {
    // The layout comes before the base update, so that scrolling works with the current inner
    // size.
    if (_refreshViewDirty) doLayout();
    ScrollView::update(dt);
}

void ListView::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // Catches changes made after the last update, so that items are not drawn at old positions.
    if (_refreshViewDirty) doLayout();
    ScrollView::visit(renderer, parentTransform, parentFlags);
}

}  // namespace ui
}  // namespace engine
