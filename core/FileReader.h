#pragma once
// Reads a plain file, or when there is none by that path, a packaged asset of the host's asset
// manager (found through the engine's file utilities on this platform). One object per user;
// failures are reported by results, never thrown.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vq {

class FileReader {
public:
    FileReader() = default;
    // Opens `path` at once (see `open`).
    explicit FileReader(const std::string& path);
    // Closes an open source.
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens `path` as a plain file in raw byte mode, else as a packaged asset (the path resolved
    // by the engine's search paths). False when neither exists. Closes a previous source first.
    bool open(const std::string& path);
    bool isOpen() const { return _open; }
    // Reads up to `length` bytes into `buffer`; the number of bytes read (0 on failure or at the end).
    size_t read(void* buffer, size_t length);
    // Moves the position: origin 0 from the start, 1 from the current position, 2 from the end.
    // Positions are clamped to 0..length for assets.
    void seekg(int64_t offset, int origin);
    // The current position in bytes (-1 when nothing is open).
    int64_t tellg();
    void seekToEnd();
    // True when the end was reached (or nothing is open).
    bool eof() const;
    void close();

private:
    bool _open = false;
    bool _fromFile = false;
    std::ifstream _stream;
    // The packaged asset: its whole bytes, the position and the length.
    std::vector<unsigned char> _asset;
    int64_t _assetPosition = 0;
    int64_t _assetLength = 0;
};

}  // namespace vq
