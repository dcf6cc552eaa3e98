#pragma once
// A KDX file: two leading 32-bit words (written as 10 and 0, never checked) and one root group,
// which is this object (a mapped group, type 2, unless the file says otherwise).

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "container/Block.h"
#include "container/FileReader.h"

namespace KDX {

class Dao : public BlockMappedGroup {
  public:
    enum Mode : int { MODE_READ = 0, MODE_WRITE = 1 };

    // A closed container for `name` (a plain path, or a path inside the packaged assets).
    explicit Dao(const std::string& name = std::string());
    ~Dao() override;

    // Read mode: opens the reader and reads the leading words; write mode: creates (truncating) the
    // output file and writes them. False when the file cannot be opened.
    virtual bool open(int mode);
    // Opens for reading from a copy of `bytes` instead of a file. Always true.
    bool openBuffer(std::vector<uint8_t> bytes);
    // Flushes and closes the output, closes the reader.
    virtual void close();
    // Opens for reading when needed, then reads the root header into this object. False when the
    // file cannot be opened; Exception BAD_LAYOUT when the root header is missing, not a group, or
    // its payload runs past the end of the file.
    virtual bool loadHeader();
    // loadHeader, then builds the whole tree under the root (replacing any children). False when
    // the file cannot be opened; Exception on a damaged file.
    virtual bool load();
    // Opens for writing when needed and writes the leading words' file with the whole tree.
    virtual bool save();
    // Writes the leading words and the tree to `out` (no file involved).
    void saveTo(std::ostream& out);
    virtual FileReader& getIStream() { return m_reader; }
    virtual std::ostream& getOStream() { return m_output; }
    virtual void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    // The first direct child of the root with this type and id; made (and appended) when there is
    // none; null for a type that cannot be made.
    virtual Block* getBlockById(uint8_t type, uint8_t id);
    // A new block of the type (0 plain, 1 group, 2 mapped, 3 named, 4 data, 5 hashed mapped),
    // owned by the caller; null for any other type.
    virtual Block* createBlockByType(uint8_t type);
    // True when the root's computed and stored hash texts are equal and not empty.
    bool verifyHash() const;

    bool isOpen() const { return m_open; }
    int getMode() const { return m_mode; }
    uint32_t getLeadingWord(int i) const { return m_words[i & 1]; }

  protected:
    void readLeadingWords();

    std::string m_name;
    bool m_open = false;
    int m_mode = MODE_READ;
    FileReader m_reader;
    std::ofstream m_output;
    uint32_t m_words[2] = {10, 0};
};

}  // namespace KDX
