/*
 * Serves bytes from a stdio file or from a buffer in memory behind one position and one size.
 * Opening either kind closes the previous source and then records the total size, and read() clips
 * each request against that size before it touches the data. Seeking only stores a number; the
 * stdio stream is moved by the next read, and only if it stands somewhere else.
 */
#include "container/FileReader.h"

#include <sys/stat.h>

#include <climits>
#include <cstring>

#include "engine/FileUtils.h"
#include "engine/Log.h"

namespace KDX {

FileReader::~FileReader() { close(); }

bool FileReader::openFile(const std::string& diskPath) {
    std::FILE* f = std::fopen(diskPath.c_str(), "rb");
    if (!f) return false;
    // Only regular files: a folder or a device has no meaningful size to check blocks against.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    if (std::fseek(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return false;
    }
    long end = std::ftell(f);
    // The rewind matters beyond the error check: m_filePosition starts at 0, and the first read
    // skips its own seek on the strength of that.
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    m_file = f;
    m_size = static_cast<uint64_t>(end);
    m_position = 0;
    m_filePosition = 0;
    m_open = true;
    return true;
}

bool FileReader::open(const std::string& path) {
    close();
    engine::logPrint(engine::LOG_VERBOSE, "KDX", "A_FileReader::open %s", path.c_str());
    if (!path.empty() && openFile(path)) return true;
    engine::logPrint(engine::LOG_VERBOSE, "KDX", "B_FileReader::open %s", path.c_str());
    if (!path.empty() && !engine::FileUtils::isAbsolutePath(path) && !engine::FileUtils::hasParentReference(path) &&
        openFile(engine::FileUtils::getInstance()->getAssetRoot() + path)) {
        return true;
    }
    engine::logPrint(engine::LOG_VERBOSE, "KDX", "FileReader::open false2");
    return false;
}

void FileReader::openBuffer(std::vector<uint8_t> bytes) {
    close();
    m_buffer = std::move(bytes);
    m_memory = true;
    m_size = m_buffer.size();
    m_position = 0;
    m_open = true;
}

void FileReader::close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_memory = false;
    m_open = false;
    m_position = 0;
    m_filePosition = 0;
    m_size = 0;
}

void FileReader::seekg(uint64_t position) { m_position = position; }

size_t FileReader::read(void* buffer, size_t length) {
    if (!m_open || length == 0 || m_position >= m_size) return 0;
    uint64_t left = m_size - m_position;
    // Clips the request to what is left: at position 90 of 100 bytes, asking for 64 gives 10.
    size_t n = length < left ? length : static_cast<size_t>(left);
    if (m_memory) {
        std::memcpy(buffer, m_buffer.data() + m_position, n);
        m_position += n;
        return n;
    }
    if (m_filePosition != m_position) {
        // fseek takes a long, so where long has 32 bits a position above LONG_MAX cannot be passed
        // on; the read then gives 0 bytes and leaves the position alone.
        if (m_position > static_cast<uint64_t>(LONG_MAX) ||
            std::fseek(m_file, static_cast<long>(m_position), SEEK_SET) != 0) {
            return 0;
        }
        m_filePosition = m_position;
    }
    size_t got = std::fread(buffer, 1, n, m_file);
    m_position += got;
    m_filePosition = m_position;
    return got;
}

}  // namespace KDX
