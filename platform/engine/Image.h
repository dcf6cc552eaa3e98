#pragma once
// A decoded picture: PNG, JPEG or WebP by content, straight (not premultiplied) pixels, RGBA 4 bytes
// per pixel when the picture has alpha, else RGB 3 bytes; grey, palette and 16-bit forms are
// expanded. Rows run top to bottom. Thread-safe (no shared state), so loader threads decode too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class Image : public Ref {
  public:
    enum class Format { UNKNOWN, PNG, JPG, WEBP, RAW_DATA };

    Image();
    ~Image() override;

    // Reads the file through the file utilities. False (logged) when missing or undecodable.
    bool initWithImageFile(const std::string& path);
    // Decodes bytes (format by content). False (logged) on anything it cannot decode.
    bool initWithImageData(const unsigned char* data, size_t length);
    // Takes raw straight pixels (RGBA8888 when `bitsPerComponent` 8 and alpha, else RGB888) of
    // `width` x `height`, top row first; copies them.
    bool initWithRawData(const unsigned char* data, size_t length, int width, int height, bool hasAlpha);

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    const unsigned char* getData() const { return _data.data(); }
    unsigned char* getData() { return _data.data(); }
    size_t getDataLen() const { return _data.size(); }
    bool hasAlpha() const { return _hasAlpha; }
    // 32 (RGBA) or 24 (RGB).
    int getBitPerPixel() const { return _hasAlpha ? 32 : 24; }
    Format getFileType() const { return _fileType; }
    const std::string& getFilePath() const { return _filePath; }

    // Writes a PNG (RGB when `asRGB`, dropping alpha; else RGBA when the image has alpha) or, for a
    // ".jpg"/".jpeg" name, a JPEG. `path` is a disk path; writes inside the writable folder go
    // through a temporary file. False (logged) on failure.
    bool saveToFile(const std::string& path, bool asRGB = false) const;

    // Encodes to PNG bytes in memory (empty on failure).
    std::vector<unsigned char> encodePNG(bool asRGB = false) const;

  private:
    bool decodePNG(const unsigned char* data, size_t length);
    bool decodeJPEG(const unsigned char* data, size_t length);
    bool decodeWEBP(const unsigned char* data, size_t length);

    std::vector<unsigned char> _data;
    int _width = 0;
    int _height = 0;
    bool _hasAlpha = false;
    Format _fileType = Format::UNKNOWN;
    std::string _filePath;
};

}  // namespace engine
