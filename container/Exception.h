#pragma once
// Failures of the KDX container.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace KDX {

// Thrown by the block builders and walkers. what() is always "KDX exception"; the code tells the
// kind and getDetail() a readable reason (which block, which bound).
class Exception : public std::runtime_error {
  public:
    // A child whose block type cannot be built (0 or above 5).
    static constexpr uint16_t BAD_BLOCK_TYPE = 0x4000;
    // A header, table, name or payload that does not fit in its parent or in the file (a truncated
    // or damaged file), or a tree nested deeper than the walkers accept.
    static constexpr uint16_t BAD_LAYOUT = 0x4002;

    explicit Exception(uint16_t code, std::string detail = std::string())
        : std::runtime_error("KDX exception"), m_code(code), m_detail(std::move(detail)) {}

    uint16_t getCode() const { return m_code; }
    const std::string& getDetail() const { return m_detail; }

  private:
    uint16_t m_code;
    std::string m_detail;
};

}  // namespace KDX
