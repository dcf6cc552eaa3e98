#include "fmod/Dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace soundlib {
namespace detail {

namespace {

struct ParamRange {
    float min, max, def;
};

// Ranges of parameters 0 and 1 per type.
bool rangesOf(int type, ParamRange out[2]) {
    switch (type) {
    case DSP_TYPE_LOWPASS:
    case DSP_TYPE_HIGHPASS:
        out[0] = {10.f, 22000.f, 5000.f};
        out[1] = {1.f, 10.f, 1.f};
        return true;
    case DSP_TYPE_ECHO:
        out[0] = {1.f, 5000.f, 500.f};
        out[1] = {0.f, 100.f, 50.f};
        return true;
    case DSP_TYPE_PITCHSHIFT:
        out[0] = {0.5f, 2.f, 1.f};
        out[1] = {256.f, 4096.f, 1024.f};
        return true;
    case DSP_TYPE_SFXREVERB:
        out[0] = {100.f, 20000.f, 1500.f};
        out[1] = {0.f, 300.f, 20.f};
        return true;
    default:
        return false;
    }
}

// Four floats as one value of the compiler's vector extension: two channels of two filters.
typedef float Float4 __attribute__((vector_size(16)));
typedef double Double2 __attribute__((vector_size(16)));

// One stereo frame at `l` and one at `r` as lanes (0, 1) and (2, 3), and back. Each frame's
// eight bytes move as one double, so that the halves load and store straight into place.
inline Float4 loadFrames(const float* l, const float* r) {
    double x, y;
    std::memcpy(&x, l, sizeof x);
    std::memcpy(&y, r, sizeof y);
    return Float4(Double2{x, y});
}

inline void storeFrames(Float4 v, float* l, float* r) {
    const Double2 d = Double2(v);
    const double x = d[0], y = d[1];
    std::memcpy(l, &x, sizeof x);
    std::memcpy(r, &y, sizeof y);
}

constexpr float kEchoDry = 1.0f;
constexpr float kEchoWet = 0.5f;
constexpr float kMaxEchoMs = 5000.f;

}  // namespace

bool DspState::isKnownType(int type) {
    ParamRange r[2];
    return rangesOf(type, r);
}

DspState::DspState(int type, int mixRate) : _type(type), _rate(mixRate) {
    ParamRange r[2] = {{0, 0, 0}, {0, 0, 0}};
    rangesOf(type, r);
    _params[0] = r[0].def;
    _params[1] = r[1].def;
    if (type == DSP_TYPE_ECHO) {
        _delay.assign((size_t(kMaxEchoMs * mixRate / 1000.f) + 1) * 2, 0.f);
    }
}

Result DspState::setParameter(int index, float value) {
    ParamRange r[2];
    if (index < 0 || index > 1 || !rangesOf(_type, r)) return ERR_INVALID_PARAM;
    if (!(value >= r[index].min && value <= r[index].max)) return ERR_INVALID_PARAM;
    _params[index] = value;
    _dirty = true;
    return OK;
}

Result DspState::getParameter(int index, float* value) const {
    if (index < 0 || index > 1) return ERR_INVALID_PARAM;
    if (value) *value = _params[index];
    return OK;
}

void DspState::reset() {
    _z1[0] = _z1[1] = _z2[0] = _z2[1] = 0;
    std::fill(_delay.begin(), _delay.end(), 0.f);
    _writeAt = 0;
    _dirty = true;
}

void DspState::updateBiquad() {
    // Cookbook biquad; the cut-off stays below the Nyquist frequency of the mixer.
    const double f0 = std::min<double>(_params[0], 0.45 * _rate);
    const double q = _params[1];
    const double w0 = 2.0 * M_PI * f0 / _rate;
    const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * q);
    double b0, b1, b2;
    if (_type == DSP_TYPE_LOWPASS) {
        b0 = (1 - cw) / 2;
        b1 = 1 - cw;
        b2 = (1 - cw) / 2;
    } else {
        b0 = (1 + cw) / 2;
        b1 = -(1 + cw);
        b2 = (1 + cw) / 2;
    }
    const double a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
    _b0 = float(b0 / a0);
    _b1 = float(b1 / a0);
    _b2 = float(b2 / a0);
    _a1 = float(a1 / a0);
    _a2 = float(a2 / a0);
}

bool DspState::isFilter() const { return _type == DSP_TYPE_LOWPASS || _type == DSP_TYPE_HIGHPASS; }

template <int Vectors>
void DspState::filterSideBySide(DspState* const* f, float* const* b, int n, int count) {
    Float4 b0[Vectors], b1[Vectors], b2[Vectors], a1[Vectors], a2[Vectors], z1[Vectors], z2[Vectors];
    for (int v = 0; v < Vectors; ++v) {
        const DspState& l = *f[2 * v];
        const DspState& r = *f[2 * v + 1];
        b0[v] = Float4{l._b0, l._b0, r._b0, r._b0};
        b1[v] = Float4{l._b1, l._b1, r._b1, r._b1};
        b2[v] = Float4{l._b2, l._b2, r._b2, r._b2};
        a1[v] = Float4{l._a1, l._a1, r._a1, r._a1};
        a2[v] = Float4{l._a2, l._a2, r._a2, r._a2};
        z1[v] = Float4{l._z1[0], l._z1[1], r._z1[0], r._z1[1]};
        z2[v] = Float4{l._z2[0], l._z2[1], r._z2[0], r._z2[1]};
    }
    // The buffers in locals: the stores cannot reach them, so they stay in registers.
    float* l[Vectors];
    float* r[Vectors];
    for (int v = 0; v < Vectors; ++v) {
        l[v] = b[2 * v];
        r[v] = b[2 * v + 1];
    }
    for (int i = 0; i < count * 2; i += 2) {
        // Unrolled, so that the histories stay in registers.
#pragma GCC unroll 4
        for (int v = 0; v < Vectors; ++v) {
            const Float4 x = loadFrames(l[v] + i, r[v] + i);
            const Float4 y = b0[v] * x + z1[v];
            z1[v] = b1[v] * x - a1[v] * y + z2[v];
            z2[v] = b2[v] * x - a2[v] * y;
            storeFrames(y, l[v] + i, r[v] + i);
        }
    }
    for (int k = 0; k < n; ++k) {
        DspState& s = *f[k];
        const int v = k / 2, lane = 2 * (k % 2);
        s._z1[0] = z1[v][lane];
        s._z1[1] = z1[v][lane + 1];
        s._z2[0] = z2[v][lane];
        s._z2[1] = z2[v][lane + 1];
    }
}

void DspState::processFilters(DspState* const* filters, float* const* buffers, int n, int count) {
    if (n <= 1) {
        if (n == 1) filters[0]->process(buffers[0], count);
        return;
    }
    // Lanes 0..3 of vector v are filter 2v's left and right, then filter 2v + 1's. With an odd
    // count the last filter takes both halves of its vector: the same arithmetic on the same
    // input, so both halves store the same samples.
    DspState* f[kFilterGroup];
    float* b[kFilterGroup];
    for (int k = 0; k < kFilterGroup; ++k) {
        const int from = k < n ? k : n - 1;
        f[k] = filters[from];
        b[k] = buffers[from];
        if (f[k]->_dirty) {
            f[k]->updateBiquad();
            f[k]->_dirty = false;
        }
    }
    switch ((n + 1) / 2) {
    case 1: filterSideBySide<1>(f, b, n, count); break;
    case 2: filterSideBySide<2>(f, b, n, count); break;
    case 3: filterSideBySide<3>(f, b, n, count); break;
    default: filterSideBySide<4>(f, b, n, count); break;
    }
}

void DspState::process(float* frames, int count) {
    switch (_type) {
    case DSP_TYPE_LOWPASS:
    case DSP_TYPE_HIGHPASS: {
        if (_dirty) {
            updateBiquad();
            _dirty = false;
        }
        // Both channels in one pass: each one's recursion waits on its previous sample, so the
        // two independent chains run side by side.
        const float b0 = _b0, b1 = _b1, b2 = _b2, a1 = _a1, a2 = _a2;
        float l1 = _z1[0], l2 = _z2[0], r1 = _z1[1], r2 = _z2[1];
        float* p = frames;
        for (int i = 0; i < count; ++i, p += 2) {
            const float xl = p[0], xr = p[1];
            const float yl = b0 * xl + l1;
            const float yr = b0 * xr + r1;
            l1 = b1 * xl - a1 * yl + l2;
            r1 = b1 * xr - a1 * yr + r2;
            l2 = b2 * xl - a2 * yl;
            r2 = b2 * xr - a2 * yr;
            p[0] = yl;
            p[1] = yr;
        }
        _z1[0] = l1;
        _z2[0] = l2;
        _z1[1] = r1;
        _z2[1] = r2;
        break;
    }
    case DSP_TYPE_ECHO: {
        if (_dirty) {
            _delayFrames = std::max<size_t>(1, size_t(_params[0] * _rate / 1000.f));
            _delayFrames = std::min(_delayFrames, _delay.size() / 2 - 1);
            _dirty = false;
        }
        const size_t ring = _delay.size() / 2;
        const float fb = _params[1] / 100.f;
        for (int i = 0; i < count; ++i) {
            size_t readAt = (_writeAt + ring - _delayFrames) % ring;
            for (int ch = 0; ch < 2; ++ch) {
                const float x = frames[i * 2 + ch];
                const float d = _delay[readAt * 2 + ch];
                frames[i * 2 + ch] = kEchoDry * x + kEchoWet * d;
                _delay[_writeAt * 2 + ch] = x + fb * d;
            }
            _writeAt = (_writeAt + 1) % ring;
        }
        break;
    }
    default:
        // Pitch shift and reverb keep their parameters and pass the sound through.
        break;
    }
}

}  // namespace detail
}  // namespace soundlib
