#include "fmod/Dsp.h"

#include <algorithm>
#include <cmath>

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

void DspState::process(float* frames, int count) {
    switch (_type) {
    case DSP_TYPE_LOWPASS:
    case DSP_TYPE_HIGHPASS: {
        if (_dirty) {
            updateBiquad();
            _dirty = false;
        }
        for (int ch = 0; ch < 2; ++ch) {
            float z1 = _z1[ch], z2 = _z2[ch];
            float* p = frames + ch;
            for (int i = 0; i < count; ++i, p += 2) {
                const float x = *p;
                const float y = _b0 * x + z1;
                z1 = _b1 * x - _a1 * y + z2;
                z2 = _b2 * x - _a2 * y;
                *p = y;
            }
            _z1[ch] = z1;
            _z2[ch] = z2;
        }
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
