#pragma once
// Helpers of the event tests (header only): a running scene, touches injected straight into the
// dispatcher, and logging listeners.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/EventListenerTouch.h"
#include "engine/EventTouch.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Touch.h"

namespace eventtest {

// A fresh scene runner with a running scene, torn down after each test.
class SceneFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::SceneRunner* runner = engine::SceneRunner::getInstance();
        _scene = engine::Scene::create();
        runner->runWithScene(_scene.get());
        runner->mainLoop(0);
        ASSERT_EQ(runner->getRunningScene(), _scene.get());
    }
    void TearDown() override {
        dispatcher()->removeAllEventListeners();
        _scene = nullptr;
        engine::SceneRunner::destroyInstance();
    }

    engine::EventDispatcher* dispatcher() const {
        return engine::SceneRunner::getInstance()->getEventDispatcher();
    }
    engine::Scene* scene() const { return _scene.get(); }
    void step() { engine::SceneRunner::getInstance()->mainLoop(1.0f / 60); }

    // A new node added to `parent` (the scene when null) at local z `z`.
    engine::Node* addNode(engine::Node* parent = nullptr, int z = 0) {
        engine::Node* node = engine::Node::create();
        (parent ? parent : _scene.get())->addChild(node, z);
        return node;
    }

    // A touch with engine id `id` at world point `p`.
    static engine::RefPtr<engine::Touch> makeTouch(int id, engine::Vec2 p = {100, 100}) {
        auto touch = engine::RefPtr<engine::Touch>::adopt(new engine::Touch());
        touch->setTouchInfo(id, engine::Vec2(p.x, 768 - p.y), p);
        return touch;
    }
    void send(engine::EventTouch::EventCode code, const std::vector<engine::Touch*>& touches) {
        engine::EventTouch event(code, touches);
        dispatcher()->dispatchEvent(&event);
    }
    void send(engine::EventTouch::EventCode code, engine::Touch* touch) {
        send(code, std::vector<engine::Touch*>{touch});
    }
    void tap(engine::Touch* touch) {
        send(engine::EventTouch::EventCode::BEGAN, touch);
        send(engine::EventTouch::EventCode::ENDED, touch);
    }

  private:
    engine::AutoreleasePoolScope _pool;
    engine::RefPtr<engine::Scene> _scene;
};

// Callback names in call order.
struct CallLog {
    std::vector<std::string> calls;
    std::string joined() const {
        std::string out;
        for (const std::string& c : calls) out += (out.empty() ? "" : " ") + c;
        return out;
    }
    void clear() { calls.clear(); }
};

// A one-by-one listener that logs "<name>" on began (returning `claims`) and "<name>.moved",
// "<name>.ended", "<name>.cancelled" on the later phases.
inline engine::EventListenerTouchOneByOne* loggingListener(CallLog& log, const std::string& name,
                                                           bool claims = true, bool swallows = false) {
    auto* l = engine::EventListenerTouchOneByOne::create();
    l->setSwallowTouches(swallows);
    l->onTouchBegan = [&log, name, claims](engine::Touch*, engine::Event*) {
        log.calls.push_back(name);
        return claims;
    };
    l->onTouchMoved = [&log, name](engine::Touch*, engine::Event*) { log.calls.push_back(name + ".moved"); };
    l->onTouchEnded = [&log, name](engine::Touch*, engine::Event*) { log.calls.push_back(name + ".ended"); };
    l->onTouchCancelled = [&log, name](engine::Touch*, engine::Event*) {
        log.calls.push_back(name + ".cancelled");
    };
    return l;
}

// An all-at-once listener that logs "<name>.<phase>[<ids>]".
inline engine::EventListenerTouchAllAtOnce* loggingAllAtOnce(CallLog& log, const std::string& name) {
    auto* l = engine::EventListenerTouchAllAtOnce::create();
    auto make = [&log, name](const char* phase) {
        return [&log, name, phase](const std::vector<engine::Touch*>& touches, engine::Event*) {
            std::string ids;
            for (engine::Touch* t : touches) ids += (ids.empty() ? "" : ",") + std::to_string(t->getID());
            log.calls.push_back(name + "." + phase + "[" + ids + "]");
        };
    };
    l->onTouchesBegan = make("began");
    l->onTouchesMoved = make("moved");
    l->onTouchesEnded = make("ended");
    l->onTouchesCancelled = make("cancelled");
    return l;
}

}  // namespace eventtest
