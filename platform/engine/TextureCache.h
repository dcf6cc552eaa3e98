#pragma once
// Textures by full path (or key). Main thread only, except the loader thread it runs itself.
//
// `addImageAsync` decodes on a loader thread; the upload and the callback happen on the main thread
// in a later frame step (through the scene runner's main-thread queue); requests for one path share
// the load; a failed load calls back with null.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class Image;
class Texture2D;

class TextureCache : public Ref {
  public:
    TextureCache();
    // Stops the loader thread (pending callbacks are dropped) and releases the textures.
    ~TextureCache() override;

    // The cache of the installed scene runner (null when rendering is not installed).
    static TextureCache* getInstance();

    // The texture for `path` (cached by its full path); null (logged) when the file is missing or
    // does not decode.
    Texture2D* addImage(const std::string& path);
    // Uploads `image` under `key`; an existing texture for the key is returned as it is.
    Texture2D* addImage(Image* image, const std::string& key);
    // Decodes `path` on the loader thread; `callback` gets the texture (or null) on the main thread
    // in a later frame step. A cached path still calls back in a later frame step.
    void addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback);
    // Drops the pending callbacks for `path` (the load itself may finish and be cached).
    void unbindImageAsync(const std::string& path);
    void unbindAllImageAsync();

    // Null when not cached.
    Texture2D* getTextureForKey(const std::string& key) const;
    // Drops the cache's reference; users keep theirs.
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    // Drops textures only the cache holds.
    void removeUnusedTextures();
    // After context re-creation: every cached texture uploads again.
    void reloadAllTextures();

    size_t getTextureCount() const { return _textures.size(); }
    // "key => refs" lines for logs.
    std::string getCachedTextureInfo() const;

  private:
    void loaderMain();
    std::string keyFor(const std::string& path) const;
    void finishAsync(const std::string& key, Image* image);

    std::unordered_map<std::string, Texture2D*> _textures;

    // Loader thread: a queue of full paths to decode.
    std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<std::string> _queue;
    bool _quit = false;
    std::thread _loader;
    class SceneRunner* _runner = nullptr;
    // Main-thread side: callbacks waiting per key (an unbound key keeps an empty list).
    std::unordered_map<std::string, std::vector<std::function<void(Texture2D*)>>> _waiting;
    // Liveness token for hand-overs queued on the main thread after the cache went away.
    std::shared_ptr<bool> _alive;
};

}  // namespace engine
