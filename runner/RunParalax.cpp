/*
 * Builds a level's background from a property list and keeps it scrolling with a limited set of
 * tiles. On the first onEnter, buildLayers makes a node for a listed layer and records its move
 * ratio in _layerRatios. Two paths then share that map: setPositionX shifts the layer nodes by a
 * camera step, and the scheduled repeatLayers moves tiles inside them from the left end to the
 * right. The map holds its own reference to the nodes, which the destructor gives back.
 */
#include "runner/RunParalax.h"

#include <vector>

#include "MathUtils.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/Sprite.h"
#include "engine/Value.h"

const char* const RunParalax::kLayersFile = "runner-levels/layers.plist";
const char* const RunParalax::kProgramKey = "runner_paralax_tile";

namespace {

const char* const kTag = "RunParalax";

// The texture unchanged: position through the projection, colour straight from the texture.
const char* const kVertexSource = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
uniform mat4 u_pMatrix;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_pMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";
const char* const kFragmentSource = R"(
precision mediump float;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main() {
    gl_FragColor = texture2D(CC_Texture0, v_texCoord);
}
)";

// A background tile: a sprite that takes the tiles' program when it is first drawn (the program
// needs a GL context, which layouts without drawing do not have).
class ParalaxTile : public engine::Sprite {
public:
    static ParalaxTile* create(const std::string& file) {
        auto* tile = new ParalaxTile();
        const bool ok = engine::FileUtils::getInstance()->isFileExist(file) ? tile->initWithFile(file) : false;
        if (!ok) {
            // A missing picture is logged and replaced by a plain init(), so create still returns
            // a tile and the layer keeps its count of tiles.
            engine::logPrint(engine::LOG_ERROR, kTag, "missing tile picture %s", file.c_str());
            tile->init();
        }
        tile->autorelease();
        return tile;
    }

    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override {
        if (!_programChosen) {
            // Set before the attempt, so a program that could not be made is asked for once per
            // tile instead of on each draw; the sprite then draws with the program it already has.
            _programChosen = true;
            if (engine::ShaderProgram* program = RunParalax::tileProgram())
                setProgramState(engine::ProgramState::getOrCreateWithProgram(program));
        }
        engine::Sprite::draw(renderer, transform, flags);
    }

private:
    bool _programChosen = false;
};

bool isNumber(const engine::Value& v) {
    return v.getType() == engine::Value::Type::DOUBLE || v.getType() == engine::Value::Type::INTEGER;
}

}  // namespace

RunParalax* RunParalax::create(int level) {
    auto* layer = new RunParalax(level);
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

RunParalax::~RunParalax() {
    for (const auto& entry : _layerRatios) entry.first->release();
}

engine::ShaderProgram* RunParalax::tileProgram() {
    return engine::ProgramCache::getInstance()->getOrCreateProgram(kProgramKey, kVertexSource, kFragmentSource);
}

void RunParalax::onEnter() {
    engine::Layer::onEnter();
    // Entering again, after the background was taken out of a scene and put back, must not add a
    // second set of layers.
    if (!_built) {
        _built = true;
        buildLayers();
    }
    schedule([this](float dt) { repeatLayers(dt); }, kRepeatInterval, "paralaxRepeat");
}

void RunParalax::onExit() {
    unschedule("paralaxRepeat");
    engine::Layer::onExit();
}

void RunParalax::buildLayers() {
    const engine::ValueMap file = engine::FileUtils::getInstance()->getValueMapFromFile(kLayersFile);
    const engine::Value& entry = engine::valueFor(file, std::to_string(_level));
    if (entry.getType() != engine::Value::Type::MAP) {
        engine::logPrint(engine::LOG_ERROR, kTag, "%s has no layers for level %d", kLayersFile, _level);
        return;
    }
    const std::string folder = "runner/level" + std::to_string(_level) + "/";
    for (const auto& layerEntry : entry.asValueMap()) {
        const engine::ValueMap& d = layerEntry.second.asValueMap();
        const engine::Value& posZ = engine::valueFor(d, "posZ");
        const engine::Value& ratio = engine::valueFor(d, "moveRatioX");
        const engine::Value& images = engine::valueFor(d, "images");
        const engine::Value& posY = engine::valueFor(d, "posY");
        if (!isNumber(posZ) || !isNumber(ratio) || images.getType() != engine::Value::Type::VECTOR || !isNumber(posY)) {
            engine::logPrint(engine::LOG_ERROR, kTag, "%s: level %d layer \"%s\" lacks posZ, moveRatioX, images or posY",
                             kLayersFile, _level, layerEntry.first.c_str());
            // One faulty entry costs its own layer; the other layers of the level are still built.
            continue;
        }
        engine::Node* layer = engine::Node::create();
        addChild(layer, posZ.asInt());
        layer->retain();
        _layerRatios[layer] = ratio.asFloat();

        // Stays empty without alternativeImages, giving for example "sky.png"; a value of 3 asks
        // for a number from 0 to 2 and gives, say, "sky-1.png". It is chosen before the tiles are
        // made, so the tiles of one layer come from one picture set.
        std::string suffix;
        const engine::Value& alternatives = engine::valueFor(d, "alternativeImages");
        if (isNumber(alternatives)) {
            const int n = alternatives.asInt();
            if (n > 0)
                suffix = "-" + std::to_string(Math::RandomRange(0, n - 1));
            else
                engine::logPrint(engine::LOG_ERROR, kTag, "%s: level %d layer \"%s\": alternativeImages %d ignored",
                                 kLayersFile, _level, layerEntry.first.c_str(), n);
        }
        const engine::Value& scale = engine::valueFor(d, "scale");
        const engine::ValueVector& names = images.asValueVector();
        // A single picture is laid twice, side by side.
        const int passes = names.size() < 2 ? 2 : 1;
        int tiles = 0;
        for (int pass = 0; pass < passes; ++pass) {
            for (const engine::Value& name : names) {
                ParalaxTile* tile = ParalaxTile::create(folder + name.asString() + suffix + ".png");
                if (isNumber(scale)) tile->setScale(scale.asFloat());
                tile->setAnchorPoint(engine::Vec2(0, 0));
                // With the anchor at the bottom left corner, tile i starts at i times its own
                // scaled width, so the row closes without gaps when the layer's pictures share one
                // width: tiles 500 wide stand at 0, 500 and 1000.
                const float width = tile->getContentSize().width * tile->getScaleX();
                tile->setPosition(engine::Vec2(width * float(tiles), posY.asFloat()));
                layer->addChild(tile);
                ++tiles;
            }
        }
    }
}

void RunParalax::setPositionX(float step) {
    for (const auto& entry : _layerRatios) {
        engine::Node* layer = entry.first;
        if (layer->getParent() != this) continue;
        // A step of 10 with a ratio of 0.5 moves the layer 5 to the left; a negative step moves it
        // back to the right.
        layer->setPosition(engine::Vec2(layer->getPosition().x - step * entry.second, layer->getPosition().y));
    }
}

void RunParalax::repeatLayers(float) {
    for (const auto& entry : _layerRatios) {
        engine::Node* layer = entry.first;
        if (layer->getParent() != this) continue;
        const std::vector<engine::Node*> tiles(layer->getChildren().begin(), layer->getChildren().end());
        const float count = float(tiles.size());
        for (engine::Node* tile : tiles) {
            const float width = tile->getContentSize().width * tile->getScaleX();
            // Take three tiles of width 1000 and the layer at -1060: the first tile's right edge
            // is at -60, below -50, so it jumps by 3000 and stands after the third. A tile jumps
            // at most once per pass.
            if (layer->getPosition().x + tile->getPosition().x + width < -kWrapMargin)
                tile->setPosition(engine::Vec2(tile->getPosition().x + width * count, tile->getPosition().y));
        }
    }
}
