#pragma once
// The container's byte source: a plain file first, the packaged assets second, or a buffer in
// memory. One reader belongs to one user; it is not thread-safe.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace KDX {

class FileReader {
  public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens `path` as a plain file, else as a packaged asset (the path inside the asset root; a
    // path with a ".." component or an absolute one is not looked up there). Logs the attempts.
    // Returns whether it opened; a previously open source is closed first.
    bool open(const std::string& path);
    // Reads from a copy held in memory instead of a file. Always opens.
    void openBuffer(std::vector<uint8_t> bytes);
    void close();

    // Absolute position in bytes; positions beyond the end are allowed (reads then give nothing).
    void seekg(uint64_t position);
    uint64_t tellg() const { return m_position; }
    // Reads up to `length` bytes at the position and advances it. Returns the bytes read, which is
    // less than `length` only at the end of the data or on a read failure.
    size_t read(void* buffer, size_t length);
    // Total size of the source in bytes (0 when closed).
    uint64_t size() const { return m_size; }
    // Bytes from the position to the end (0 at or past the end).
    uint64_t remaining() const { return m_position < m_size ? m_size - m_position : 0; }

    explicit operator bool() const { return m_open; }

  private:
    bool openFile(const std::string& diskPath);

    std::FILE* m_file = nullptr;
    std::vector<uint8_t> m_buffer;  // memory mode
    bool m_memory = false;
    bool m_open = false;
    uint64_t m_position = 0;
    uint64_t m_filePosition = 0;  // where the stdio stream stands, to skip redundant seeks
    uint64_t m_size = 0;
};

}  // namespace KDX
