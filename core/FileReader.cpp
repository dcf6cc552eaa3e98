/*
 * Serves bytes from one of two sources behind one set of calls: a file stream, or a whole asset
 * held in memory when the stream cannot open the path. Opening picks the source and sets `_open`
 * and `_fromFile`, and the other methods branch on those flags. Closing restores the state of a
 * new object, so one reader can be opened repeatedly.
 */
#include "FileReader.h"

#include <algorithm>
#include <cstring>

#include "engine/FileUtils.h"

namespace vq {

FileReader::FileReader(const std::string& path) { open(path); }

FileReader::~FileReader() { close(); }

bool FileReader::open(const std::string& path) {
    close();
    _stream.clear();
    _stream.open(path, std::ios::in | std::ios::binary);
    if (_stream.is_open()) {
        _open = true;
        _fromFile = true;
        return true;
    }
    _stream.clear();
    // The packaged assets: found through the engine's search paths.
    _assetPosition = 0;
    // An empty path never reaches the engine. On failure both flags are still false from `close`,
    // so the reader stays closed.
    if (path.empty() || !engine::FileUtils::getInstance()->readFile(path, _asset)) {
        _asset.clear();
        return false;
    }
    _assetLength = static_cast<int64_t>(_asset.size());
    _open = true;
    _fromFile = false;
    return true;
}

size_t FileReader::read(void* buffer, size_t length) {
    if (!_open || !buffer || length == 0) return 0;
    if (_fromFile) {
        _stream.read(static_cast<char*>(buffer), static_cast<std::streamsize>(length));
        // A read cut short by the end still reports its bytes here: 100 asked with 30 left gives
        // 30.
        const std::streamsize got = _stream.gcount();
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
    const int64_t left = std::max<int64_t>(0, _assetLength - _assetPosition);
    // With length 10, position 8 and 5 bytes asked, 2 are copied; the next read returns 0.
    const size_t n = std::min<size_t>(length, static_cast<size_t>(left));
    if (n > 0) std::memcpy(buffer, _asset.data() + _assetPosition, n);
    _assetPosition += static_cast<int64_t>(n);
    return n;
}

void FileReader::seekg(int64_t offset, int origin) {
    if (!_open) return;
    if (_fromFile) {
        const std::ios::seekdir dir = origin == 2 ? std::ios::end : origin == 1 ? std::ios::cur : std::ios::beg;
        // A read that hit the end leaves the stream failed, and a failed stream refuses to seek,
        // so the flags are cleared first.
        _stream.clear();
        _stream.seekg(offset, dir);
        return;
    }
    const int64_t base = origin == 2 ? _assetLength : origin == 1 ? _assetPosition : 0;
    // For length 100 and origin 2, offset -30 gives 70, while offset 5 gives 105 and is clamped to
    // 100.
    _assetPosition = std::clamp<int64_t>(base + offset, 0, _assetLength);
}

int64_t FileReader::tellg() {
    if (!_open) return -1;
    if (_fromFile) return static_cast<int64_t>(_stream.tellg());
    return _assetPosition;
}

void FileReader::seekToEnd() { seekg(0, 2); }

bool FileReader::eof() const {
    if (!_open) return true;
    // A stream reports its end only after a read has tried to pass it; an asset does so as soon as
    // the position equals the length.
    if (_fromFile) return _stream.eof();
    return _assetPosition >= _assetLength;
}

void FileReader::close() {
    if (_fromFile && _stream.is_open()) _stream.close();
    _asset.clear();
    _asset.shrink_to_fit();
    _assetPosition = _assetLength = 0;
    _open = false;
    _fromFile = false;
}

}  // namespace vq
