#pragma once
// A scroll view that lays out its items in a column (vertical) or a row (horizontal), in order,
// with a margin between neighbours. The inner container grows to hold them (at least the view's
// size). Across the list, items align by the gravity: LEFT, RIGHT or CENTER_HORIZONTAL for a
// column, TOP, BOTTOM or CENTER_VERTICAL for a row; a gravity of the other axis aligns to the
// start (left, or top). Default CENTER_VERTICAL: a column's items sit at the left, a row's are
// centred.
// The layout is refreshed before the next visit after any change, or at once by `doLayout`.

#include "engine/ui/ScrollView.h"

namespace engine {
namespace ui {

class ListView : public ScrollView {
  public:
    enum class Gravity { LEFT, RIGHT, CENTER_HORIZONTAL, TOP, BOTTOM, CENTER_VERTICAL };

    // An autoreleased vertical list.
    static ListView* create();

    ListView();
    ~ListView() override;
    bool init() override;

    void setDirection(Direction direction) override;
    void setGravity(Gravity gravity);
    Gravity getGravity() const { return _gravity; }
    // Points between neighbouring items.
    void setItemsMargin(float margin);
    float getItemsMargin() const { return _itemsMargin; }

    // Null is refused (logged).
    void pushBackCustomItem(Widget* item);
    // `index` past the end appends.
    void insertCustomItem(Widget* item, ssize_t index);
    // Out-of-range indices are ignored (logged).
    void removeItem(ssize_t index);
    void removeLastItem();
    void removeAllItems();
    Widget* getItem(ssize_t index) const;
    const RefVector<Widget>& getItems() const { return _items; }
    // -1 when not an item.
    ssize_t getIndex(Widget* item) const;

    // Lays the items out now.
    void doLayout();
    void requestDoLayout() { _refreshViewDirty = true; }
    // Same as doLayout (older name).
    void forceDoLayout() { doLayout(); }

    void setContentSize(const Size& size) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    // Also refreshes a pending layout, so lists settle without drawing too.
    void update(float dt) override;
    std::string getDescription() const override;

  protected:
    RefVector<Widget> _items;
    Gravity _gravity = Gravity::CENTER_VERTICAL;
    float _itemsMargin = 0;
    bool _refreshViewDirty = true;
};

}  // namespace ui
}  // namespace engine
