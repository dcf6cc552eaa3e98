#pragma once
// A node that groups sprites cut from one texture. It draws nothing itself: its children (sprites
// of its texture) are drawn in child order, and the render queue joins their quads into one draw
// call because they share the texture, program and blend. Main thread only.

#include <string>

#include "engine/Node.h"

namespace engine {

class Texture2D;

class SpriteBatchNode : public Node {
  public:
    static constexpr unsigned kDefaultCapacity = 29;

    // Null for a null texture. `capacity` is the expected number of children (a hint).
    static SpriteBatchNode* createWithTexture(Texture2D* texture, unsigned capacity = kDefaultCapacity);
    // The picture through the texture cache; null (logged) when it cannot be loaded.
    static SpriteBatchNode* create(const std::string& file, unsigned capacity = kDefaultCapacity);

    SpriteBatchNode() = default;
    ~SpriteBatchNode() override;
    virtual bool initWithTexture(Texture2D* texture, unsigned capacity);
    virtual bool initWithFile(const std::string& file, unsigned capacity);

    Texture2D* getTexture() const { return _texture; }
    // Replaces the texture (retained); the children keep the one they were made with.
    void setTexture(Texture2D* texture);
    unsigned getCapacity() const { return _capacity; }
    std::string getDescription() const override;

  protected:
    Texture2D* _texture = nullptr;
    unsigned _capacity = kDefaultCapacity;
};

}  // namespace engine
