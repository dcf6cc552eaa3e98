/*
 * Synthesises the demo sounds from formulas and writes them as mono files through libsndfile.
 * writeAll() walks the names of files(), has synthesise() pick the generator for each and passes
 * the samples down to writeMono(), where all writing ends. The generators of a level's tracks take
 * their tempo from levelOf(), and the pitched ones their chords from kChords. trackGrid() and
 * chordAt() read the same sources, so a caller's own loops can follow the tracks.
 */
#include "Sounds.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace democontent {
namespace sounds {

namespace stdfs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kLevels = 10;
// Shared by the three tracks of a level, which keeps them equally long: 8 s at 44100 Hz is 352800
// samples.
constexpr double kTrackSeconds = 8.0;

// A fixed noise source, so the files are the same at every run.
struct Noise {
    uint32_t state;
    float next() {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The top 24 bits fit
        // a float exactly and map to -1 up to just below 1.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

double noteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

size_t samples(double seconds) { return static_cast<size_t>(std::lround(seconds * kRate)); }

// Scales the loudest sample to `peak`, so generators can add up voices without minding the level.
// A silent or empty buffer is left alone, which avoids a division by zero.
void normalise(std::vector<float>& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (float& v : s) v *= peak / m;
}

std::vector<float> click() {
    std::vector<float> s(samples(0.04));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The decay brings the tone below one percent by the end of the 0.04 s, so the cut there
        // is not heard.
        s[i] = static_cast<float>(std::sin(2 * kPi * 1800 * t) * std::exp(-t * 120));
    }
    normalise(s, 0.7f);
    return s;
}

std::vector<float> photo() {
    std::vector<float> s(samples(0.25));
    Noise n{12345};
    float low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        double env = std::exp(-t * 60);
        // A second, weaker burst from 0.09 s on gives the shutter its double clack.
        if (t > 0.09) env += std::exp(-(t - 0.09) * 45) * 0.8;
        low += (n.next() - low) * 0.3f;  // a softer, lower shutter noise
        s[i] = static_cast<float>(low * env);
    }
    normalise(s, 0.7f);
    return s;
}

std::vector<float> intro() {
    // A bell-like tune: A major pentatonic.
    const int tune[] = {0, 4, 7, 9, 12, 9, 7, 4, 7, 12};
    const double step = 0.4;
    // Ten steps of 0.4 s plus one second for the last note to ring, 5 s in all; the 10 has to
    // match the length of `tune`.
    std::vector<float> s(samples(step * 10 + 1.0));
    for (size_t k = 0; k < sizeof tune / sizeof tune[0]; ++k) {
        const double f = noteHz(tune[k] - 12);
        const size_t start = samples(step * static_cast<double>(k));
        for (size_t i = start; i < s.size(); ++i) {
            const double t = static_cast<double>(i - start) / kRate;
            const double env = std::exp(-t * 3);
            // Added, not assigned, because each note rings on under the later ones. The partial at
            // 2.76 times the pitch is no whole multiple, which makes the metallic colour, and it
            // fades faster than the fundamental.
            s[i] += static_cast<float>(env * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(2 * kPi * 2.76 * f * t) * std::exp(-t * 6)));
        }
    }
    normalise(s, 0.8f);
    return s;
}

// Chords of the progression I, V, vi, IV as semitone offsets from the level's root.
const int kChords[4][3] = {{0, 4, 7}, {7, 11, 14}, {9, 12, 16}, {5, 9, 12}};

struct Level {
    double bpm;
    int root;  // semitones from A4
};

// Each level is 6 bpm faster and its root moves up 5 semitones, wrapped into one octave: level 1
// gives 102 bpm and -12, level 2 gives 108 and -7, level 4 gives 120 and -9.
Level levelOf(int level) { return {96.0 + 6.0 * level, -12 + ((level - 1) * 5) % 12}; }

std::vector<float> backing(int level) {
    const Level l = levelOf(level);
    std::vector<float> s(samples(kTrackSeconds));
    const double bar = 4 * 60.0 / l.bpm;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int chord = static_cast<int>(t / bar) % 4;
        const double inBar = std::fmod(t, bar);
        // Rises from zero over the first 0.125 s of each bar. The sines run on the track's time
        // and jump when the chord changes, so this silent start hides the click.
        const double env = std::min(1.0, inBar * 8) * std::exp(-inBar * 0.8);
        double v = 0;
        for (int n : kChords[chord]) v += std::sin(2 * kPi * noteHz(l.root + n - 12) * t);
        v += 0.6 * std::sin(2 * kPi * noteHz(l.root + kChords[chord][0] - 24) * t);  // bass
        s[i] = static_cast<float>(v * env);
    }
    normalise(s, 0.6f);
    return s;
}

std::vector<float> drums(int level) {
    const Level l = levelOf(level);
    std::vector<float> s(samples(kTrackSeconds));
    const double beat = 60.0 / l.bpm;
    Noise n{static_cast<uint32_t>(777 + level)};
    float prev = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int b = static_cast<int>(t / beat);
        const double inBeat = std::fmod(t, beat);
        const double inEighth = std::fmod(t, beat / 2);
        // Drawn for every sample, also on kick beats, because the hi-hat below needs the
        // difference between neighbouring values.
        const float noise = n.next();
        const float hiss = noise - prev;  // a crude high-pass for the hi-hat
        prev = noise;
        double v = 0;
        if (b % 2 == 0) {  // kick on 1 and 3
            // The pitch term drops from 120 Hz towards 40 Hz within the beat, which gives the kick
            // its thump.
            const double f = 40 + 80 * std::exp(-inBeat * 30);
            v += std::sin(2 * kPi * f * inBeat) * std::exp(-inBeat * 9);
        } else {  // snare on 2 and 4
            v += 0.5 * noise * std::exp(-inBeat * 18) + 0.3 * std::sin(2 * kPi * 190 * inBeat) * std::exp(-inBeat * 25);
        }
        v += 0.15 * hiss * std::exp(-inEighth * 60);
        s[i] = static_cast<float>(v);
    }
    normalise(s, 0.7f);
    return s;
}

std::vector<float> keys(int level) {
    const Level l = levelOf(level);
    std::vector<float> s(samples(kTrackSeconds));
    const double eighth = 30.0 / l.bpm;
    const double bar = 8 * eighth;
    // The extra step covers the remainder after the last whole eighth. At level 4 the eighths fit
    // exactly (32 of 0.25 s), so step 33 starts at the buffer's end and adds nothing.
    const size_t steps = static_cast<size_t>(kTrackSeconds / eighth) + 1;
    for (size_t k = 0; k < steps; ++k) {
        const double at = eighth * static_cast<double>(k);
        const int chord = static_cast<int>(at / bar) % 4;
        const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        const double f = noteHz(l.root + kChords[chord][pattern[k % 8]]);
        const size_t start = samples(at);
        // A note lasts one and a half eighths and overlaps the next, hence the adding below; the
        // limit keeps the last notes inside the buffer.
        const size_t end = std::min(s.size(), start + samples(eighth * 1.5));
        for (size_t i = start; i < end; ++i) {
            const double t = static_cast<double>(i - start) / kRate;
            const double phase = std::fmod(f * t, 1.0);
            const double tri = 4 * std::fabs(phase - 0.5) - 1;  // triangle wave
            // The triangle starts at its peak of 1, so a ramp of 2.5 ms softens the attack.
            s[i] += static_cast<float>(tri * std::exp(-t * 7) * std::min(1.0, t * 400));
        }
    }
    normalise(s, 0.6f);
    return s;
}

std::string levelTrack(int level, const char* name) {
    return "sounds/levels/" + std::to_string(level) + "/tracks/" + name + ".mp3";
}

bool write(const stdfs::path& path, const std::vector<float>& s, std::string& error) {
    return writeSamples(path.string(), s, kRate, error);
}

// Writes mono `s` at `rate` Hz to `path` in libsndfile's `format`, creating its folders.
bool writeMono(const stdfs::path& path, const std::vector<float>& s, int rate, int format, std::string& error) {
    std::error_code ec;
    // Does not throw; if the folder could not be made, opening the file fails and reports it.
    stdfs::create_directories(path.parent_path(), ec);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (!f) {
        // There is no handle after a failed open, so the null argument asks libsndfile for its
        // last open error.
        error = "cannot write " + path.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t written = sf_write_float(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
    if (written != static_cast<sf_count_t>(s.size())) {
        error = "cannot write the samples of " + path.string();
        return false;
    }
    return true;
}

}  // namespace

const std::vector<std::string>& files() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"vqsounds/click.mp3", "vqsounds/photo.mp3", "sounds/levels/vazuraIntro.mp3"};
        for (int l = 1; l <= kLevels; ++l)
            for (const char* t : {"backing-track", "drums", "keys"}) n.push_back(levelTrack(l, t));
        return n;
    }();
    return names;
}

bool writeSamples(const std::string& path, const std::vector<float>& s, int rate, std::string& error) {
    const int format =
        mpegAvailable() ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    return writeMono(path, s, rate, format, error);
}

bool writeWav(const std::string& path, const std::vector<float>& samples, std::string& error) {
    return writeMono(path, samples, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16, error);
}

bool mpegAvailable() {
#if VQ_SNDFILE_MPEG
    // The build switch alone is not enough: libsndfile can be built without its MP3 encoder, so
    // the library is asked at run time.
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    return sf_format_check(&info) != 0;
#else
    return false;
#endif
}

std::vector<float> synthesise(const std::string& name) {
    if (name == "vqsounds/click.mp3") return click();
    if (name == "vqsounds/photo.mp3") return photo();
    if (name == "sounds/levels/vazuraIntro.mp3") return intro();
    for (int l = 1; l <= kLevels; ++l) {
        if (name == levelTrack(l, "backing-track")) return backing(l);
        if (name == levelTrack(l, "drums")) return drums(l);
        if (name == levelTrack(l, "keys")) return keys(l);
    }
    return {};
}

TrackGrid trackGrid(int level) {
    const Level l = levelOf(level);
    return {l.bpm, l.root, kTrackSeconds};
}

std::array<int, 3> chordAt(int level, double seconds) {
    const double bar = 4 * 60.0 / levelOf(level).bpm;
    // Must keep the bar and chord arithmetic of backing(). At level 4 a bar is 2 s, so 5 s lies in
    // the third bar and gives 9, 12, 16. `seconds` must not be negative, as it becomes an index.
    const int* chord = kChords[static_cast<int>(seconds / bar) % 4];
    return {chord[0], chord[1], chord[2]};
}

bool writeSound(const std::string& path, const std::vector<float>& samples, std::string& error) {
    return write(stdfs::path(path), samples, error);
}

bool writeAll(const std::string& root, std::string& error) {
    for (const std::string& name : files())
        if (!write(stdfs::path(root) / name, synthesise(name), error)) return false;
    return true;
}

}  // namespace sounds
}  // namespace democontent
