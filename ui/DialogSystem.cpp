/*
 * Stacks modal dialogs over the running scene and builds the standard framed ones. open() hands a
 * dialog to DialogManager, which adds it to the scene, where onEnter claims touches and keys, then
 * pushes it on the stack and gives it the single dim layer. close() runs the close callback, after
 * which the manager moves the dim layer to the next dialog and removes the node, whose onExit
 * gives the claims back. The stack holds plain pointers: the destructor takes its dialog out, and
 * a change of running scene empties it.
 */
#include "DialogSystem.h"

#include <algorithm>
#include <cstdlib>

#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/NineSliceSprite.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "Label.h"
#include "MMenu.h"
#include "ScissorNode.h"
#include "Shared.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "platform/NativeManager.h"

namespace vq {

namespace {
bool isPhone() { return NativeManager::shared()->isPhone(); }

engine::Scene* runningScene() {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    return runner ? runner->getRunningScene() : nullptr;
}
}  // namespace

// ---- Abstract_Dialog ----------------------------------------------------------------------------

Abstract_Dialog::~Abstract_Dialog() {
    _closeCallback = nullptr;
    // A dialog freed without going through close (its scene went) leaves no dangling entry.
    DialogManager::getInstance()->forgetDialog(this);
    if (_dialogListener) _dialogListener->release();
}

void Abstract_Dialog::open() { DialogManager::getInstance()->showDialog(this); }

void Abstract_Dialog::close() {
    retain();  // the close callback or the removal may drop the last other reference
    if (_closeCallback) {
        // A copy is called, so the callback may replace or clear _closeCallback without destroying
        // the function that is running. The manager has not yet taken the dialog down at this
        // point.
        auto callback = _closeCallback;
        callback();
    }
    DialogManager::getInstance()->closeDialog(this);
    release();
}

bool Abstract_Dialog::backPressed() {
    close();
    return true;
}

bool Abstract_Dialog::keyPressed(int) { return true; }

// Claims every touch; as the listener swallows them, nothing beneath the dialog gets any. The
// dialog's own buttons are children drawn above it and are asked first.
bool Abstract_Dialog::onTouchBegan(engine::Touch*, engine::Event*) { return true; }
void Abstract_Dialog::onTouchMoved(engine::Touch*, engine::Event*) {}
void Abstract_Dialog::onTouchEnded(engine::Touch*, engine::Event*) {}
void Abstract_Dialog::onTouchCancelled(engine::Touch*, engine::Event*) {}

void Abstract_Dialog::onEnter() {
    engine::Layer::onEnter();
    setIgnoreAnchorForPosition(false);

    // Entering again without an exit in between would otherwise leave the old listener registered
    // and its reference unreleased.
    if (_dialogListener) {
        if (_eventDispatcher) _eventDispatcher->removeEventListener(_dialogListener);
        _dialogListener->release();
    }
    _dialogListener = engine::EventListenerTouchOneByOne::create();
    // Keeps the pointer valid until onExit or the destructor releases it, whatever the dispatcher
    // does with its own reference.
    _dialogListener->retain();
    _dialogListener->setSwallowTouches(true);
    _dialogListener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    _dialogListener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    _dialogListener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    _dialogListener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
    if (_eventDispatcher) _eventDispatcher->addEventListenerWithSceneGraphPriority(_dialogListener, this);

    // One above the dialog beneath (the stack's top: this one is pushed after entering) and above
    // every non-overlay back-key delegate, so a screen or intro that swallows the back key (the
    // intro sits at 999) cannot hide the dialog from it.
    BackKeyController* back = BackKeyController::shared();
    // The dialog's own earlier entry goes first, or highestPriorityBelow would count it and the
    // priority would rise at each re-entry.
    back->removeDelegate(this);
    Abstract_Dialog* top = DialogManager::getInstance()->getTopDialog();
    int beneath = top && top != this ? top->getBackKeyPriority() : 0;
    beneath = std::max(beneath, back->highestPriorityBelow(kBackKeyPriorityOverlay, 0));
    // With a dialog at 5 beneath and an ordinary delegate at 999 this gives 1000; a dialog opened
    // over this one then gets 1001.
    const int priority = beneath + 1;
    back->addDelegate(this, priority);
    KeyController::shared()->addDelegate(this, priority);
}

void Abstract_Dialog::onExit() {
    engine::Layer::onExit();
    if (_dialogListener) {
        if (_eventDispatcher) _eventDispatcher->removeEventListener(_dialogListener);
        _dialogListener->release();
        _dialogListener = nullptr;
    }
    // A late exit, when a controller may already be gone, must not depend on it, so both lookups
    // may give null.
    if (BackKeyController* back = BackKeyController::instanceOrNull()) back->removeDelegate(this);
    if (KeyController* keys = KeyController::instanceOrNull()) keys->removeDelegate(this);
}

// ---- DialogManager ------------------------------------------------------------------------------

DialogManager* DialogManager::getInstance() {
    // Never deleted, so a dialog destroyed during shutdown can still call forgetDialog.
    static DialogManager* instance = new DialogManager();
    return instance;
}

DialogManager::DialogManager() {
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    _scene = runner ? runner->getRunningScene() : nullptr;
}

// A change of running scene starts a new stack; the old scene's dialogs went with it.
void DialogManager::syncScene() {
    engine::Scene* scene = runningScene();
    if (scene == _scene) return;
    // The old dim layer and entries are only let go, not taken from their parents: those nodes
    // belong to the old scene.
    _dim.reset();
    _scene = scene;
    _stack.clear();
}

std::vector<Abstract_Dialog*> DialogManager::getStack() {
    syncScene();
    return _stack;
}

Abstract_Dialog* DialogManager::getTopDialog() {
    syncScene();
    return _stack.empty() ? nullptr : _stack.back();
}

void DialogManager::dropDim() {
    if (_dim && _dim->getParent()) _dim->removeFromParent();
    _dim.reset();
}

// The dialog must already have its place in the scene, as the layer's offset is worked out only
// once. A 670 x 435 dialog centred on a 1024 x 768 screen has its lower left corner at (177,
// 166.5), so the layer goes to (-177, -166.5) inside it and starts at the screen's corner.
void DialogManager::putDimUnder(Abstract_Dialog* dialog) {
    dropDim();
    engine::SceneRunner* runner = engine::SceneRunner::getInstance();
    const engine::Size win = runner ? runner->getWinSize() : engine::Size();
    engine::LayerColor* dim = engine::LayerColor::create(engine::Color4B(0, 0, 0, kDimOpacity), win.width, win.height);
    if (!dim) return;
    _dim = dim;
    // Covers the screen wherever the dialog lies.
    dim->setPosition(dialog->convertToNodeSpace(engine::Vec2::ZERO));
    dialog->addChild(dim, kDimZOrder);
}

void DialogManager::showDialog(Abstract_Dialog* dialog) {
    if (!dialog) {
        engine::logPrint(engine::LOG_WARN, "DialogManager", "showDialog: null dialog ignored");
        return;
    }
    syncScene();
    if (!_scene) {
        engine::logPrint(engine::LOG_WARN, "DialogManager", "showDialog: no running scene");
        return;
    }
    if (dialog->getParent()) {
        // Already open somewhere: bring it to the top instead of adding it twice.
        closeDialog(dialog);
    }
    // The scene is running, so addChild calls onEnter at once, before the push. The dim layer
    // comes last because it needs the dialog's place in the scene.
    _scene->addChild(dialog, kDialogZOrder);
    _stack.push_back(dialog);
    putDimUnder(dialog);
}

// With A below B, closing B moves the dim layer under A, and closing A makes it afresh under B. A
// dialog that is not on the stack is just taken from its parent.
void DialogManager::closeDialog(Abstract_Dialog* dialog) {
    if (!dialog) return;
    syncScene();
    const auto end = std::remove(_stack.begin(), _stack.end(), dialog);
    // Read before erase, which invalidates end.
    const bool wasOnStack = end != _stack.end();
    _stack.erase(end, _stack.end());
    if (wasOnStack) {
        dropDim();
        if (!_stack.empty()) putDimUnder(_stack.back());
    }
    // Comes last, as it may free the dialog; the destructor's forgetDialog then finds no entry.
    // close() holds its own reference across this call.
    if (dialog->getParent()) dialog->removeFromParent();
}

// Runs inside the dialog's destructor, so the pointer is only compared, not used. The stack is
// searched as it stands, without syncScene.
void DialogManager::forgetDialog(Abstract_Dialog* dialog) {
    const auto end = std::remove(_stack.begin(), _stack.end(), dialog);
    if (end == _stack.end()) return;
    _stack.erase(end, _stack.end());
    // The dim layer was the dialog's child; under a dialog still open it is made again on the
    // next show or close.
    if (_dim && (!_dim->getParent() || _dim->getParent() == dialog)) _dim.reset();
}

void DialogManager::closeAllDialogs() {
    syncScene();
    // Loops over a copy with _stack already empty, because a dialog freed on the way calls
    // forgetDialog. Unlike Abstract_Dialog::close, this runs no close callbacks.
    const std::vector<Abstract_Dialog*> stack = _stack;
    _stack.clear();
    dropDim();
    for (Abstract_Dialog* dialog : stack) {
        if (dialog->getParent()) dialog->removeFromParent();
    }
}

// ---- StandardDialog -----------------------------------------------------------------------------

float StandardDialog::defaultHeaderHeight() { return isPhone() ? 90.f : 72.f; }

// A failed init is met with delete, as the object has not been autoreleased yet. On success the
// caller must open or retain the dialog before the autorelease pool is drained.
StandardDialog* StandardDialog::create(const engine::Size& size, int closeButtonType, float headerHeight) {
    auto* dialog = new StandardDialog();
    if (!dialog->init(size, closeButtonType, headerHeight)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

bool StandardDialog::init(const engine::Size& size, int closeButtonType, float headerHeight) {
    if (!engine::Layer::init()) return false;
    setContentSize(size);
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    setIgnoreAnchorForPosition(false);
    _closeButtonCallback = nullptr;
    _closeButton = nullptr;
    // Made before generateCloseButton, which adds its button here. Z-order 2 keeps the menu above
    // the body at 0 and the frame at -1.
    _buttonMenu = engine::Menu::create();
    if (!_buttonMenu) return false;
    _buttonMenu->setPosition(engine::Vec2::ZERO);
    addChild(_buttonMenu, 2);
    generateGraphics(size, headerHeight);
    generateCloseButton(size, closeButtonType);
    return true;
}

// The header takes the top h units and the background the rest: 451 high with a header of 90
// leaves 361. The frame parts share z-order -1 and so are drawn in the order they are added, which
// puts the line art over the background.
void StandardDialog::generateGraphics(const engine::Size& size, float headerHeight) {
    const float W = size.width, H = size.height;
    const float h = headerHeight < 0 ? defaultHeaderHeight() : headerHeight;
    const float line = isPhone() ? 3.f : 2.f;
    const engine::Rect insets(9, 9, 4.5f, 2.5f);

    engine::Node* header = nullptr;
    engine::Node* background = nullptr;
    const engine::Rect visible = VisibleRect::getVisibleRect();
    // A dialog as wide as the visible area gets plain rectangles, a narrower one stretched
    // pictures with curved corners. The header colour is the same: 0.655 and 0.71 of 255 are the
    // 167 and 181 below.
    if (W >= visible.size.width) {
        header = DialogTools::ColoredRect::create(engine::Size(W, h), engine::Color4F(0, 0.655f, 0.71f, 1), true);
        background = DialogTools::ColoredRect::create(engine::Size(W, H - h), engine::Color4F(1, 1, 1, 1), true);
        if (background) background->setAnchorPoint(engine::Vec2::ZERO);
    } else {
        engine::NineSliceSprite* top = engine::NineSliceSprite::create("images/dialogs/top_bar.png", insets);
        engine::NineSliceSprite* body = engine::NineSliceSprite::create("images/dialogs/top_bar.png", insets);
        if (!top || !body) engine::logPrint(engine::LOG_WARN, "StandardDialog", "missing images/dialogs/top_bar.png");
        if (top) {
            top->setColor(engine::Color3B(0, 167, 181));
            // The tint is the bar's own: the title on it keeps its colour.
            top->setCascadeColorEnabled(false);
            top->setContentSize(engine::Size(W, h));
        }
        if (body) {
            // Upside down, so its curved corners lie at the bottom.
            body->setContentSize(engine::Size(W, H - h));
            // The turn is about the anchor, here the top-right corner, which is later placed at
            // (0, 0). The picture lay to the left of and below that point; after 180 degrees it
            // extends right and up, filling (0, 0) to (W, H - h).
            body->setAnchorPoint(engine::Vec2(1, 1));
            body->setRotation(180);
        }
        header = top;
        background = body;
    }
    engine::Node* separator =
        DialogTools::ColoredRect::create(engine::Size(W, line), engine::Color4F(0.01f, 0.46f, 0.5f, 1), true);

    // If its picture is missing, the header becomes an empty node, so it still has a size and can
    // hold a title.
    if (!header) header = engine::Node::create();
    header->setContentSize(engine::Size(W, h));
    header->setAnchorPoint(engine::Vec2::ZERO);
    header->setPosition(engine::Vec2(0, H - h));
    addChild(header, -1);
    if (background) {
        background->setPosition(engine::Vec2::ZERO);
        addChild(background, -1);
    }
    if (separator) {
        separator->setAnchorPoint(engine::Vec2::ZERO);
        // Shares the header's lower left corner and so covers the header's lowest 2 or 3 units.
        separator->setPosition(engine::Vec2(0, H - h));
        addChild(separator, -1);
    }
    generateBackground(engine::Size(W, H - h));

    _header = header;
    // Holder for the dialog's content; at z-order 0 it is drawn over the frame and line art.
    _body = engine::Node::create();
    _body->setAnchorPoint(engine::Vec2::ZERO);
    _body->setContentSize(engine::Size(W, H - h));
    _body->setPosition(engine::Vec2::ZERO);
    addChild(_body);
}

void StandardDialog::generateBackground(const engine::Size& bodySize) {
    ScissorNode* clip = ScissorNode::create();
    if (!clip) return;
    // Leaves 10 units free on each side; max keeps the size from going negative in a very small
    // dialog.
    clip->setContentSize(engine::Size(std::max(0.f, bodySize.width - 20), std::max(0.f, bodySize.height - 20)));
    clip->setAnchorPoint(engine::Vec2::ZERO);
    clip->setPosition(engine::Vec2(10, 10));
    addChild(clip, -1);

    // Only measured, not shown: its longer side sets the cell size for all the pictures.
    engine::Sprite* first = engine::Sprite::create("images/dialogs/lineart/1.png");
    if (!first) {
        engine::logPrint(engine::LOG_WARN, "StandardDialog", "missing images/dialogs/lineart/1.png: no background");
        return;
    }
    const engine::Size pic = first->getContentSize();
    // A jitter of 20 shifts each picture by -10 to 9 units, so neighbours come at most 19 closer.
    // The 20 spare units thus keep pictures no larger than the first one apart.
    const float c = std::max(pic.width, pic.height) + 20;
    const auto grid = DialogTools::RandomGridGenerator::createGrid(clip->getContentSize(), engine::Size(c, c), 20);
    for (const engine::Vec2& point : grid) {
        // lrand48 is never negative, so k is 1 to 26. Pictures may repeat, and a missing one
        // leaves its cell empty.
        const long k = lrand48() % 26 + 1;
        engine::Sprite* art = engine::Sprite::create("images/dialogs/lineart/" + std::to_string(k) + ".png");
        if (!art) continue;
        art->setPosition(point);
        clip->addChild(art);
    }
}

// d is the distance of the button's centre from the top and from one side. On a phone, a 700 x 451
// dialog has its cross at (657, 408), or at (43, 408) when rtlActive is set; the chevron takes the
// opposite side.
void StandardDialog::generateCloseButton(const engine::Size& size, int type) {
    const bool phone = isPhone();
    const float W = size.width, H = size.height;
    std::string glyph;
    float d = 0, fontSize = 60;
    engine::Vec2 pos;
    bool mirror = false;
    if (type == DialogSystem::kCloseCross) {
        glyph = "\xEF\x80\x8D";  // U+F00D
        d = phone ? 43 : 35;
        fontSize = phone ? 80 : 60;
        pos = Shared::rtlActive ? engine::Vec2(d, H - d) : engine::Vec2(W - d, H - d);
    } else if (type == DialogSystem::kBackChevron) {
        glyph = "\xEF\x81\x93";  // U+F053
        d = phone ? 46 : 37.5f;
        fontSize = phone ? 70 : 50;
        pos = Shared::rtlActive ? engine::Vec2(W - d, H - d) : engine::Vec2(d, H - d);
        mirror = Shared::rtlActive;
    }
    _closeButton = MenuItemText::create(
        glyph, [this](engine::Ref*) { onCloseButton(); }, fontSize, engine::Color3B::WHITE,
        "vqfonts/fontawesome-webfont.ttf");
    if (!_closeButton) {
        engine::logPrint(engine::LOG_WARN, "StandardDialog", "close button could not be made");
        return;
    }
    _closeButton->setSelectedFontColor(engine::Color3B(153, 153, 153));
    _closeButton->setPosition(pos);
    // On the right-hand side the chevron has to point right, so it is flipped.
    if (mirror) _closeButton->setScaleX(-1);
    _buttonMenu->addChild(_closeButton);
}

// The button's own callback runs first, then close() with the close callback.
// Abstract_Dialog::backPressed goes straight to close() and so does not run _closeButtonCallback.
// The reference held here keeps the dialog alive if a callback drops it.
void StandardDialog::onCloseButton() {
    retain();
    if (_closeButtonCallback) {
        auto callback = _closeButtonCallback;
        callback();
    }
    close();
    release();
}

// Compares the whole code: "zh" matches, "zh-Hans" does not.
bool StandardDialog::useSystemFont(const std::string& lang) {
    static const char* const langs[] = {"zh", "ru", "ja", "ar", "th", "vi", "he", "hi", "uk", "ko"};
    return std::any_of(std::begin(langs), std::end(langs), [&](const char* l) { return lang == l; });
}

// ---- the three sizes ----------------------------------------------------------------------------

engine::Size StandardDialogSmall::dialogSize() {
    return isPhone() ? engine::Size(700, 451) : engine::Size(670, 435);
}

StandardDialogSmall* StandardDialogSmall::create(int closeButtonType) {
    auto* dialog = new StandardDialogSmall();
    if (!dialog->init(closeButtonType)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

// -1 selects the default header height, leaving a body of 700 x 361 on phones and 670 x 363
// elsewhere.
bool StandardDialogSmall::init(int closeButtonType) { return StandardDialog::init(dialogSize(), closeButtonType, -1); }

engine::Size StandardDialogMedium::dialogSize() {
    return isPhone() ? engine::Size(840, 582) : engine::Size(800, 600);
}

StandardDialogMedium* StandardDialogMedium::create(int closeButtonType) {
    auto* dialog = new StandardDialogMedium();
    if (!dialog->init(closeButtonType)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

// The body is 840 x 492 on phones and 800 x 528 elsewhere. No position is set here, unlike in
// StandardDialogLarge::init.
bool StandardDialogMedium::init(int closeButtonType) {
    return StandardDialog::init(dialogSize(), closeButtonType, -1);
}

StandardDialogLarge* StandardDialogLarge::create(int closeButtonType) {
    auto* dialog = new StandardDialogLarge();
    if (!dialog->init(closeButtonType)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

// Being as wide as the visible area, it takes the plain-rectangle path of generateGraphics. The
// base init sets the anchor to the middle, so placing it at the centre covers the area exactly.
bool StandardDialogLarge::init(int closeButtonType) {
    const engine::Rect visible = VisibleRect::getVisibleRect();
    if (!StandardDialog::init(visible.size, closeButtonType, -1)) return false;
    setPosition(VisibleRect::center());
    return true;
}

// ---- DialogTools --------------------------------------------------------------------------------

DialogTools::ColoredRect* DialogTools::ColoredRect::create(const engine::Size& size, const engine::Color4F& color,
                                                           bool filled) {
    auto* node = new ColoredRect();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    if (filled) {
        node->drawSolidRect(engine::Vec2::ZERO, engine::Vec2(size.width, size.height), color);
    } else {
        node->drawRect(engine::Vec2::ZERO, engine::Vec2(size.width, size.height), color);
    }
    // The size is set by hand to match what was drawn. Callers that place the node by its lower
    // left corner must reset the centre anchor, as generateGraphics does.
    node->setContentSize(size);
    node->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    return node;
}

// Gives the middle of each cell, shifted at random. A 680 x 341 area with cells of 150 has columns
// 0 to 4 and rows 0 to 2, so 15 points. Column 4 is centred near 675, so its pictures reach past
// the edge and rely on the caller's clipping.
std::vector<engine::Vec2> DialogTools::RandomGridGenerator::createGrid(const engine::Size& size,
                                                                      const engine::Size& cell, int jitter) {
    std::vector<engine::Vec2> points;
    if (cell.width <= 0 || cell.height <= 0) return points;  // would never end
    // A jitter below 1 becomes 1, which makes both remainders 0 and puts the points exactly in the
    // middle.
    const long n = jitter < 1 ? 1 : jitter;
    for (int i = 0; i * cell.width < size.width; ++i) {
        for (int j = 0; j * cell.height < size.height; ++j) {
            const long r1 = lrand48();
            const long r2 = lrand48();
            points.emplace_back(i * cell.width + static_cast<float>(r1 % n - n / 2) + cell.width / 2,
                                j * cell.height + static_cast<float>(r2 % n - n / 2) + cell.height / 2);
        }
    }
    return points;
}

// ---- NoSoundWarningDialog -----------------------------------------------------------------------

NoSoundWarningDialog* NoSoundWarningDialog::create() {
    auto* dialog = new NoSoundWarningDialog();
    if (!dialog->init(DialogSystem::kCloseCross)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());

    // Sizes can be read only after init, which builds body and header.
    const engine::Size body = dialog->getBody()->getContentSize();
    const engine::Size header = dialog->getHeader()->getContentSize();
    // Title, symbol and text are each optional: one that cannot be made is left out and the dialog
    // is still returned.
    if (Label* title = Label::create(tr["LABEL_ATTENTION"], getFont("vqfonts/VARodEvur-Bold.ttf"), 43,
                                     engine::Size::ZERO, engine::TextHAlignment::CENTER,
                                     engine::TextVAlignment::TOP)) {
        title->setColor(engine::Color3B::WHITE);
        title->setPosition(engine::Vec2(header.width / 2, header.height / 2));
        dialog->getHeader()->addChild(title);
    }
    if (engine::Sprite* symbol = engine::Sprite::create("images/dialogs/no_sound_symbol.png")) {
        if (Shared::rtlActive) symbol->setScaleX(-1);
        symbol->setPosition(engine::Vec2(body.width / 2, body.height / 2 + 75));
        dialog->getBody()->addChild(symbol);
    }
    // The wrapping width leaves 50 units free on each side of the body.
    if (Label* text = Label::create(tr["MUTE_DIALOG"], getFont("vqfonts/NotoSans-Regular.ttf"), 20,
                                    engine::Size(body.width - 100, 0), engine::TextHAlignment::CENTER,
                                    engine::TextVAlignment::CENTER)) {
        text->setColor(engine::Color3B(85, 85, 85));
        text->setPosition(engine::Vec2(body.width / 2, 130));
        dialog->getBody()->addChild(text);
    }
    return dialog;
}

}  // namespace vq
