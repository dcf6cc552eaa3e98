#pragma once
// Sprite frames by name, loaded from sheet property lists. Main thread only.
//
// A sheet is a property list with "frames" (name -> frame dictionary) and "metadata" ("format" 1, 2
// or 3; "textureFileName", or "realTextureFileName" when present, relative to the sheet's folder;
// default: the sheet's name with ".png"). Frame keys: formats 1 and 2 "frame" "{{x,y},{w,h}}",
// "offset" "{x,y}", "rotated" (format 2), "sourceColorRect", "sourceSize" "{w,h}"; format 3
// "textureRect", "textureRotated", "spriteOffset", "spriteSourceSize", "spriteSize", "aliases"
// (extra names). Values in the sheet are pixels; frames keep points (pixels / content scale).

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Value.h"

namespace engine {

class SpriteFrame;
class Texture2D;

class SpriteFrameCache {
  public:
    static SpriteFrameCache* getInstance();
    // Releases every frame.
    static void destroyInstance();

    // Loads the sheet `plist` (its texture from the metadata). A sheet loads once while its frames
    // are present; removing any of its frames makes it count as unloaded. A name seen twice keeps the
    // later frame (logged). False (logged) when the sheet or its picture cannot be read.
    bool addSpriteFramesWithFile(const std::string& plist);
    // Same with the picture given (a file name resolved by the file utilities).
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    // Same with a loaded texture.
    bool addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    // True while the sheet counts as loaded.
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    // Retains `frame` under `name` (replacing an earlier one). Null is ignored.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // The frame for `name` or one of its aliases; null (logged) when missing.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void removeSpriteFrameByName(const std::string& name);
    // Removes the frames the sheet `plist` names.
    void removeSpriteFramesFromFile(const std::string& plist);
    // Removes frames that only the cache holds; their sheets count as unloaded.
    void removeUnusedSpriteFrames();
    void removeSpriteFrames();
    size_t getSpriteFrameCount() const { return _frames.size(); }

  private:
    SpriteFrameCache() = default;
    ~SpriteFrameCache();
    bool loadSheet(const std::string& plist, const std::string& textureFile, Texture2D* texture);
    void addFramesFromMap(const ValueMap& dict, Texture2D* texture, const std::string& sheetKey);
    void forgetSheetOf(const std::string& frameName);

    std::unordered_map<std::string, SpriteFrame*> _frames;
    // Alias -> frame name.
    std::unordered_map<std::string, std::string> _aliases;
    // Frame name -> sheet it came from.
    std::unordered_map<std::string, std::string> _frameSheet;
    // Full paths of the sheets counted as loaded.
    std::unordered_set<std::string> _loadedSheets;
};

// Parsers of the sheet's "{x,y}" and "{{x,y},{w,h}}" strings; malformed text gives zero (logged
// when `ok` is not given).
Vec2 pointFromString(const std::string& text, bool* ok = nullptr);
Size sizeFromString(const std::string& text, bool* ok = nullptr);
Rect rectFromString(const std::string& text, bool* ok = nullptr);

}  // namespace engine
