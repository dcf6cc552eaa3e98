#pragma once

// Small picture and file helpers shared by the demo-content writers.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Value.h"
#include "zirwriter/ZirWriter.h"

namespace democontent {
namespace drawing {

struct Rgb {
    unsigned char r, g, b;
};

// Writes `size` bytes to `path`, creating its parent folders; false with `error` set on failure.
bool writeBytes(const std::filesystem::path& path, const void* data, size_t size, std::string& error);

// Writes `text` to `path` as writeBytes does.
bool writeText(const std::filesystem::path& path, const std::string& text, std::string& error);

// Writes `root` (a map or an array) as a property-list file at `path`; false with `error` set when
// it cannot be encoded ("<path>: <reason>") or written.
bool writePlist(const std::filesystem::path& path, const engine::Value& root, std::string& error);

// Reads the property-list map at `path` (written by an earlier step); false with `error` set
// ("<path>: cannot be read (<reason>)") when it is missing, not a property list or not a map.
bool readPlist(const std::filesystem::path& path, engine::ValueMap& map, std::string& error);

// Adds each entry of `entries` (a map per name) to the entry of that name in the property-list map
// at `path`, which other steps may have written or not: keys an entry already holds stay. False
// with `error` set when the file cannot be written.
bool mergePlistEntries(const std::filesystem::path& path, const engine::ValueMap& entries, std::string& error);

// Writes `animation` as a ".zir" file at `path`, creating its parent folders; false with `error`
// set when it cannot be written.
bool saveAnimation(const std::filesystem::path& path, const zirwriter::Animation& animation, std::string& error);

// Encodes `rgba` (w x h, RGBA rows, top row first) as a PNG file at `path`, creating its parent
// folders; false with `error` set when the picture cannot be made or written.
bool savePng(const std::filesystem::path& path, const std::vector<unsigned char>& rgba, int w, int h,
             std::string& error);

// One line text: its key and its wording in each shipped language.
struct LineText {
    const char* key;
    const char* en;
    const char* de;
    const char* esMX;
};

// Appends a "# <heading>" line and one "<key> <text>" line per entry of `texts` (`count` entries)
// to each language's "lang/<code>.res" under `root`; false with `error` set when a file cannot be
// written.
bool appendLineTexts(const std::filesystem::path& root, const char* heading, const LineText* texts, size_t count,
                     std::string& error);

// An RGBA picture, top row first, starting fully transparent; drawing outside it is clipped.
class Picture {
  public:
    Picture(int w, int h);
    // Sets one pixel to `c` with alpha `a`.
    void set(int x, int y, Rgb c, unsigned char a = 255);
    // A filled circle of radius `r` px centred on (`cx`, `cy`).
    void disc(float cx, float cy, float r, Rgb c);
    // Fills [x0, x1) x [y0, y1).
    void rect(int x0, int y0, int x1, int y1, Rgb c);
    // A rounded rectangle filling the picture, `radius` px corners.
    void roundedFill(float radius, Rgb c);
    // Saves the picture as a PNG file (see savePng).
    bool save(const std::filesystem::path& path, std::string& error) const;
    int width() const { return _w; }
    int height() const { return _h; }

  private:
    int _w, _h;
    std::vector<unsigned char> _px;
};

}  // namespace drawing
}  // namespace democontent
