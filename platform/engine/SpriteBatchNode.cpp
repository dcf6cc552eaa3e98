/*
 * Builds a node that holds a reference to one texture and remembers an expected child count.
 * Creation by file name fetches the picture from the texture cache and then joins the path for a
 * ready texture. Both factories delete the node when initialisation fails and otherwise hand it
 * over autoreleased.
 */
#include "engine/SpriteBatchNode.h"

#include "engine/Log.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

namespace engine {

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, unsigned capacity) {
    auto* node = new SpriteBatchNode();
    if (!node->initWithTexture(texture, capacity)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& file, unsigned capacity) {
    auto* node = new SpriteBatchNode();
    if (!node->initWithFile(file, capacity)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

SpriteBatchNode::~SpriteBatchNode() {
    if (_texture) _texture->release();
}

// A null texture is turned down before the base initialisation runs, so a failed call has retained
// nothing.
bool SpriteBatchNode::initWithTexture(Texture2D* texture, unsigned capacity) {
    if (!texture || !Node::init()) return false;
    setTexture(texture);
    _capacity = capacity;
    return true;
}

bool SpriteBatchNode::initWithFile(const std::string& file, unsigned capacity) {
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* texture = cache ? cache->addImage(file) : nullptr;
    if (!texture) {
        logPrint(LOG_ERROR, "engine", "SpriteBatchNode: cannot load '%s'", file.c_str());
        return false;
    }
    return initWithTexture(texture, capacity);
}

// Retaining the new texture before releasing the old keeps one reference per stored pointer, which
// the destructor gives back. Null just drops the old texture.
void SpriteBatchNode::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

std::string SpriteBatchNode::getDescription() const {
    return "<SpriteBatchNode | tag = " + std::to_string(getTag()) + ", children = " + std::to_string(getChildrenCount()) +
           ">";
}

}  // namespace engine
