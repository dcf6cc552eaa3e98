#pragma once
// Correctly rounded conversion of a decimal w * 10^e10 to the nearest double (ties to even),
// for the parser's numbers. Internal to the JSON library.

#include <cstdint>

namespace json {
namespace detail {

// Sets `out` to the double nearest to w * 10^e10 and returns true, or returns false when the
// fast methods cannot decide (the caller then converts the digits another way). Values beyond
// the double range give infinity, values below half the smallest subnormal give zero.
bool decimalToDouble(std::uint64_t w, std::int64_t e10, double& out);

}  // namespace detail
}  // namespace json
