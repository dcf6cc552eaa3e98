/*
 * Turns pixels, text, property lists and animations into files for the demo-content writers.
 * Pictures are drawn in memory by Picture, encoded by savePng and written through writeBytes,
 * which also carries text and encoded property lists. Two helpers build on existing files instead
 * of replacing them: mergePlistEntries adds missing keys and appendLineTexts adds lines at the
 * end. Failures come back as false with a message that names the path.
 */
#include "Drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "DemoContent.h"
#include "engine/Image.h"
#include "engine/PropertyList.h"

namespace democontent {
namespace drawing {

namespace stdfs = std::filesystem;

bool writeBytes(const stdfs::path& path, const void* data, size_t size, std::string& error) {
    std::error_code ec;
    stdfs::create_directories(path.parent_path(), ec);
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) {
        error = "cannot write " + path.string();
        return false;
    }
    // The result is kept until after fclose, so the file is closed in either case. Buffered bytes
    // may reach the disk only at the close, which is why its result counts too.
    const bool ok = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool writeText(const stdfs::path& path, const std::string& text, std::string& error) {
    return writeBytes(path, text.data(), text.size(), error);
}

bool writePlist(const stdfs::path& path, const engine::Value& root, std::string& error) {
    std::string text, why;
    // The text is complete before the file is opened, so a value that cannot be encoded leaves an
    // existing file as it was.
    if (!engine::plist::write(root, text, &why)) {
        error = path.string() + ": " + why;
        return false;
    }
    return writeText(path, text, error);
}

bool readPlist(const stdfs::path& path, engine::ValueMap& map, std::string& error) {
    // A missing file is not tested for here: it reads as empty text, which the check below rejects
    // before parsing, with nothing between the brackets of the message.
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    engine::Value value;
    std::string why;
    if (text.empty() || !engine::plist::parse(text.data(), text.size(), value, &why) ||
        value.getType() != engine::Value::Type::MAP) {
        error = path.string() + ": cannot be read (" + why + ")";
        return false;
    }
    map = value.asValueMap();
    return true;
}

bool mergePlistEntries(const stdfs::path& path, const engine::ValueMap& entries, std::string& error) {
    engine::ValueMap data;
    std::string unread;
    // An unreadable file counts as an empty map. The reason goes to a local string, so the
    // caller's error stays unset when the merge then succeeds.
    if (!readPlist(path, data, unread)) data.clear();
    for (const auto& named : entries) {
        engine::ValueMap entry;
        auto found = data.find(named.first);
        // An entry that is not a map cannot take keys, so it is replaced by a new one.
        if (found != data.end() && found->second.getType() == engine::Value::Type::MAP) entry = found->second.asValueMap();
        // Keys already there win: {a: 1} merged with {a: 2, b: 3} gives {a: 1, b: 3}.
        for (const auto& key : named.second.asValueMap())
            if (!entry.count(key.first)) entry[key.first] = key.second;
        data[named.first] = engine::Value(std::move(entry));
    }
    return writePlist(path, data, error);
}

bool saveAnimation(const stdfs::path& path, const zirwriter::Animation& animation, std::string& error) {
    std::error_code ec;
    stdfs::create_directories(path.parent_path(), ec);
    // The error code is tested rather than the return value, because create_directories also
    // returns false when the folder already exists.
    if (ec || !animation.save(path.string())) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool savePng(const stdfs::path& path, const std::vector<unsigned char>& rgba, int w, int h, std::string& error) {
    std::error_code ec;
    stdfs::create_directories(path.parent_path(), ec);
    engine::Image image;
    if (!image.initWithRawData(rgba.data(), rgba.size(), w, h, true)) {
        error = "cannot make the picture " + path.string();
        return false;
    }
    const std::vector<unsigned char> png = image.encodePNG();
    if (png.empty()) {
        error = "cannot encode " + path.string();
        return false;
    }
    return writeBytes(path, png.data(), png.size(), error);
}

bool appendLineTexts(const stdfs::path& root, const char* heading, const LineText* texts, size_t count,
                     std::string& error) {
    for (const std::string& code : languages()) {
        // A pointer to member picks the column once per language. A code other than "de" and
        // "es_MX" gets the English wording.
        const char* LineText::*wording =
            code == "de" ? &LineText::de : code == "es_MX" ? &LineText::esMX : &LineText::en;
        const stdfs::path file = root / "lang" / (code + ".res");
        std::error_code ec;
        stdfs::create_directories(file.parent_path(), ec);
        // Append mode keeps the lines already in the file, so calling this twice on the same file
        // writes the texts twice.
        std::ofstream out(file, std::ios::app | std::ios::binary);
        if (!out) {
            error = "cannot write " + file.string();
            return false;
        }
        out << "# " << heading << "\n";
        for (size_t i = 0; i < count; ++i) out << texts[i].key << " " << texts[i].*wording << "\n";
        // Flushing here brings out a failed write while it can still be reported; the stream's
        // destructor would drop it.
        if (!out.flush()) {
            error = "cannot write " + file.string();
            return false;
        }
    }
    return true;
}

Picture::Picture(int w, int h) : _w(w), _h(h), _px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}

void Picture::set(int x, int y, Rgb c, unsigned char a) {
    if (x < 0 || y < 0 || x >= _w || y >= _h) return;
    unsigned char* p = &_px[(static_cast<size_t>(y) * static_cast<size_t>(_w) + static_cast<size_t>(x)) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = a;
}

void Picture::disc(float cx, float cy, float r, Rgb c) {
    // Only the square around the circle is visited. Its bounds may lie outside the picture, since
    // set clips them.
    for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
        for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x)
            if (std::hypot(x - cx, y - cy) <= r) set(x, y, c);
}

void Picture::rect(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) set(x, y, c);
}

void Picture::roundedFill(float radius, Rgb c) {
    for (int y = 0; y < _h; ++y)
        for (int x = 0; x < _w; ++x) {
            // How far x lies beyond the corner centres, 0 between them. At width 160 and radius
            // 29, x = 0 and x = 159 both give 29. A pixel outside the corner squares has at most
            // one such distance, never above the radius, so it is filled.
            const float dx = std::max(0.f, std::max(radius - x, x - (_w - 1 - radius)));
            const float dy = std::max(0.f, std::max(radius - y, y - (_h - 1 - radius)));
            if (dx * dx + dy * dy <= radius * radius) set(x, y, c);
        }
}

bool Picture::save(const stdfs::path& path, std::string& error) const { return savePng(path, _px, _w, _h, error); }

}  // namespace drawing
}  // namespace democontent
