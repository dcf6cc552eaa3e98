#pragma once
// Internal: the effects the mixer runs. Not a public header.

#include <cstddef>
#include <vector>

#include "fmod/Common.h"

namespace soundlib {
namespace detail {

// One effect instance: its parameters and its processing state. Memory (the echo's delay line)
// is allocated at creation, so processing never allocates.
class DspState {
public:
    // False for a type number that is not an effect.
    static bool isKnownType(int type);
    DspState(int type, int mixRate);

    int type() const { return _type; }
    // ERR_INVALID_PARAM for an index beyond 1 or a value out of range (the old value is kept).
    Result setParameter(int index, float value);
    Result getParameter(int index, float* value) const;
    float parameter(int index) const { return _params[index]; }
    // Clears the filter history and the delay line (when attached to a new channel).
    void reset();
    // Processes interleaved stereo in place.
    void process(float* frames, int count);
    // Whether this is a low-pass or high-pass filter (what `processFilters` runs).
    bool isFilter() const;
    // Runs `n` (1 to kFilterGroup) filters side by side, filter k on its own buffer k of `count`
    // interleaved stereo frames: each sample gets exactly the arithmetic of `process`, the
    // channels' recursions interleaved so that they do not wait on each other.
    static constexpr int kFilterGroup = 8;
    static void processFilters(DspState* const* filters, float* const* buffers, int n, int count);

private:
    void updateBiquad();
    // processFilters with the filters in `Vectors` pairs (f and b padded to 2 * Vectors).
    template <int Vectors>
    static void filterSideBySide(DspState* const* f, float* const* b, int n, int count);

    int _type;
    int _rate;
    float _params[2];
    bool _dirty = true;
    // Biquad, transposed direct form II, per output channel.
    float _b0 = 1, _b1 = 0, _b2 = 0, _a1 = 0, _a2 = 0;
    float _z1[2] = {0, 0}, _z2[2] = {0, 0};
    // Echo.
    std::vector<float> _delay;
    std::size_t _delayFrames = 0;
    std::size_t _writeAt = 0;
};

}  // namespace detail
}  // namespace soundlib
