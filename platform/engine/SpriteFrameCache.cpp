/*
 * Loads sprite sheets into a table of named frames and answers lookups by name or alias. loadSheet
 * resolves the path, picks the texture and passes the parsed map to addFramesFromMap, which
 * converts pixels to points. The cache holds one reference to each stored frame. Four tables must
 * stay in step: frames by name, aliases to names, the sheet each frame came from, and the sheets
 * already loaded. Removing or replacing a sheet's frame by name also clears that sheet's loaded
 * mark, so the sheet can be read again.
 */
#include "engine/SpriteFrameCache.h"

#include <cstdlib>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

namespace engine {

namespace {

const char* const kTag = "engine";
SpriteFrameCache* g_instance = nullptr;

// Every number in `text`, in order.
std::vector<float> numbersIn(const std::string& text) {
    // Anything that cannot start a number is skipped, so "{{1,2},{3,-4}}" gives 1, 2, 3, -4.
    std::vector<float> out;
    const char* p = text.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            float v = std::strtof(p, &end);
            // A lone sign or dot parses to nothing; stepping over it by hand keeps the loop from
            // standing still.
            if (end == p) {
                ++p;
                continue;
            }
            out.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

// Demands exactly `count` numbers and at least one opening brace: with a count of 2, "{5,6}"
// passes, while "5,6" and "{5,6,7}" fail. `out` is filled even on failure.
bool parseNumbers(const std::string& text, size_t count, std::vector<float>* out) {
    *out = numbersIn(text);
    return out->size() == count && text.find('{') != std::string::npos;
}

float contentScale() {
    float f = SceneRunner::getInstance()->getContentScaleFactor();
    return f > 0 ? f : 1.0f;
}

// Keeps the trailing slash so a file name can be appended directly: "ui/main.plist" gives "ui/",
// and a bare name gives an empty string.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// A caller that passes `ok` gets the failure silently and reports it itself; without it the
// malformed text is logged here. Both get zero.
Vec2 pointFromString(const std::string& text, bool* ok) {
    std::vector<float> n;
    bool good = parseNumbers(text, 2, &n);
    if (ok) *ok = good;
    if (!good) {
        if (!ok) logPrint(LOG_WARN, kTag, "malformed point '%s'", text.c_str());
        return Vec2::ZERO;
    }
    return Vec2(n[0], n[1]);
}

Size sizeFromString(const std::string& text, bool* ok) {
    Vec2 p = pointFromString(text, ok);
    return Size(p.x, p.y);
}

Rect rectFromString(const std::string& text, bool* ok) {
    std::vector<float> n;
    bool good = parseNumbers(text, 4, &n);
    if (ok) *ok = good;
    if (!good) {
        if (!ok) logPrint(LOG_WARN, kTag, "malformed rectangle '%s'", text.c_str());
        return Rect::ZERO;
    }
    return Rect(n[0], n[1], n[2], n[3]);
}

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!g_instance) g_instance = new SpriteFrameCache();
    return g_instance;
}

// A later getInstance call builds a new, empty cache.
void SpriteFrameCache::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

SpriteFrameCache::~SpriteFrameCache() { removeSpriteFrames(); }

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) { return loadSheet(plist, "", nullptr); }

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    return loadSheet(plist, textureFile, nullptr);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
    // Null is rejected here because loadSheet reads a null texture as a request to find the
    // picture itself.
    if (!texture) {
        logPrint(LOG_ERROR, kTag, "addSpriteFramesWithFile: null texture for '%s'", plist.c_str());
        return false;
    }
    return loadSheet(plist, "", texture);
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    // Sheets are recorded under their resolved path, so the question must be resolved the same
    // way.
    std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
    return !full.empty() && _loadedSheets.count(full) != 0;
}

bool SpriteFrameCache::loadSheet(const std::string& plist, const std::string& textureFile, Texture2D* texture) {
    FileUtils* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(plist);
    if (full.empty()) {
        logPrint(LOG_ERROR, kTag, "sprite sheet '%s' not found", plist.c_str());
        return false;
    }
    // A sheet already loaded succeeds at once, and the texture or picture name passed this time is
    // not used.
    if (_loadedSheets.count(full)) return true;
    ValueMap dict = fu->getValueMapFromFile(full);
    if (dict.empty() || !dict.contains("frames")) {
        logPrint(LOG_ERROR, kTag, "sprite sheet '%s' has no frames", plist.c_str());
        return false;
    }
    if (!texture) {
        std::string picture = textureFile;
        if (picture.empty()) {
            // The conditional yields a temporary map, which the const reference keeps alive to the
            // end of this block.
            const ValueMap& meta = dict.contains("metadata") ? dict.at("metadata").asValueMap() : ValueMap();
            std::string name;
            // The picture name is sought in order: realTextureFileName, then textureFileName, then
            // the sheet's own name with its extension changed. A relative name is taken from the
            // sheet's folder.
            if (meta.contains("realTextureFileName")) name = meta.at("realTextureFileName").asString();
            if (name.empty() && meta.contains("textureFileName")) name = meta.at("textureFileName").asString();
            if (!name.empty()) {
                picture = (FileUtils::isAbsolutePath(name) ? std::string() : folderOf(full)) + name;
            } else {
                size_t dot = full.rfind('.');
                size_t slash = full.rfind('/');
                // The dot counts only after the last slash: "ui/main.plist" becomes "ui/main.png",
                // while "v1.2/main" has its dot in the folder and becomes "v1.2/main.png".
                picture = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? full.substr(0, dot)
                                                                                                    : full) +
                          ".png";
            }
        }
        TextureCache* cache = TextureCache::getInstance();
        texture = cache ? cache->addImage(picture) : nullptr;
        if (!texture) {
            logPrint(LOG_ERROR, kTag, "sprite sheet '%s': cannot load picture '%s'", plist.c_str(), picture.c_str());
            return false;
        }
    }
    addFramesFromMap(dict, texture, full);
    // Marked last, so a sheet that returned early for a missing file or picture is tried again on
    // the next call.
    _loadedSheets.insert(full);
    return true;
}

void SpriteFrameCache::addFramesFromMap(const ValueMap& dict, Texture2D* texture, const std::string& sheetKey) {
    const ValueMap& frames = dict.at("frames").asValueMap();
    // A sheet without metadata or a format entry is read as format 0.
    int format = 0;
    if (dict.contains("metadata")) {
        const ValueMap& meta = dict.at("metadata").asValueMap();
        if (meta.contains("format")) format = meta.at("format").asInt();
    }
    if (format < 0 || format > 3) {
        logPrint(LOG_ERROR, kTag, "sprite sheet '%s': unsupported format %d", sheetKey.c_str(), format);
        return;
    }
    const float scale = contentScale();
    for (const auto& entry : frames) {
        const std::string& name = entry.first;
        const ValueMap& fd = entry.second.asValueMap();
        Rect rect;
        bool rotated = false;
        Vec2 offset;
        Size original;
        std::vector<std::string> aliases;
        bool ok = true;
        auto str = [&](const char* key) { return fd.contains(key) ? fd.at(key).asString() : std::string(); };
        // Format 0 keeps each number under its own key, and a missing key counts as 0. The later
        // formats pack them into brace strings.
        if (format == 0) {
            auto num = [&](const char* key) { return fd.contains(key) ? fd.at(key).asFloat() : 0.0f; };
            rect = Rect(num("x"), num("y"), num("width"), num("height"));
            offset = Vec2(num("offsetX"), num("offsetY"));
            original = Size(std::fabs(num("originalWidth")), std::fabs(num("originalHeight")));
        } else if (format == 1 || format == 2) {
            // The flags start true because an optional entry that is absent is never parsed and
            // must not fail the frame.
            bool a = true, b = true, c = true;
            rect = rectFromString(str("frame"), &a);
            offset = fd.contains("offset") ? pointFromString(str("offset"), &b) : Vec2::ZERO;
            original = fd.contains("sourceSize") ? sizeFromString(str("sourceSize"), &c) : rect.size;
            // The rotation entry is honoured in format 2 only; format 1 frames stay unrotated.
            if (format == 2 && fd.contains("rotated")) rotated = fd.at("rotated").asBool();
            ok = a && b && c;
        } else {
            bool a = true, b = true, c = true;
            rect = rectFromString(str("textureRect"), &a);
            offset = fd.contains("spriteOffset") ? pointFromString(str("spriteOffset"), &b) : Vec2::ZERO;
            original = fd.contains("spriteSourceSize") ? sizeFromString(str("spriteSourceSize"), &c) : rect.size;
            if (fd.contains("textureRotated")) rotated = fd.at("textureRotated").asBool();
            if (fd.contains("aliases")) {
                for (const Value& v : fd.at("aliases").asValueVector()) aliases.push_back(v.asString());
            }
            ok = a && b && c;
        }
        // One bad frame is logged and skipped, and the rest of the sheet still loads.
        if (!ok || rect.size.width < 0 || rect.size.height < 0) {
            logPrint(LOG_ERROR, kTag, "sprite sheet '%s': frame '%s' is malformed; skipped", sheetKey.c_str(),
                     name.c_str());
            continue;
        }
        // With no untrimmed size given, the frame counts as untrimmed. This must precede the
        // division so both sizes are still in pixels.
        if (original.width == 0 && original.height == 0) original = rect.size;
        // At a content scale of 2, a pixel rectangle (10, 20, 30, 40) is stored as (5, 10, 15, 20)
        // points.
        Rect pts(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale, rect.size.height / scale);
        // The reference from `new` becomes the cache's own, so the frame is neither retained again
        // nor autoreleased.
        auto* frame = new SpriteFrame();
        frame->initWithTexture(texture, pts, rotated, offset / scale, original / scale);
        auto existing = _frames.find(name);
        if (existing != _frames.end()) {
            auto from = _frameSheet.find(name);
            // Reading the same sheet again replaces its own frames quietly; the warning is for a
            // name that came from another sheet or was added by hand.
            if (from == _frameSheet.end() || from->second != sheetKey)
                logPrint(LOG_WARN, kTag, "sprite frame '%s' defined again by '%s'; the later one is kept",
                         name.c_str(), sheetKey.c_str());
            existing->second->release();
            existing->second = frame;
        } else {
            _frames.emplace(name, frame);
        }
        // The frame now belongs to this sheet, so removing the earlier sheet's frames leaves it in
        // place.
        _frameSheet[name] = sheetKey;
        for (const std::string& alias : aliases) {
            if (alias.empty()) continue;
            auto it = _aliases.find(alias);
            if (it != _aliases.end() && it->second != name)
                logPrint(LOG_WARN, kTag, "sprite frame alias '%s' defined again; the later one is kept",
                         alias.c_str());
            // Aliases map to a name, not to a frame pointer, so they follow the frame when it is
            // replaced.
            _aliases[alias] = name;
        }
    }
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // Retained before the old frame is released, so adding the frame already stored under this
    // name cannot destroy it midway.
    frame->retain();
    auto it = _frames.find(name);
    if (it != _frames.end()) {
        it->second->release();
        it->second = frame;
        forgetSheetOf(name);
    } else {
        _frames.emplace(name, frame);
    }
}

// A real frame name wins over an equal alias. The frame is returned without an extra reference, so
// a caller that keeps it must retain it.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = _frames.find(name);
    if (it == _frames.end()) {
        auto alias = _aliases.find(name);
        if (alias != _aliases.end()) it = _frames.find(alias->second);
    }
    if (it == _frames.end()) {
        logPrint(LOG_WARN, kTag, "sprite frame '%s' not found", name.c_str());
        return nullptr;
    }
    return it->second;
}

void SpriteFrameCache::forgetSheetOf(const std::string& frameName) {
    auto it = _frameSheet.find(frameName);
    if (it == _frameSheet.end()) return;
    // The loaded mark goes first, because erasing the entry destroys the path string it is looked
    // up by. The sheet's other frames stay cached.
    _loadedSheets.erase(it->second);
    _frameSheet.erase(it);
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    // A copy is needed because an alias switches the key to its target name, whose string is
    // destroyed when the alias entry is erased.
    std::string key = name;
    auto it = _frames.find(key);
    if (it == _frames.end()) {
        auto alias = _aliases.find(name);
        if (alias == _aliases.end()) return;
        key = alias->second;
        _aliases.erase(alias);
        it = _frames.find(key);
        if (it == _frames.end()) return;
    }
    it->second->release();
    _frames.erase(it);
    forgetSheetOf(key);
    // Aliases of the removed frame go too, so none is left pointing to a missing name. erase
    // returns the next entry, which keeps the loop valid.
    for (auto a = _aliases.begin(); a != _aliases.end();) {
        if (a->second == key)
            a = _aliases.erase(a);
        else
            ++a;
    }
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
    if (full.empty()) return;
    // Names are gathered first because each removal erases from the table being walked.
    std::vector<std::string> names;
    for (const auto& e : _frameSheet)
        if (e.second == full) names.push_back(e.first);
    for (const std::string& n : names) removeSpriteFrameByName(n);
    // Still needed when the sheet no longer owns any frame, for example after another sheet
    // redefined them all; then no removal above cleared its mark.
    _loadedSheets.erase(full);
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
    std::vector<std::string> names;
    for (const auto& e : _frames)
        if (e.second->getReferenceCount() == 1) names.push_back(e.first);
    for (const std::string& n : names) removeSpriteFrameByName(n);
}

void SpriteFrameCache::removeSpriteFrames() {
    // The references are given back before the tables are cleared, since the pointers would
    // otherwise be lost. Frames retained elsewhere live on.
    for (auto& e : _frames) e.second->release();
    _frames.clear();
    _aliases.clear();
    _frameSheet.clear();
    _loadedSheets.clear();
}

}  // namespace engine
