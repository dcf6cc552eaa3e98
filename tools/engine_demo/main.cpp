// Headless engine demo: builds two small scenes of layers and nodes with actions and scheduled
// updates, runs them on the fixed clock (1/60 s a frame) and prints what happened.
//
//   engine_demo [--frames N]     (default 600)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/ActionEase.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/GLView.h"
#include "engine/Layer.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Settings.h"

using namespace engine;

namespace {

// Totals of one run, raised by the scenes, the spinner and the action callbacks, and printed by
// main() after the last frame. The two update fields cover Spinner::update() alone.
struct Stats {
    int sceneSwitches = 0;
    int actionsFinished = 0;
    long updates = 0;
    float updateSeconds = 0;
};

Stats g_stats;

// A scene that counts its own entries (a switch is an entry of a new scene).
class DemoScene : public Scene {
  public:
    // Creation has two steps, since init() can fail: a failed object is released and null
    // returned. On success autorelease() gives up the creator's claim, so the caller must hand the
    // scene to the runner.
    static DemoScene* create(const char* name) {
        auto* s = new DemoScene();
        s->setName(name);
        if (!s->init()) {
            s->release();
            return nullptr;
        }
        s->autorelease();
        return s;
    }
    void onEnter() override {
        Scene::onEnter();
        // The opening scene counts too, so a run with one hand-over reports 2 switches.
        ++g_stats.sceneSwitches;
        std::printf("frame %4llu: scene \"%s\" entered\n",
                    static_cast<unsigned long long>(SceneRunner::getInstance()->getTotalFrames()),
                    getName().c_str());
    }
};

// A node with a per-frame update that spins it.
class Spinner : public Node {
  public:
    static Spinner* create() {
        auto* s = new Spinner();
        s->init();
        s->autorelease();
        return s;
    }
    void update(float dt) override {
        ++g_stats.updates;
        g_stats.updateSeconds += dt;
        // Scaling by dt makes the speed 90 degrees a second at any frame length; at 1/60 s that is
        // 1.5 degrees a frame.
        setRotation(getRotation() + 90 * dt);
    }
};

// Meant as a step of a Sequence, directly after the action it reports on. The lambda keeps only
// the pointer `what`, so the text must outlive the action; the callers pass string literals.
CallFunc* countFinished(const char* what) {
    return CallFunc::create([what] {
        ++g_stats.actionsFinished;
        std::printf("frame %4llu: %s finished\n",
                    static_cast<unsigned long long>(SceneRunner::getInstance()->getTotalFrames()), what);
    });
}

// Called from the first scene's hand-over callback, so none of these nodes or actions exist before
// that moment.
Scene* buildSecondScene() {
    DemoScene* scene = DemoScene::create("second");
    LayerGradient* sky = LayerGradient::create(Color4B(40, 80, 200, 255), Color4B(200, 220, 255, 255));
    // Order -1 puts the background behind the layer, which is added with the default order.
    scene->addChild(sky, -1);
    Layer* layer = Layer::create();
    scene->addChild(layer);
    Node* ball = Node::create();
    ball->setName("ball");
    ball->setContentSize(Size(40, 40));
    ball->setAnchorPoint(Vec2(0.5f, 0.5f));
    ball->setPosition(200, 600);
    layer->addChild(ball);
    // The ball falls 500 points in 1.5 s, then the callback counts it. The closing nullptr ends
    // the variable argument list and must stay last.
    ball->runAction(Sequence::create(EaseBounceOut::create(MoveTo::create(1.5f, Vec2(200, 100))),
                                     countFinished("ball drop"), nullptr));
    Spinner* spinner = Spinner::create();
    spinner->setName("spinner");
    spinner->setPosition(683, 384);
    layer->addChild(spinner);
    // Overriding update() isn't enough: without this call the spinner gets no updates and the
    // printed totals stay 0.
    spinner->scheduleUpdate();
    return scene;
}

Scene* buildFirstScene() {
    DemoScene* scene = DemoScene::create("first");
    scene->addChild(LayerColor::create(Color4B(20, 20, 30, 255)), -1);
    Layer* layer = Layer::create();
    scene->addChild(layer);

    Node* walker = Node::create();
    walker->setName("walker");
    walker->setPosition(100, 384);
    layer->addChild(walker);
    // The walker reaches x = 700 after 2 s and double size after 2.5 s, well before the scene is
    // replaced at 5 s.
    walker->runAction(Sequence::create(MoveBy::create(2.0f, Vec2(600, 0)), countFinished("walker move"),
                                       ScaleTo::create(0.5f, 2.0f), countFinished("walker scale"), nullptr));

    Node* blinker = Node::create();
    blinker->setName("blinker");
    blinker->setPosition(683, 600);
    layer->addChild(blinker);
    // Four rounds of 0.25 s out and 0.25 s in take 2 s. The callback stands outside the Repeat, so
    // it counts once and not once per round.
    blinker->runAction(Sequence::create(
        Repeat::create(Sequence::create(FadeOut::create(0.25f), FadeIn::create(0.25f), nullptr), 4),
        countFinished("blinker repeat"), nullptr));

    // After 5 s the scene hands over to the second one.
    scene->runAction(Sequence::create(
        DelayTime::create(5.0f),
        CallFunc::create([] { SceneRunner::getInstance()->replaceScene(buildSecondScene()); }), nullptr));
    return scene;
}

// Nameless nodes print nothing, but their children are still visited one level deeper. The ball,
// in a nameless layer of the scene, has depth 2 and is indented by 2 + 4 spaces.
void printNode(const Node* n, int depth) {
    if (!n->getName().empty())
        std::printf("  %*s%s at (%.1f, %.1f) scale %.2f rotation %.1f opacity %d\n", depth * 2, "",
                    n->getName().c_str(), n->getPositionX(), n->getPositionY(), n->getScale(),
                    n->getRotation(), n->getOpacity());
    for (const Node* c : n->getChildren()) printNode(c, depth + 1);
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 600;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            frames = std::strtol(argv[++i], &end, 10);
            // `*end` is non-zero when text follows the digits, so "12x" is refused; 0 is accepted
            // and runs no frames.
            if (!end || *end || frames < 0) {
                std::fprintf(stderr, "engine_demo: bad --frames value \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: engine_demo [--frames N]\n");
            return 0;
        }
        // Other arguments are the game host's; the demo ignores them.
    }

    SceneRunner* runner = SceneRunner::getInstance();
    GLView* view = GLView::create("engine_demo");
    view->setDesignResolutionSize(GLView::DESIGN_WIDTH, GLView::DESIGN_HEIGHT, ResolutionPolicy::NO_BORDER);
    runner->setGLView(view);
    runner->runWithScene(buildFirstScene());

    const float dt = 1.0f / 60.0f;
    // Each frame gets the same dt instead of measured time, so a run doesn't depend on the
    // machine's speed. The default 600 frames are 10 s, with the hand-over about halfway and time
    // left for the ball's drop.
    for (long f = 0; f < frames; ++f) runner->mainLoop(dt);

    std::printf("frames run: %llu (%.2f s of fixed clock)\n",
                static_cast<unsigned long long>(runner->getTotalFrames()), frames * dt);
    std::printf("scene switches: %d\n", g_stats.sceneSwitches);
    std::printf("actions finished: %d\n", g_stats.actionsFinished);
    std::printf("scheduled updates: %ld (%.2f s)\n", g_stats.updates, g_stats.updateSeconds);
    // With a small --frames value this is still the first scene, its nodes caught midway through
    // their actions.
    if (Scene* s = runner->getRunningScene()) {
        std::printf("running scene \"%s\", final positions:\n", s->getName().c_str());
        printNode(s, 0);
    }
    // The report above reads the running scene, so it has to come before end(). The extra
    // mainLoop() gives the runner one pass after end() before it is destroyed; the printed frame
    // count doesn't include it.
    runner->end();
    runner->mainLoop(dt);
    SceneRunner::destroyInstance();
    return 0;
}
