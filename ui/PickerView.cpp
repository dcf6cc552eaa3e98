/*
 * Builds a 600 x 480 dialog whose rows can be ticked, together with the scroll view that moves
 * them. `build` puts one menu item per row into a container layer; a tapped item calls `setTick`,
 * which keeps the ticked map, the two cell lists and the row's look in step. The scroll view
 * reaches the picker through the box layer's parent, so drags and deceleration frames can show the
 * slider. Closing hands the ticked rows to the callback first and then takes the picker out. The
 * touch listener lives from entering the scene to leaving it.
 */
#include "ui/PickerView.h"

#include <algorithm>
#include <cmath>

#include "core/Translator.h"
#include "core/VisibleRect.h"
#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Touch.h"
#include "ui/MMenu.h"

namespace vq {

namespace {
const char* kLogTag = "PickerView";
const engine::Color3B kTextColor(71, 71, 71);
const engine::Color3B kTickColor(62, 206, 52);
// The item of row r has tag r in the menu, and its two labels are found by adding these offsets:
// for row 3 the tick mark has tag 1003 and the text 2003. `tick` and `untick` rely on the same
// sums as `build`.
constexpr int kTickTagOffset = 1000;
constexpr int kTextTagOffset = 2000;
// Compared with >, so the guard acts from the 11th move of a touch; a tap that wobbles for up to
// 10 moves leaves its row enabled.
constexpr int kDragMovesBeforeDisable = 10;
}  // namespace

// ---- scroll view -----------------------------------------------------------------------------------

ScrollView* ScrollView::create(const engine::Size& viewSize, MMenu* menu, engine::Node* pickerLayer,
                               engine::Node* container) {
    // The view joins the autorelease pool only once it is complete, so a failed init can delete it
    // directly. The menu and layer links are set after init, so until then `picker` returns null
    // and the slider calls do nothing.
    auto* view = new ScrollView();
    if (!view->initWithViewSize(viewSize, container)) {
        delete view;
        return nullptr;
    }
    view->_menu = menu;
    view->_pickerLayer = pickerLayer;
    view->autorelease();
    return view;
}

ScrollView* ScrollView::create(MMenu* menu) {
    auto* view = new ScrollView();
    if (!view->init()) {
        delete view;
        return nullptr;
    }
    view->_menu = menu;
    view->autorelease();
    return view;
}

// Looks the picker up on each call instead of storing it, and uses the layer's parent, not this
// view's own. It therefore works as soon as the layer has been added to a picker, even while the
// scroll view itself has no parent.
PickerView* ScrollView::picker() const {
    return _pickerLayer ? dynamic_cast<PickerView*>(_pickerLayer->getParent()) : nullptr;
}

void ScrollView::showSlider() {
    if (PickerView* p = picker()) p->setIsVisibleSliderCube(true);
}

bool ScrollView::TouchBegan(engine::Touch* touch, engine::Event* event) {
    _moveCount = 0;
    return engine::ext::ScrollView::onTouchBegan(touch, event);
}

void ScrollView::TouchMoved(engine::Touch* touch, engine::Event* event) {
    ++_moveCount;
    // A drag that started on a row must not end as a tap on it. The item is remembered because
    // `TouchEnded` has to enable exactly this one again.
    if (_moveCount > kDragMovesBeforeDisable && _menu) {
        if (auto* item = dynamic_cast<engine::MenuItemSprite*>(_menu->getTrackedItem())) {
            item->unselected();
            item->setEnabled(false);
            _disabledItem = item;
        }
    }
    showSlider();
    // Read before the engine moves the container, since the damping below scales the step from
    // here to the new offset.
    const engine::Vec2 before = getContentOffset();
    engine::ext::ScrollView::onTouchMoved(touch, event);
    // Outside the bounds a drag counts 35 %.
    const engine::Vec2 after = getContentOffset();
    const engine::Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    engine::Vec2 adjusted = after;
    const bool vertical = _direction == Direction::VERTICAL || _direction == Direction::BOTH;
    const bool horizontal = _direction == Direction::HORIZONTAL || _direction == Direction::BOTH;
    // The whole step is scaled, including the part still inside the bounds. With an upper bound of
    // 0, a move from -4 to 6 is a step of 10 that ends outside, so the container lands at -4 + 3.5
    // = -0.5.
    if (vertical && (after.y < lo.y || after.y > hi.y)) adjusted.y = before.y + (after.y - before.y) * 0.35f;
    if (horizontal && (after.x < lo.x || after.x > hi.x)) adjusted.x = before.x + (after.x - before.x) * 0.35f;
    if (adjusted != after) setOffsetNow(adjusted);
}

void ScrollView::TouchEnded(engine::Touch* touch, engine::Event* event) {
    // Without this the row would stay disabled after a long drag. Clearing the pointer keeps the
    // next touch from enabling an item it never disabled.
    if (_disabledItem) {
        _disabledItem->setEnabled(true);
        _disabledItem = nullptr;
    }
    engine::ext::ScrollView::onTouchEnded(touch, event);
}

// Multiplies the scales of this view and its ancestors; rotation is not taken into account. A
// negative scale makes the view extend left of or below its origin, so the origin is moved to the
// other edge: with origin x 1000, scale -2 and width 600 it becomes -200, and the rectangle is
// 1200 wide.
engine::Rect ScrollView::getViewRect() const {
    engine::Vec2 origin = convertToWorldSpace(engine::Vec2::ZERO);
    float sx = _scaleX, sy = _scaleY;
    for (const engine::Node* p = _parent; p; p = p->getParent()) {
        sx *= p->getScaleX();
        sy *= p->getScaleY();
    }
    if (sx < 0) {
        origin.x += sx * _viewSize.width;
        sx = -sx;
    }
    if (sy < 0) {
        origin.y += sy * _viewSize.height;
        sy = -sy;
    }
    return engine::Rect(origin.x, origin.y, sx * _viewSize.width, sy * _viewSize.height);
}

void ScrollView::setContainer(engine::Node* node) {
    if (!node) return;
    removeAllChildrenWithCleanup(true);
    engine::ext::ScrollView::setContainer(node);
    setViewSize(_viewSize);
}

// The float overload also ends up here, so the slider is shown whichever of the two is called.
void ScrollView::deaccelerateScrolling() {
    showSlider();
    engine::ext::ScrollView::deaccelerateScrolling();
}

void ScrollView::deaccelerateScrolling(float dt) {
    (void)dt;
    deaccelerateScrolling();
}

void ScrollView::relocateContainer(bool animated) {
    engine::ext::ScrollView::relocateContainer(animated);
}

void ScrollView::repositionOfSlider(bool animated) {
    (void)animated;
    PickerView* p = picker();
    if (!p || !_container) return;
    const float containerH = _container->getContentSize().height;
    const float span = containerH - _viewSize.height;
    // The fraction scrolled: 0 with the container's bottom at the view's bottom, 1 with the tops
    // aligned. Ten rows are 950 high, so the span is 470 and a container at y -470 gives 1. A zero
    // span would divide by zero and counts as 0; overshoot past the bounds is clamped.
    float a = span != 0 ? -_container->getPositionY() / span : 0;
    a = std::min(1.0f, std::max(0.0f, a));
    // The slider's height, by the same formula as in `build`: 480 / (950 / 480) is about 242.5 for
    // ten rows. The slider's bottom then travels from 0 to 480 - 242.5 = 237.5, so it stays within
    // the view.
    const float s = containerH > 0 ? 480 / (containerH / 480) : 0;
    p->repositionSlider(a * _viewSize.height - s * a);
}

// ---- picker view -----------------------------------------------------------------------------------

PickerView* PickerView::create(const std::vector<PickerRow>& rows, int mostTicks, const PickerMap& ticked,
                               PickerCloseCallback closeCallback) {
    auto* view = new PickerView();
    if (!view->build(rows, mostTicks, ticked, std::move(closeCallback))) {
        delete view;
        return nullptr;
    }
    view->setTag(kTag);
    view->autorelease();
    return view;
}

bool PickerView::build(const std::vector<PickerRow>& rows, int mostTicks, const PickerMap& ticked,
                       PickerCloseCallback closeCallback) {
    if (!engine::Layer::init()) return false;
    _rows = rows;
    _mostTicks = mostTicks;
    _ticked = ticked;
    _closeCallback = std::move(closeCallback);
    // The map is ordered by row, so this is the lowest ticked row; later `tick` sets it to the row
    // ticked last, and `untick` leaves it as it is.
    _lastTicked = ticked.empty() ? -1 : ticked.begin()->first;
    engine::logPrint(engine::LOG_DEBUG, kLogTag, "mapOfCheck %i", static_cast<int>(ticked.size()));

    const float H = static_cast<float>(rows.size()) * kRowHeight;
    // Fully transparent: it serves as the common parent of slider and scroll view and as the
    // coordinate space for `insideBox`.
    _box = engine::LayerGradient::create(engine::Color4B(0, 0, 0, 0), engine::Color4B(0, 0, 0, 0));
    if (!_box) return false;
    _box->setContentSize(engine::Size(kWidth, kHeight));
    _box->setPosition(VisibleRect::center() - engine::Vec2(kWidth / 2, kHeight / 2));
    _box->setOpacity(0);
    addChild(_box);
    // Lists that fit get no slider: five rows are 475 high, six are 570. `_slider` then stays
    // null, which is why the slider methods check it.
    if (H > kHeight) {
        _slider = engine::LayerGradient::create(engine::Color4B(146, 146, 146, 200), engine::Color4B(146, 146, 146, 200));
        if (!_slider) return false;
        _slider->setContentSize(engine::Size(6, kHeight / (H / kHeight)));
        _slider->setPosition(kWidth - 6 - 3, 0);
        _slider->setVisible(false);
        _box->addChild(_slider, 999);
    }

    engine::Layer* container = engine::Layer::create();
    container->setPosition(0, 0);
    container->setContentSize(engine::Size(kWidth, H));
    _menu = MMenu::create();
    if (!_menu) return false;
    _menu->setPosition(0, 0);
    _menu->setSoundEnabled(true);
    container->addChild(_menu, 99);

    const std::string font = getFont("vqfonts/VARodEvur-Regular.ttf");
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        const engine::Color4B normal = (i % 2 == 1) ? engine::Color4B(246, 246, 246, 255) : engine::Color4B(254, 254, 254, 255);
        auto* item = MenuItemSprite::create(engine::LayerColor::create(normal, kWidth, kRowHeight),
                                            engine::LayerColor::create(engine::Color4B(174, 204, 204, 255), kWidth, kRowHeight),
                                            engine::LayerColor::create(engine::Color4B(215, 215, 215, 255), kWidth, kRowHeight),
                                            [this](engine::Ref* sender) { setTick(sender); });
        if (!item) return false;
        item->setTag(row);
        item->setAnchorPoint(engine::Vec2(0, 0.5f));
        // Nodes count y upwards, so row 0 goes to the top of the container. The anchor is at half
        // height, hence the added half row: with ten rows, row 0 is centred at 950 - 95 + 47.5 =
        // 902.5.
        item->setPosition(0, H - kRowHeight * static_cast<float>(i + 1) + 47.5f);
        const std::string text = rows[i].empty() ? std::string() : rows[i].front().first;
        const std::string id = rows[i].empty() ? std::string() : rows[i].front().second;
        engine::Label* label = engine::Label::createWithTTF(text, font, 45, engine::Size::ZERO, engine::TextHAlignment::CENTER);
        engine::Label* tickMark = engine::Label::createWithTTF("\xE2\x80\xA2", font, 80);
        if (!label || !tickMark) return false;
        const bool isTicked = ticked.count(row) != 0;
        label->setColor(isTicked ? kTickColor : kTextColor);
        label->setPosition(kWidth / 2, kRowHeight / 2);
        item->addChild(label, 0, row + kTextTagOffset);
        tickMark->setColor(kTickColor);
        tickMark->setPosition(50, 39.583332f);
        tickMark->setVisible(isTicked);
        item->addChild(tickMark, 0, row + kTickTagOffset);
        (isTicked ? _tickedCells : _untickedCells).push_back(item);
        _menu->addChild(item);
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "textLabel: %s key: %s", text.c_str(), id.c_str());
    }
    disableOrEnableCells();

    // The box is already a child of the picker here, so the new view can find the picker at once.
    _scrollView = ScrollView::create(engine::Size(kWidth, kHeight), _menu, _box, container);
    if (!_scrollView) return false;
    _scrollView->setPosition(0, 0);
    _scrollView->setDirection(engine::ext::ScrollView::Direction::VERTICAL);
    // An offset of 480 - H aligns the first row with the view's top; half the ticked row's
    // distance from the top is then added. With ten rows and row 4 ticked, c is 380 and the offset
    // -470 + 190 = -280, which shows container heights 280 to 760; row 4 lies at 475 to 570.
    const int c = _lastTicked >= 0 ? static_cast<int>(std::trunc(static_cast<float>(_lastTicked) * kRowHeight)) : 0;
    _scrollView->setContentOffset(engine::Vec2(0, kHeight - H + static_cast<float>(c / 2)));
    // One deceleration step by hand makes the slider, created hidden, visible from the start. 480
    // / 95 is about 5.05, so this applies from six rows on, like the slider itself.
    if (static_cast<float>(rows.size()) > kHeight / kRowHeight) _scrollView->deaccelerateScrolling(0);
    _box->addChild(_scrollView, 1);
    // Must come after the view was added to the box, because `getViewRect` takes position and
    // scale from the parents.
    _menu->setViewRect(_scrollView->getViewRect());
    return true;
}

engine::MenuItem* PickerView::getRowItem(int row) const {
    return _menu ? dynamic_cast<engine::MenuItem*>(_menu->getChildByTag(row)) : nullptr;
}

// Keeps an item in one list at most and without duplicates, even when it is already in the target
// list.
void PickerView::moveCell(std::vector<engine::MenuItem*>& from, std::vector<engine::MenuItem*>& to,
                          engine::MenuItem* item) {
    from.erase(std::remove(from.begin(), from.end(), item), from.end());
    if (std::find(to.begin(), to.end(), item) == to.end()) to.push_back(item);
}

void PickerView::untick(engine::MenuItem* item) {
    const int row = item->getTag();
    _ticked.erase(row);
    moveCell(_tickedCells, _untickedCells, item);
    if (engine::Node* mark = item->getChildByTag(row + kTickTagOffset)) mark->setVisible(false);
    if (engine::Node* text = item->getChildByTag(row + kTextTagOffset)) text->setColor(kTextColor);
}

void PickerView::tick(engine::MenuItem* item) {
    const int row = item->getTag();
    if (engine::Node* mark = item->getChildByTag(row + kTickTagOffset)) mark->setVisible(true);
    if (engine::Node* text = item->getChildByTag(row + kTextTagOffset)) text->setColor(kTickColor);
    moveCell(_untickedCells, _tickedCells, item);
    if (row >= 0 && static_cast<size_t>(row) < _rows.size()) _ticked[row] = _rows[static_cast<size_t>(row)];
    _lastTicked = row;
}

void PickerView::setTick(engine::Ref* sender) {
    auto* item = dynamic_cast<engine::MenuItem*>(sender);
    if (!item) return;
    const int row = item->getTag();
    const bool isTicked = _ticked.count(row) != 0;
    // With a limit of 3 and three rows ticked, tapping a fourth changes nothing, while tapping a
    // ticked one leaves two and enables the remaining rows again.
    if (_mostTicks > 1 && static_cast<int>(_ticked.size()) >= _mostTicks) {
        // A full choice changes only by unticking.
        if (isTicked) untick(item);
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "all allowed cells ticked");
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "tick: %i", row);
        disableOrEnableCells();
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "2-listOfTickedCells:%i, listOfUntickedCells:%i",
                         static_cast<int>(_tickedCells.size()), static_cast<int>(_untickedCells.size()));
        return;
    }
    if (!isTicked) {
        if (_mostTicks == 1 && !_ticked.empty()) {
            // Loops over a copy, because `untick` erases from `_ticked` and would invalidate the
            // iterator. The clear afterwards drops entries that have no row item, such as an
            // initial index beyond the list.
            for (const auto& entry : PickerMap(_ticked))
                if (engine::MenuItem* previous = getRowItem(entry.first)) untick(previous);
            _ticked.clear();
        }
        tick(item);
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "true");
    } else {
        untick(item);
        engine::logPrint(engine::LOG_DEBUG, kLogTag, "false");
    }
    engine::logPrint(engine::LOG_DEBUG, kLogTag, "tick: %i", row);
    if (_mostTicks > 1) disableOrEnableCells();
    engine::logPrint(engine::LOG_DEBUG, kLogTag, "1-listOfTickedCells:%i, listOfUntickedCells:%i",
                     static_cast<int>(_tickedCells.size()), static_cast<int>(_untickedCells.size()));
}

void PickerView::disableOrEnableCells() {
    const int count = static_cast<int>(_ticked.size());
    // False when the limit is reached, except for a limit of 1: there the other rows must stay
    // enabled, since tapping one moves the tick to it.
    const bool all = count != _mostTicks || count == 1;
    for (engine::MenuItem* item : _tickedCells) item->setEnabled(true);
    for (engine::MenuItem* item : _untickedCells) item->setEnabled(all);
}

void PickerView::callbackFunc(engine::Ref* sender) {
    (void)sender;
    if (!_closeCallback) return;
    // The member is emptied before the call, so a second close, even one made from inside the
    // callback, finds nothing to run. The explicit null is needed because a moved-from function
    // has an unspecified state.
    PickerCloseCallback callback = std::move(_closeCallback);
    _closeCallback = nullptr;
    callback(_ticked);
}

// The callback runs before the picker is removed. `dismiss` may release the last reference, so
// nothing may use the picker after it.
void PickerView::onClose(engine::Ref* sender) {
    callbackFunc(sender);
    dismiss();
}

void PickerView::show() {
    DialogManager::getInstance()->showDialog(this);
}

PickerView* PickerView::show(engine::Node* parent) {
    if (!parent) return nullptr;
    // The caller has to go on with the returned pointer: when a picker is already there, this one
    // is not attached.
    if (auto* existing = dynamic_cast<PickerView*>(parent->getChildByTag(kTag))) return existing;
    parent->addChild(this, 9999, kTag);
    return this;
}

void PickerView::dismiss() {
    if (!getParent()) return;
    // Holds the picker alive while it is being detached, as the parent's reference may be the last
    // one. The second parent check covers a picker still attached after `closeDialog`.
    retain();
    DialogManager::getInstance()->closeDialog(this);
    if (getParent()) removeFromParent();
    release();
}

void PickerView::fadeInSliderCube() {
    if (_slider) _slider->setVisible(true);
}

void PickerView::fadeOutSliderCube() {
    if (_slider) _slider->setVisible(false);
}

void PickerView::repositionSlider(float y) {
    if (_slider) _slider->setPositionY(y);
}

void PickerView::setIsVisibleSliderCube(bool visible) {
    if (_slider) _slider->setVisible(visible);
}

bool PickerView::insideBox(engine::Touch* touch) const {
    if (!_box || !touch) return false;
    const engine::Vec2 p = _box->convertTouchToNodeSpace(touch);
    return engine::Rect(0, 0, kWidth, kHeight).containsPoint(p);
}

bool PickerView::onTouchBegan(engine::Touch* touch, engine::Event*) {
    if (insideBox(touch)) _touchBeganInside = true;
    // Claims the touch wherever it lands; with swallowing switched on, listeners that come later
    // do not receive it.
    return true;
}

void PickerView::onTouchMoved(engine::Touch* touch, engine::Event*) {
    if (insideBox(touch)) {
        _touchBeganInside = false;
        return;
    }
    if (_touchBeganInside) {
        _touchBeganInside = false;
        return;
    }
    onClose(this);
}

void PickerView::onTouchEnded(engine::Touch*, engine::Event*) {}

void PickerView::onTouchCancelled(engine::Touch*, engine::Event*) {
    _touchBeganInside = false;
}

void PickerView::onEnter() {
    // Not the dialog base's entering: the picker takes touches only, no keys.
    engine::Layer::onEnter();
    // Guards against a second registration. The extra reference keeps the pointer valid until
    // `onExit`, which removes the listener, releases it and clears the pointer so that entering
    // again creates a new one.
    if (_listener) return;
    _listener = engine::EventListenerTouchOneByOne::create();
    _listener->retain();
    _listener->setSwallowTouches(true);
    _listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    _listener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    _listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    _listener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_listener, this);
}

void PickerView::onExit() {
    if (_listener) {
        _eventDispatcher->removeEventListener(_listener);
        _listener->release();
        _listener = nullptr;
    }
    Abstract_Dialog::onExit();
}

}  // namespace vq
