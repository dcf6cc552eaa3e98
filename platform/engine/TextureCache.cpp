/*
 * Keeps one reference to each texture in a map under its key, and loads missing ones at once or
 * through a single loader thread. An asynchronous request leaves its callback in `_waiting` and
 * its key in `_queue`; `loaderMain` decodes the file and posts the image to the runner, and
 * `finishAsync` uploads it, caches it and answers. The mutex guards only the queue, the quit flag
 * and the runner pointer, so `_textures` and `_waiting` belong to the main thread. Callers get
 * textures without a reference of their own.
 */
#include "engine/TextureCache.h"

#include <sstream>

#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Texture2D.h"

namespace engine {
namespace {

const char* kTag = "engine";

// Takes over the caller's reference, released when the last copy of the posted closure goes. A
// null image still reaches the deleter, hence the check there.
std::shared_ptr<Image> shareImage(Image* image) {
    return std::shared_ptr<Image>(image, [](Image* i) {
        if (i) i->release();
    });
}

}  // namespace

TextureCache::TextureCache() : _alive(std::make_shared<bool>(true)) {}

// The token turns false first, so closures still queued on the main thread do nothing. The join
// must come before the members go, as the loader uses them; it waits for a decode already under
// way.
TextureCache::~TextureCache() {
    *_alive = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _quit = true;
        _queue.clear();
    }
    _cv.notify_all();
    if (_loader.joinable()) _loader.join();
    for (auto& e : _textures) e.second->release();
    _textures.clear();
}

TextureCache* TextureCache::getInstance() {
    return SceneRunner::getInstance()->getTextureCache();
}

// An unresolved path serves as its own key, so a failing load still has a key to log and answer
// under.
std::string TextureCache::keyFor(const std::string& path) const {
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    return full.empty() ? path : full;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    if (path.empty()) {
        logPrint(LOG_ERROR, kTag, "TextureCache::addImage: empty path");
        return nullptr;
    }
    std::string key = keyFor(path);
    auto it = _textures.find(key);
    if (it != _textures.end()) return it->second;
    Image* image = new Image();
    Texture2D* texture = nullptr;
    if (image->initWithImageFile(key)) {
        texture = new Texture2D();
        texture->setFilePath(key);
        if (texture->initWithImage(image)) {
            _textures[key] = texture;
        } else {
            texture->release();
            texture = nullptr;
        }
    }
    image->release();
    if (!texture) logPrint(LOG_ERROR, kTag, "TextureCache: cannot load \"%s\"", path.c_str());
    return texture;
}

// The key is used as given, without `keyFor`, so it need not name a file.
Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
    if (!image || key.empty()) {
        logPrint(LOG_ERROR, kTag, "TextureCache::addImage: no image or key");
        return nullptr;
    }
    auto it = _textures.find(key);
    if (it != _textures.end()) return it->second;
    auto* texture = new Texture2D();
    if (!texture->initWithImage(image)) {
        texture->release();
        return nullptr;
    }
    _textures[key] = texture;
    return texture;
}

void TextureCache::addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback) {
    std::string key = keyFor(path);
    SceneRunner* runner = SceneRunner::getInstance();
    std::weak_ptr<bool> alive = _alive;
    auto cached = _textures.find(key);
    if (cached != _textures.end()) {
        Texture2D* tex = cached->second;
        // Keeps the texture alive until the closure runs, even if it leaves the cache before that.
        // The closure gives this reference back whether or not it calls the callback.
        tex->retain();
        runner->performOnMainThread([this, alive, tex, callback, key] {
            auto a = alive.lock();
            if (a && *a) {
                // Unbound in the meantime: no call.
                auto w = _waiting.find(key);
                bool unbound = w != _waiting.end() && w->second.empty();
                if (!unbound && callback) callback(tex);
            }
            tex->release();
        });
        return;
    }
    // The key is already being loaded, so only the callback is added. An emptied list counts too:
    // a request made after an unbind joins the running load.
    auto w = _waiting.find(key);
    if (w != _waiting.end()) {
        w->second.push_back(callback);
        return;
    }
    _waiting[key].push_back(callback);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _queue.push_back(key);
        _runner = runner;
        if (!_loader.joinable()) _loader = std::thread(&TextureCache::loaderMain, this);
    }
    _cv.notify_one();
}

void TextureCache::loaderMain() {
    // The runner is looked up once here; it outlives its cache (the cache joins this thread).
    for (;;) {
        std::string key;
        SceneRunner* runner = nullptr;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _cv.wait(lock, [this] { return _quit || !_queue.empty(); });
            // Quitting wins over keys still in the queue.
            if (_quit) return;
            key = _queue.front();
            _queue.pop_front();
            runner = _runner;
        }
        // Decoding happens outside the lock, so the main thread can queue more keys meanwhile.
        Image* image = new Image();
        if (!image->initWithImageFile(key)) {
            image->release();
            image = nullptr;
        }
        std::shared_ptr<Image> shared = shareImage(image);
        std::weak_ptr<bool> alive = _alive;
        // A failed decode is posted as well, with a null image, so that the callbacks get their
        // answer and the waiting entry goes away.
        runner->performOnMainThread([this, alive, key, shared] {
            auto a = alive.lock();
            if (a && *a) finishAsync(key, shared.get());
        });
    }
}

void TextureCache::finishAsync(const std::string& key, Image* image) {
    Texture2D* texture = nullptr;
    // `addImage` may have cached the key during the decode; that texture is then used and the
    // decoded image dropped.
    auto it = _textures.find(key);
    if (it != _textures.end()) {
        texture = it->second;
    } else if (image) {
        texture = new Texture2D();
        texture->setFilePath(key);
        if (texture->initWithImage(image)) {
            _textures[key] = texture;
        } else {
            texture->release();
            texture = nullptr;
        }
    }
    if (!texture) logPrint(LOG_ERROR, kTag, "TextureCache: cannot load \"%s\" (async)", key.c_str());
    auto w = _waiting.find(key);
    if (w == _waiting.end()) return;
    // The list is taken out before any call, so a callback may request or unbind the same key
    // without disturbing this loop.
    auto callbacks = std::move(w->second);
    _waiting.erase(w);
    // Holds the texture through the loop in case a callback removes it from the cache.
    if (texture) texture->retain();
    for (auto& cb : callbacks) {
        if (cb) cb(texture);
    }
    if (texture) texture->release();
}

void TextureCache::unbindImageAsync(const std::string& path) {
    auto w = _waiting.find(keyFor(path));
    // Cleared, not erased: without the entry, a new request would queue a second decode of the
    // same key.
    if (w != _waiting.end()) w->second.clear();
}

void TextureCache::unbindAllImageAsync() {
    for (auto& w : _waiting) w.second.clear();
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto it = _textures.find(key);
    if (it != _textures.end()) return it->second;
    it = _textures.find(keyFor(key));
    return it != _textures.end() ? it->second : nullptr;
}

void TextureCache::removeTexture(Texture2D* texture) {
    if (!texture) return;
    for (auto it = _textures.begin(); it != _textures.end();) {
        if (it->second == texture) {
            it->second->release();
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto it = _textures.find(key);
    if (it == _textures.end()) it = _textures.find(keyFor(key));
    if (it == _textures.end()) return;
    it->second->release();
    _textures.erase(it);
}

void TextureCache::removeAllTextures() {
    // The map is emptied before the releases, so code run by a texture's destruction finds no
    // dying entries in the cache.
    auto copy = std::move(_textures);
    _textures.clear();
    for (auto& e : copy) e.second->release();
}

void TextureCache::removeUnusedTextures() {
    for (auto it = _textures.begin(); it != _textures.end();) {
        // A count of 1 is the map's own reference; a texture held for a pending callback has more
        // and stays.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::reloadAllTextures() {
    // A texture that fails to reload stays cached.
    for (auto& e : _textures) e.second->reload();
}

std::string TextureCache::getCachedTextureInfo() const {
    std::ostringstream out;
    for (auto& e : _textures)
        out << "\"" << e.first << "\" => refs " << e.second->getReferenceCount() << ", " << e.second->getPixelsWide()
            << " x " << e.second->getPixelsHigh() << "\n";
    return out.str();
}

}  // namespace engine
