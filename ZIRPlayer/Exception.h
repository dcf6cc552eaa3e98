#pragma once
// Failures of the animation player.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ZIR {

// what() is always "ZIR runtime exception"; the code tells the kind, getDetail() the reason.
class Exception : public std::runtime_error {
  public:
    // No reader or renderer after a successful open; a render target that cannot be made.
    static constexpr uint16_t ERR_CREATE = 0x4000;
    // A texture or target without a GL object; more masks closed than opened. Also the number
    // printed by the frame-seek warning.
    static constexpr uint16_t ERR_MISSING = 0x4001;
    // A frame that cannot be interpreted: unknown block id or opcode, an index outside its table,
    // a block or program that overruns its frame.
    static constexpr uint16_t ERR_FRAME = 0x4100;
    // The ".zir" file cannot be opened, or its blocks are missing, inconsistent or damaged.
    static constexpr uint16_t ERR_OPEN = 0x5002;

    explicit Exception(uint16_t code, std::string detail = std::string())
        : std::runtime_error("ZIR runtime exception"), m_code(code), m_detail(std::move(detail)) {}

    uint16_t getCode() const { return m_code; }
    const std::string& getDetail() const { return m_detail; }

  private:
    uint16_t m_code;
    std::string m_detail;
};

}  // namespace ZIR
