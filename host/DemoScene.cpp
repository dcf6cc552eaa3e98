/*
 * Builds and runs a small engine scene whose sprites use textures painted in memory, so it needs
 * no image files. The application sets the context attributes first; its launch hook then fixes
 * the design resolution, builds the scene and hands it to the runner. Nodes are made once in init,
 * while the input listeners are added in onEnter and removed in onExit, so they last only while
 * the scene is entered. Touches move a marker prepared in advance; keys toggle the background or
 * end the runner.
 */
#include "DemoScene.h"

#include <vector>

#include "engine/ActionInterval.h"
#include "engine/ClippingRectangleNode.h"
#include "engine/EventDispatcher.h"
#include "engine/EventKeyboard.h"
#include "engine/EventListenerKeyboard.h"
#include "engine/EventListenerTouch.h"
#include "engine/GLView.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/Touch.h"

namespace host {
namespace demo {
namespace {

using namespace engine;

// A texture of `size` x `size` pixels: plain white, or a two-tone checker of 8-pixel cells.
Texture2D* makeTexture(int size, bool checker) {
    // Filling with 255 gives opaque white at once, so the checker pass rewrites only red, green
    // and blue and leaves alpha alone.
    std::vector<unsigned char> px(static_cast<size_t>(size) * size * 4, 255);
    if (checker) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                unsigned char* p = &px[(static_cast<size_t>(y) * size + x) * 4];
                // Odd cell sums are dark: pixel (9, 3) gives 1 + 0 = 1, dark, while (9, 9) gives 1
                // + 1 = 2, light.
                bool dark = ((x / 8) + (y / 8)) % 2 == 1;
                p[0] = dark ? 60 : 250;
                p[1] = dark ? 120 : 250;
                p[2] = dark ? 230 : 250;
            }
    }
    auto* texture = new Texture2D();
    if (!texture->initWithData(px.data(), px.size(), Texture2D::PixelFormat::RGBA8888, size, size,
                               Size(static_cast<float>(size), static_cast<float>(size)))) {
        // The failed texture never reached autorelease, so the reference from new is given back
        // here.
        texture->release();
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

// A square sprite of `side` points tinted `color` on the white texture.
Sprite* makeSquare(Texture2D* white, float side, const Color3B& color) {
    Sprite* s = Sprite::createWithTexture(white);
    if (!s) return nullptr;
    // Scaling lets one small texture serve squares of different sizes: with a content width of 8,
    // a side of 96 gives a scale of 12.
    s->setScale(side / white->getContentSize().width);
    s->setColor(color);
    return s;
}

class DemoScene : public Scene {
  public:
    bool init() override {
        if (!Scene::init()) return false;
        setName("engine demo");
        Texture2D* white = makeTexture(8, false);
        Texture2D* checker = makeTexture(64, true);
        // Failing here leaves a half-built scene, which createScene deletes.
        if (!white || !checker) return false;

        _background = LayerColor::create(Color4B(kBackground, 255));
        _background->setName(kBackgroundName);
        addChild(_background, -10);

        LayerColor* panel = LayerColor::create(Color4B(kPanelColor, 255), kPanelRect.size.width, kPanelRect.size.height);
        panel->setPosition(kPanelRect.origin);
        addChild(panel, 0);

        if (Sprite* tile = makeSquare(white, kTileSize, kTileColor)) {
            tile->setPosition(kTileCentre);
            addChild(tile, 1);
        }

        // Clipping: a layer much larger than the rectangle shows only inside it.
        ClippingRectangleNode* clip = ClippingRectangleNode::create(
            Rect(0, 0, kClipRect.size.width, kClipRect.size.height));
        clip->setPosition(kClipRect.origin);
        addChild(clip, 1);
        LayerColor* fill = LayerColor::create(Color4B(kClipFillColor, 255), kClipRect.size.width + 400,
                                              kClipRect.size.height + 400);
        // The fill is 400 larger than the window each way and shifted by -200, so 200 points
        // overhang on each side for the clip to cut.
        fill->setPosition(-200, -200);
        clip->addChild(fill);
        if (Sprite* slider = Sprite::createWithTexture(checker)) {
            // Slides through the clipped window, cut at its edges.
            const float travel = kClipRect.size.width + 80;
            // The centre starts 40 left of the window and travels 220 + 80 = 300 to x 260, 40 past
            // the right edge. Half the 64-point checker is 32, so it is fully hidden at both ends.
            slider->setPosition(-40, kClipRect.size.height / 2);
            clip->addChild(slider, 1);
            slider->runAction(RepeatForever::create(Sequence::create(
                MoveBy::create(2.0f, Vec2(travel, 0)), MoveBy::create(2.0f, Vec2(-travel, 0)), nullptr)));
        }

        // Running actions: a spinner at the centre, a bar along the bottom.
        if (Sprite* spinner = Sprite::createWithTexture(checker)) {
            spinner->setPosition(GLView::DESIGN_WIDTH / 2, GLView::DESIGN_HEIGHT / 2);
            spinner->setScale(2.0f);
            addChild(spinner, 2);
            spinner->runAction(RepeatForever::create(RotateBy::create(4.0f, 360)));
        }
        if (Sprite* bar = makeSquare(white, 24, Color3B(120, 200, 255))) {
            bar->setPosition(420, 40);
            addChild(bar, 2);
            // Equal and opposite moves bring the bar back to x 420 after reaching 920, so
            // repeating does not make it drift. The nullptr ends the argument list.
            bar->runAction(RepeatForever::create(Sequence::create(
                MoveBy::create(3.0f, Vec2(500, 0)), MoveBy::create(3.0f, Vec2(-500, 0)), nullptr)));
        }

        if (Label* title = Label::createWithSystemFont("bugband engine demo", "DejaVu Sans Bold", 40)) {
            title->setPosition(GLView::DESIGN_WIDTH / 2, GLView::DESIGN_HEIGHT - 60);
            addChild(title, 3);
        }

        // The marker is the one sprite kept in a field, because the touch handlers need it later.
        // If it cannot be made the scene still works, as showMarker returns on null.
        _marker = makeSquare(white, kMarkerSize, kMarkerColor);
        if (_marker) {
            _marker->setName(kMarkerName);
            _marker->setVisible(false);
            addChild(_marker, 100);
        }
        return true;
    }

    void onEnter() override {
        Scene::onEnter();
        EventDispatcher* dispatcher = getEventDispatcher();
        auto* touches = EventListenerTouchOneByOne::create();
        touches->onTouchBegan = [this](Touch* t, Event*) {
            showMarker(t->getLocation());
            // Returning true claims the touch for this listener, so the moved and ended handlers
            // below can follow it.
            return true;
        };
        touches->onTouchMoved = [this](Touch* t, Event*) { showMarker(t->getLocation()); };
        touches->onTouchEnded = [this](Touch* t, Event*) { showMarker(t->getLocation()); };
        dispatcher->addEventListenerWithSceneGraphPriority(touches, this);

        auto* keys = EventListenerKeyboard::create();
        keys->onKeyReleased = [this](EventKeyboard::KeyCode code, Event*) {
            if (code == EventKeyboard::KeyCode::KEY_ENTER) {
                _alt = !_alt;
                _background->setColor(_alt ? kBackgroundAlt : kBackground);
            } else if (code == EventKeyboard::KeyCode::KEY_BACK) {
                logPrint(LOG_INFO, "host", "demo: back key, ending");
                SceneRunner::getInstance()->end();
            }
        };
        dispatcher->addEventListenerWithSceneGraphPriority(keys, this);
    }

    void onExit() override {
        // Both listeners capture this and are added again on each onEnter; without the removal,
        // entering twice would leave two pairs reacting to the same input.
        getEventDispatcher()->removeEventListenersForTarget(this, false);
        Scene::onExit();
    }

  private:
    void showMarker(const Vec2& p) {
        if (!_marker) return;
        _marker->setPosition(p);
        _marker->setVisible(true);
    }

    LayerColor* _background = nullptr;
    Sprite* _marker = nullptr;
    bool _alt = false;
};

}  // namespace

Scene* createScene() {
    auto* scene = new DemoScene();
    if (!scene->init()) {
        // The scene has not been autoreleased yet, so it is deleted directly and the caller gets
        // null.
        delete scene;
        logPrint(LOG_ERROR, "host", "demo: the scene could not be built");
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

// The host reads these attributes when it opens the view, so this hook must run before that.
void DemoApplication::initGLContextAttrs() {
    GLContextAttrs attrs;
    attrs.redBits = attrs.greenBits = attrs.blueBits = attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    GLView::setGLContextAttrs(attrs);
}

bool DemoApplication::applicationDidFinishLaunching() {
    SceneRunner* runner = SceneRunner::getInstance();
    GLView* view = runner->getGLView();
    // Returning false, here or when the scene fails, makes the host report a failed launch and
    // skip its frame loop.
    if (!view) return false;
    view->setDesignResolutionSize(GLView::DESIGN_WIDTH, GLView::DESIGN_HEIGHT, ResolutionPolicy::NO_BORDER);
    Scene* scene = createScene();
    if (!scene) return false;
    runner->runWithScene(scene);
    return true;
}

void DemoApplication::applicationDidEnterBackground() {
    // While stopped, the host's loop keeps turning and polling events but skips the engine step,
    // so it can still notice the return to the foreground.
    SceneRunner::getInstance()->stopAnimation();
}

void DemoApplication::applicationWillEnterForeground() {
    SceneRunner::getInstance()->startAnimation();
}

}  // namespace demo
}  // namespace host
