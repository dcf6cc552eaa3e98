#pragma once
// The band levels. The real band level is not in the game yet: the factory gives a placeholder
// scene holding a layer named "bandLayer" that keeps the level number.

#include "engine/Layer.h"

namespace engine {
class Scene;
}

class BandScene : public engine::Layer {
public:
    // A new scene holding band level `level` (1 to 10) as its child "bandLayer"; null (logged)
    // outside 1 to 10.
    static engine::Scene* scene(int level);
    static BandScene* create(int level);

    // Covers itself with a loading cover that fades out, as every arriving scene does.
    void onEnter() override;

    int level() const { return _level; }

private:
    int _level = 0;
};
