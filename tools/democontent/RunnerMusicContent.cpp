/*
 * Synthesizes loops, sound effects and speech-like lines from sines and seeded noise, and writes
 * them below a root folder with a track list for each of ten levels. A Groove carries tempo, root
 * note and length; an instrument function takes its chords from it, mixes the notes into a Loop
 * and returns the samples scaled to a set peak. The writer renders a level's members on the
 * four-bar run loop and some of them again on the eight-second band track. Audio and track list
 * take the loop length from the same function, so they agree. The first failed write ends the job.
 */
#include "RunnerMusicContent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "Drawing.h"
#include "Sounds.h"
#include "engine/Value.h"

namespace democontent {

namespace stdfs = std::filesystem;

namespace {

constexpr int kRate = 22050;
constexpr int kLevels = 10;
constexpr double kPi = 3.14159265358979323846;
constexpr int kBars = 4;
// The band levels' tracks: 8 s at 96 + 6 x level beats a minute (see Sounds.cpp).
constexpr double kBandTrackSeconds = 8.0;

// The progression I, V, vi, IV as semitones from the level's root, one chord a bar (as the band
// levels' tracks play it).
const int kChords[4][3] = {{0, 4, 7}, {7, 11, 14}, {9, 12, 16}, {5, 9, 12}};

// Equal temperament: twelve semitones double the frequency, so 0 gives 440 Hz, 12 gives 880 and
// -12 gives 220.
double noteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }
// Steps up five semitones a level and folds into one octave, from -12 to -1. Level 1 gives -12,
// level 2 gives -7, and level 4 gives -12 + 15 % 12 = -9. Five shares no factor with twelve, so
// the ten levels get ten different roots.
int levelRoot(int level) { return -12 + ((level - 1) * 5) % 12; }

// A fixed noise source, so the files are the same at every run.
struct Noise {
    uint32_t state;
    float next() {
        // Unsigned arithmetic wraps at 32 bits by definition, which the generator relies on.
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, which a float holds exactly, and maps them to -1 up to but not
        // including 1.
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    // From 0 up to but not including 1; speech() relies on that upper bound when it picks a table
    // row.
    double unit() { return (next() + 1.0) * 0.5; }
};

// A loop being written: what rings past its end comes in again at its start, so it loops without
// a seam.
class Loop {
public:
    // `frames` must not be zero, because add() takes the position modulo the size.
    explicit Loop(size_t frames) : _s(frames, 0.0f) {}
    void add(size_t at, double v) { _s[at % _s.size()] += static_cast<float>(v); }
    size_t size() const { return _s.size(); }
    // Scales the loudest sample to `peak`, whatever the number of overlapping notes, so
    // instruments can add up freely without clipping. An all-zero loop is left as it is, to avoid
    // dividing by zero. The samples are moved out, so the loop must not be used afterwards.
    std::vector<float> take(float peak) {
        float m = 0;
        for (float v : _s) m = std::max(m, std::fabs(v));
        if (m > 0)
            for (float& v : _s) v *= peak / m;
        return std::move(_s);
    }

private:
    std::vector<float> _s;
};

// What an instrument needs to know of a track. The length is kept in frames, so seconds() gives
// the rounded length of the real file, while beat() and bar() follow from the tempo alone.
struct Groove {
    double bpm;
    int root;
    size_t frames;
    double beat() const { return 60.0 / bpm; }
    double bar() const { return 4 * beat(); }
    double seconds() const { return double(frames) / kRate; }
    // `t` is in seconds and must not be negative. At 120 beats a minute a bar lasts 2 s, so t = 5
    // falls in bar 2 and gives {9, 12, 16}. The modulo is needed for fast band tracks: at 156
    // beats a minute 8 s hold 5.2 bars, and bar 4 starts the progression again.
    const int* chordAt(double t) const { return kChords[static_cast<int>(t / bar()) % 4]; }
};

// Seconds to the nearest frame; start positions and lengths both go through here, so they round
// alike.
size_t at(double seconds) { return static_cast<size_t>(std::lround(seconds * kRate)); }

// A harmonic tone with a vowel colour: harmonics weighted by two formant bumps. The weights are
// worked out again only when the pitch or the first formant has moved, which keeps it cheap.
class Vowel {
public:
    // One weight for each harmonic. The object remembers the last pitch and formants, so each note
    // or voice uses its own.
    explicit Vowel(int harmonics) : _w(size_t(harmonics), 0.0) {}
    // `phase` is the fundamental's phase in radians, advanced by the caller; `hz` only places the
    // harmonics under the formants. A vibrato can therefore move the phase while `hz` stays fixed,
    // and the weights need no new calculation for it.
    double operator()(double phase, double hz, double f1, double f2) {
        // Compares with the values of the last calculation, not of the last sample, so a slow
        // glide still triggers an update once it has added up. The starting values of -1 force the
        // first calculation.
        if (std::fabs(hz - _hz) > 0.01 * hz || std::fabs(f1 - _f1) > 8 || f2 != _f2) {
            _hz = hz, _f1 = f1, _f2 = f2;
            for (size_t k = 1; k <= _w.size(); ++k) {
                const double f = hz * double(k);
                // Harmonics above half the sample rate would fold back as false tones, so they get
                // no weight. For a note of 1046.5 Hz harmonic 10 lies at 10465 Hz and stays, while
                // harmonic 11 at 11511 Hz is dropped. The 0.25 / k term keeps harmonics far from
                // both formants faintly audible.
                _w[k - 1] = f > kRate / 2.0 ? 0.0
                                            : std::exp(-std::pow((f - f1) / 180.0, 2)) +
                                                  0.6 * std::exp(-std::pow((f - f2) / 260.0, 2)) + 0.25 / double(k);
            }
        }
        double v = 0;
        for (size_t k = 1; k <= _w.size(); ++k)
            if (_w[k - 1] != 0) v += _w[k - 1] * std::sin(phase * double(k));
        return v;
    }

private:
    std::vector<double> _w;
    double _hz = -1, _f1 = -1, _f2 = -1;
};

// Soft chords and a shaker: the level's ambience.
std::vector<float> ambient(const Groove& g) {
    Loop out(g.frames);
    const int bars = static_cast<int>(std::ceil(g.seconds() / g.bar()));
    for (int b = 0; b < bars; ++b) {
        const double start = b * g.bar();
        const int* chord = kChords[b % 4];
        // Each chord rings 0.4 s into the next bar; the last one's tail wraps round to the loop's
        // start.
        const size_t from = at(start), length = at(g.bar() + 0.4);
        for (size_t i = 0; i < length; ++i) {
            const double t = double(i) / kRate;
            // Fades in over 0.35 s, holds to the end of the bar, then decays to about 4 percent
            // (exp(-3.2)) by the time the tail is cut.
            const double env = std::min(1.0, t / 0.35) * std::exp(-std::max(0.0, t - g.bar()) * 8);
            double v = 0;
            for (int n = 0; n < 3; ++n) {
                // One octave below the chord table: on level 1 the first tone is -12 + 0 - 12 =
                // -24, or 110 Hz.
                const double f = noteHz(g.root + chord[n] - 12);
                v += std::sin(2 * kPi * f * t) + 0.2 * std::sin(4 * kPi * f * t);
            }
            out.add(from + i, 0.3 * env * v);
        }
    }
    Noise n{4242};
    float prev = 0;
    const double eighth = g.beat() / 2;
    for (size_t i = 0; i < g.frames; ++i) {
        const double t = double(i) / kRate;
        const float noise = n.next();
        // The difference of neighbouring noise samples weakens the low frequencies and leaves a
        // bright hiss.
        const float hiss = noise - prev;
        prev = noise;
        // Time since the last eighth note; it falls back to zero on each eighth and so restarts
        // the decay below.
        const double in = std::fmod(t, eighth);
        out.add(i, 0.12 * hiss * std::exp(-in * 40));
    }
    return out.take(0.35f);
}

// A sung "la la" line on the chord tones, one note a beat.
std::vector<float> voice(const Groove& g) {
    Loop out(g.frames);
    // Rounded because a band track need not hold whole beats: 8 s at 102 beats a minute are 13.6,
    // which gives 14. The last note then starts at 7.65 s and its end wraps to the start.
    const int beats = static_cast<int>(std::lround(g.seconds() / g.beat()));
    const int pattern[8] = {0, 1, 2, 1, 2, 1, 0, 0};
    for (int b = 0; b < beats; ++b) {
        const double start = b * g.beat();
        if (b % 8 == 7) continue;  // a breath at the end of every second bar
        const int* chord = g.chordAt(start);
        const double hz = noteHz(g.root + chord[pattern[b % 8]]);
        const double length = g.beat() * 0.9;
        double phase = 0;
        Vowel vowel(14);
        for (size_t i = 0; i < at(length); ++i) {
            const double t = double(i) / kRate;
            // A 5.5 Hz swing of 1.2 percent that grows in over the first quarter second, so the
            // note starts on pitch.
            const double vibrato = 1.0 + 0.012 * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t * 4);
            // The phase is summed sample by sample because the pitch changes; it stays continuous
            // whatever the vibrato does.
            phase += 2 * kPi * hz * vibrato / kRate;
            // "l" then "a": the first formant opens after the onset.
            const double f1 = 350 + 400 * std::min(1.0, t / 0.06);
            // The fades of 30 ms at the start and 80 ms at the end bring the note to zero at both
            // edges, which prevents clicks.
            const double env = std::min(1.0, t / 0.03) * std::min(1.0, (length - t) / 0.08);
            out.add(at(start) + i, env * vowel(phase, hz, f1, 1150));
        }
    }
    return out.take(0.35f);
}

// Plucked strings (a delay line with a damped average), strumming the chord.
std::vector<float> guitar(const Groove& g) {
    Loop out(g.frames);
    Noise n{777};
    const double eighth = g.beat() / 2;
    const int steps = static_cast<int>(std::lround(g.seconds() / eighth));
    const bool strum[8] = {true, false, false, true, true, false, true, false};
    for (int k = 0; k < steps; ++k) {
        if (!strum[k % 8]) continue;
        const double start = k * eighth;
        const int* chord = g.chordAt(start);
        for (int s = 0; s < 3; ++s) {
            // The first string sounds an octave lower, as the root below the other two.
            const double hz = noteHz(g.root + chord[s] - (s == 0 ? 12 : 0));
            // The delay line's length sets the pitch: 110 Hz needs 22050 / 110 = 200.45, cut to
            // 200 samples. The minimum of two leaves a neighbour to average with.
            const size_t period = std::max<size_t>(2, static_cast<size_t>(kRate / hz));
            std::vector<double> line(period);
            // The noise is the pluck. One source feeds all strings, so each pluck starts from
            // different noise.
            for (double& v : line) v = n.next();
            // The strings start 12 ms apart, which turns the chord into a strum.
            const size_t from = at(start + 0.012 * s);
            for (size_t i = 0; i < at(1.2); ++i) {
                const size_t j = i % period;
                const double v = line[j];
                // Averaging with the next sample wears the high harmonics down first, and 0.996
                // damps everything a little on each pass. `v` is read before this, so the first
                // pass plays the raw noise. At the last position the neighbour is line[0], already
                // renewed in this pass, which keeps the delay even across the wrap.
                line[j] = 0.5 * (line[j] + line[(j + 1) % period]) * 0.996;
                // The first eighth of a bar is accented; the other strums play at 0.7.
                out.add(from + i, v * (k % 8 == 0 ? 1.0 : 0.7));
            }
        }
    }
    return out.take(0.35f);
}

// A walking bass line, two notes a beat.
std::vector<float> bass(const Groove& g) {
    Loop out(g.frames);
    const double eighth = g.beat() / 2;
    const int steps = static_cast<int>(std::lround(g.seconds() / eighth));
    const int pattern[8] = {0, 0, 2, 0, 1, 0, 2, 1};
    for (int k = 0; k < steps; ++k) {
        const double start = k * eighth;
        const int* chord = g.chordAt(start);
        // Two octaves below the chord table: level 1 starts at -36 semitones, or 55 Hz.
        const double hz = noteHz(g.root + chord[pattern[k % 8]] - 24);
        // A note lasts 1.6 eighths, so it still fades while the next one begins.
        for (size_t i = 0; i < at(eighth * 1.6); ++i) {
            const double t = double(i) / kRate;
            const double env = std::min(1.0, t / 0.008) * std::exp(-t * 5);
            const double s = std::sin(2 * kPi * hz * t);
            // tanh flattens the sine's peaks, which adds odd harmonics above the low fundamental.
            out.add(at(start) + i, env * (s + 0.35 * std::tanh(3 * s)));
        }
    }
    return out.take(0.4f);
}

// Kick on 1 and 3, snare on 2 and 4, hi-hat on the eighths.
std::vector<float> drums(const Groove& g) {
    Loop out(g.frames);
    Noise n{99};
    const int beats = static_cast<int>(std::lround(g.seconds() / g.beat()));
    for (int b = 0; b < beats; ++b) {
        const size_t from = at(b * g.beat());
        for (size_t i = 0; i < at(0.35); ++i) {
            const double t = double(i) / kRate;
            double v;
            if (b % 2 == 0) {
                // The kick starts at 135 Hz and settles at 45 Hz, the drop that gives it its
                // thump.
                const double f = 45 + 90 * std::exp(-t * 30);
                v = std::sin(2 * kPi * f * t) * std::exp(-t * 9);
            } else {
                v = 0.55 * n.next() * std::exp(-t * 18) + 0.3 * std::sin(2 * kPi * 190 * t) * std::exp(-t * 25);
            }
            out.add(from + i, v);
        }
        // One hat on the beat and one half a beat later, each from differenced noise as in the
        // shaker.
        for (int h = 0; h < 2; ++h) {
            const size_t hat = at((b + 0.5 * h) * g.beat());
            float prev = 0;
            for (size_t i = 0; i < at(0.06); ++i) {
                const float noise = n.next();
                out.add(hat + i, 0.18 * (noise - prev) * std::exp(-double(i) / kRate * 70));
                prev = noise;
            }
        }
    }
    return out.take(0.4f);
}

// Harmonic weights of the reed: 1 / k^1.2.
const double kReed[10] = {1.0, 0.4353, 0.2676, 0.1895, 0.1450, 0.1165, 0.0968, 0.0825, 0.0716, 0.0631};

// A reedy tune in long notes, answering the voice.
std::vector<float> sax(const Groove& g) {
    Loop out(g.frames);
    Noise n{31337};
    // Notes last two beats, so there are two to a bar.
    const int halves = static_cast<int>(std::lround(g.seconds() / (2 * g.beat())));
    const int pattern[4] = {2, 1, 0, 1};
    for (int h = 0; h < halves; ++h) {
        const double start = h * 2 * g.beat();
        const int* chord = g.chordAt(start);
        // The first note of a bar sits an octave above the second one's register. On level 1 the
        // first bar plays -5 semitones (about 330 Hz), then -20 (about 139 Hz).
        const double hz = noteHz(g.root + chord[pattern[h % 4]] + (h % 2 ? 0 : 12) - 12);
        const double length = 2 * g.beat() * 0.92;
        double phase = 0;
        for (size_t i = 0; i < at(length); ++i) {
            const double t = double(i) / kRate;
            const double vibrato = 1.0 + 0.01 * std::sin(2 * kPi * 5 * t) * std::min(1.0, t * 2);
            phase += 2 * kPi * hz * vibrato / kRate;
            double v = 0;
            // kReed has ten entries, so the limit of 10 must change together with the table.
            for (int k = 1; k <= 10 && hz * k < kRate / 2.0; ++k) v += std::sin(phase * k) * kReed[k - 1];
            const double env = std::min(1.0, t / 0.05) * std::min(1.0, (length - t) / 0.1);
            out.add(at(start) + i, env * (v + 0.05 * n.next()));
        }
    }
    return out.take(0.3f);
}

// An arpeggio of the chord, one note an eighth.
std::vector<float> keys(const Groove& g) {
    Loop out(g.frames);
    const double eighth = g.beat() / 2;
    const int steps = static_cast<int>(std::lround(g.seconds() / eighth));
    const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    for (int k = 0; k < steps; ++k) {
        const double start = k * eighth;
        const double hz = noteHz(g.root + g.chordAt(start)[pattern[k % 8]] + 12);
        for (size_t i = 0; i < at(eighth * 1.5); ++i) {
            const double t = double(i) / kRate;
            // A triangle wave from the fraction of the current cycle: 1 at the start, -1 halfway,
            // back to 1 at the end.
            const double tri = 4 * std::fabs(std::fmod(hz * t, 1.0) - 0.5) - 1;
            // The triangle begins at its peak, so the 2.5 ms ramp (t * 400) is needed to avoid a
            // click at each note.
            out.add(at(start) + i, tri * std::exp(-t * 7) * std::min(1.0, t * 400));
        }
    }
    return out.take(0.3f);
}

// Picks the instrument by name. Any name not listed falls through to the keys, so a new member of
// runMembers() needs a line here to get its own sound.
std::vector<float> member(const std::string& name, const Groove& g) {
    if (name == "voice") return voice(g);
    if (name == "guitar") return guitar(g);
    if (name == "bass") return bass(g);
    if (name == "drums") return drums(g);
    if (name == "sax") return sax(g);
    return keys(g);
}

// ---- effects and voice-overs ------------------------------------------------------------------

// A murmuring, clapping crowd, 4 s, looping without a seam.
std::vector<float> crowd() {
    Loop out(at(4.0));
    Noise n{2024};
    double b1 = 0, b2 = 0, c1 = 0, c2 = 0;
    for (size_t i = 0; i < out.size() + at(0.2); ++i) {
        const double t = double(i) / kRate;
        const double x = n.next();
        // Two resonators: the crowd's vowels.
        const double r = 0.985, w1 = 2 * kPi * 420 / kRate, w2 = 2 * kPi * 950 / kRate;
        // Each output feeds back its two predecessors, so the noise rings near 420 Hz, and near
        // 950 Hz in the second filter. `r` must stay below 1, or the ringing would grow instead of
        // dying away.
        const double y1 = x + 2 * r * std::cos(w1) * b1 - r * r * b2;
        // The older value must be saved first; in the other order both would hold the new output.
        b2 = b1, b1 = y1;
        const double y2 = x + 2 * r * std::cos(w2) * c1 - r * r * c2;
        c2 = c1, c1 = y2;
        // Moves between 0.4 and 1. The 0.5 Hz sine makes two full turns in 4 s, so the swell is
        // 0.7 at both ends of the loop.
        const double swell = 0.7 + 0.3 * std::sin(2 * kPi * 0.5 * t) * std::sin(2 * kPi * 1.3 * t);
        out.add(i, 0.02 * swell * (y1 + 0.7 * y2));
    }
    for (int k = 0; k < 28; ++k) {
        // A clap may start close to the end; its rest wraps to the start through add().
        const size_t from = at(n.unit() * 4.0);
        for (size_t i = 0; i < at(0.03); ++i) out.add(from + i, 0.6 * n.next() * std::exp(-double(i) / kRate * 120));
    }
    return out.take(0.5f);
}

// A short "yay!" of a few voices.
std::vector<float> fanShout() {
    const double seconds = 0.9;
    std::vector<float> s(at(seconds));
    Noise n{55};
    for (int v = 0; v < 5; ++v) {
        const double base = 260 + 60 * v;
        double phase = 0;
        Vowel vowel(10);
        const size_t from = at(0.02 * v);
        for (size_t i = 0; from + i < s.size(); ++i) {
            const double t = double(i) / kRate;
            // The pitch rises by 35 percent until 0.35 s and is back at its base by 0.7 s: the
            // lowest voice goes from 260 to 351 Hz and back. The five voices enter 20 ms apart.
            const double hz = base * (1 + 0.35 * std::sin(kPi * std::min(1.0, t / 0.7)));
            phase += 2 * kPi * hz / kRate;
            const double env = std::min(1.0, t / 0.05) * std::exp(-std::max(0.0, t - 0.45) * 6);
            s[from + i] += static_cast<float>(env * (vowel(phase, hz, 750, 1250) + 0.2 * n.next()));
        }
    }
    // Positions stay below the size here, so nothing wraps; the Loop only serves to scale the
    // shout to its peak.
    Loop l(s.size());
    for (size_t i = 0; i < s.size(); ++i) l.add(i, s[i]);
    return l.take(0.6f);
}

// Sparkling high pings, most near the start.
std::vector<float> starRain() {
    std::vector<float> s(at(2.0));
    Noise n{8};
    for (int k = 0; k < 36; ++k) {
        // The product of two numbers below 1 leans towards zero, which crowds the pings at the
        // start: they average 0.4 s and stay under 1.6 s, leaving the last one time to fade.
        const double when = 1.6 * n.unit() * n.unit();
        const double hz = 2000 + 2500 * n.unit();
        const size_t from = at(when);
        for (size_t i = 0; from + i < s.size(); ++i) {
            const double t = double(i) / kRate;
            s[from + i] += static_cast<float>(0.3 * std::sin(2 * kPi * hz * t) * std::exp(-t * 14));
        }
    }
    Loop l(s.size());
    for (size_t i = 0; i < s.size(); ++i) l.add(i, s[i]);
    return l.take(0.5f);
}

// Three rising bell notes.
std::vector<float> chime() {
    std::vector<float> s(at(1.2));
    const int notes[3] = {15, 19, 22};  // C6, E6, G6 from A4
    for (int k = 0; k < 3; ++k) {
        const double hz = noteHz(notes[k]);
        const size_t from = at(0.12 * k);
        for (size_t i = 0; from + i < s.size(); ++i) {
            const double t = double(i) / kRate;
            // The overtone at 2.76 times the pitch is no whole multiple, which makes the note
            // sound like a bell.
            s[from + i] += static_cast<float>((std::sin(2 * kPi * hz * t) + 0.3 * std::sin(2 * kPi * 2.76 * hz * t)) *
                                              std::exp(-t * 5));
        }
    }
    Loop l(s.size());
    for (size_t i = 0; i < s.size(); ++i) l.add(i, s[i]);
    return l.take(0.6f);
}

// A bubble's pop, pitched by `k`.
std::vector<float> pop(int k) {
    std::vector<float> s(at(0.15));
    const double f0 = 500 + 110 * k;
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        // Falls to half the starting pitch over the 0.15 s: pop(1) goes from 610 to 305 Hz.
        phase += 2 * kPi * f0 * (1.0 - 0.5 * t / 0.15) / kRate;
        // No factor after 0.6 exceeds 1, so the pop needs no scaling to a peak.
        s[i] = static_cast<float>(0.6 * std::sin(phase) * std::exp(-t * 30) * std::min(1.0, t * 2000));
    }
    return s;
}

// A spoken-sounding line: syllables with their own vowels, pitch and a consonant at the start.
std::vector<float> speech(double seconds, uint32_t seed, double pitch) {
    std::vector<float> s(at(seconds));
    Noise n{seed};
    const double vowels[5][2] = {{750, 1200}, {500, 1800}, {300, 2200}, {450, 850}, {320, 800}};
    double t0 = 0.05;
    while (t0 < seconds - 0.2) {
        const double length = 0.16 + 0.12 * n.unit();
        // 4.99 keeps the index between 0 and 4, the rows of `vowels`.
        const int v = static_cast<int>(n.unit() * 4.99);
        const double hz = pitch * (1.0 + 0.2 * (n.unit() - 0.5));
        double phase = 0;
        Vowel vowel(16);
        const size_t from = at(t0);
        // A syllable can last up to 0.28 s but may start with little more than 0.2 s left, so the
        // buffer's end is checked as well.
        for (size_t i = 0; i < at(length) && from + i < s.size(); ++i) {
            const double t = double(i) / kRate;
            phase += 2 * kPi * hz * (1.0 - 0.15 * t / length) / kRate;
            const double env = std::min(1.0, t / 0.02) * std::min(1.0, (length - t) / 0.04);
            double x = env * vowel(phase, hz, vowels[v][0], vowels[v][1]);
            if (t < 0.025) x += 0.4 * n.next();  // the consonant
            s[from + i] += static_cast<float>(x);
        }
        // About one syllable in five is followed by a longer pause, as between words.
        t0 += length + (n.unit() < 0.2 ? 0.15 : 0.03);
    }
    Loop l(s.size());
    for (size_t i = 0; i < s.size(); ++i) l.add(i, s[i]);
    return l.take(0.7f);
}

struct VoiceOver {
    const char* name;
    double seconds;
};
// The tutorial window's instructions and the speaker buttons' praise.
const VoiceOver kVoiceOvers[] = {{"G0", 2.4}, {"G1", 1.6}, {"G2", 2.0}, {"G3", 2.0}, {"G4", 2.6},
                                 {"RR1", 1.6}, {"RR2", 1.8}, {"RR3", 2.0}, {"RR4", 2.2},
                                 // The run's own: cheers at the finish line, comfort after a fall.
                                 {"R1", 1.2}, {"R2", 1.4}, {"R3", 1.2}, {"R4", 1.6},
                                 {"F1", 1.4}, {"F2", 1.2}, {"F3", 1.6}};

// The path is relative: the track list stores it as it is, and the writer puts the root in front
// for the file.
std::string runTrack(int level, const std::string& name) {
    return "sounds/runner/level" + std::to_string(level) + "/" + name + ".mp3";
}

}  // namespace

// Levels from 7 up, and any number below 1, get all six members.
std::vector<std::string> runMembers(int level) {
    switch (level) {
        case 1: return {"voice", "drums", "keys"};
        case 2: return {"voice", "bass", "keys"};
        case 3: return {"guitar", "voice", "drums", "keys"};
        case 4: return {"guitar", "bass", "drums", "keys"};
        case 5: return {"guitar", "voice", "bass", "drums", "keys"};
        case 6: return {"guitar", "voice", "bass", "drums", "sax"};
        default: return {"guitar", "voice", "bass", "drums", "sax", "keys"};
    }
}

// Levels outside 1 to 10 take the nearest one's tempo. The values for levels 4 to 10 equal those
// of generatedBpm() in RunnerCourseContent.cpp, so a change belongs in both tables.
int runBpm(int level) {
    static const int bpm[kLevels] = {120, 136, 130, 118, 122, 126, 128, 132, 136, 140};
    return bpm[std::clamp(level, 1, kLevels) - 1];
}

// Four bars of four beats: 16 * 60 / 120 = 8 s on level 1, about 6.86 s at level 10's 140 beats a
// minute.
double runLoopSeconds(int level) { return kBars * 4 * 60.0 / runBpm(level); }

double runMaxTime(int level) {
    static const double seconds[kLevels] = {45, 50, 55, 60, 65, 70, 75, 80, 85, 90};
    return seconds[std::clamp(level, 1, kLevels) - 1];
}

bool writeRunnerMusicContent(const std::string& rootText, std::string& error) {
    const stdfs::path root(rootText);
    for (int level = 1; level <= kLevels; ++level) {
        const Groove run{double(runBpm(level)), levelRoot(level), at(runLoopSeconds(level))};
        engine::ValueMap ambient;
        ambient["ambient"] = runTrack(level, "ambient");
        // The local map `ambient` hides the function of that name, hence the qualified call.
        if (!sounds::writeSamples((root / runTrack(level, "ambient")).string(), democontent::ambient(run), kRate, error))
            return false;
        engine::ValueMap loop;
        for (const std::string& name : runMembers(level)) {
            loop[name] = runTrack(level, name);
            if (!sounds::writeSamples((root / runTrack(level, name)).string(), member(name, run), kRate, error))
                return false;
        }
        engine::ValueMap tracks;
        tracks["ambient"] = engine::Value(std::move(ambient));
        tracks["loop"] = engine::Value(std::move(loop));
        tracks["loopLength"] = runLoopSeconds(level);
        tracks["maxRunTime"] = runMaxTime(level);
        // The list is written after the run's sound files it names, so a failure among those
        // leaves no list for that level from this call.
        const stdfs::path file = root / ("runner-levels/level" + std::to_string(level) + "/tracks.plist");
        if (!drawing::writePlist(file, tracks, error)) return false;

        // The concert plays the members on the band level's tracks; the band levels bring drums and
        // keys (levels 8 to 10 their own bass too), the others join them in the same key, tempo and
        // length.
        const Groove band{96.0 + 6.0 * level, levelRoot(level), at(kBandTrackSeconds)};
        for (const std::string& name : runMembers(level)) {
            if (name == "drums" || name == "keys" || (name == "bass" && level >= 8)) continue;
            const std::string path = "sounds/levels/" + std::to_string(level) + "/tracks/" + name + ".mp3";
            if (!sounds::writeSamples((root / path).string(), member(name, band), kRate, error)) return false;
        }
    }
    struct Effect {
        const char* path;
        std::vector<float> samples;
    };
    std::vector<Effect> effects;
    effects.push_back({"sounds/runner/sfx/crowd.mp3", crowd()});
    effects.push_back({"sounds/runner/sfx/fanshout.mp3", fanShout()});
    effects.push_back({"sounds/runner/sfx/starRain.mp3", starRain()});
    effects.push_back({"sounds/runner/sfx/starNext3.mp3", chime()});
    for (const Effect& e : effects)
        if (!sounds::writeSamples((root / e.path).string(), e.samples, kRate, error)) return false;
    for (int k = 1; k <= 6; ++k) {
        const std::string path = "sounds/levels/1/effects/pop" + std::to_string(k) + ".mp3";
        if (!sounds::writeSamples((root / path).string(), pop(k), kRate, error)) return false;
    }
    // The seed follows the position in kVoiceOvers: an entry put in the middle changes the sound
    // of all later ones. The es_MX lines add 100, which keeps their seeds apart from the sixteen
    // used here, and speak slightly higher.
    uint32_t seed = 1;
    for (const VoiceOver& vo : kVoiceOvers) {
        const std::string path = std::string("sounds/voiceover/tutorial-run/") + vo.name + ".mp3";
        if (!sounds::writeSamples((root / path).string(), speech(vo.seconds, seed, 210), kRate, error) ||
            !sounds::writeSamples((root / ("es_MX/" + path)).string(), speech(vo.seconds, seed + 100, 230), kRate,
                                  error))
            return false;
        ++seed;
    }
    return true;
}

}  // namespace democontent
