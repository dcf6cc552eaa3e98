// Decoding with libsndfile, and the loader thread.

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "fmod/Core.h"

namespace soundlib {
namespace detail {

// One open file. Mono and stereo are kept as they are; more channels are folded to their first
// two.
class Decoder {
public:
    ~Decoder() {
        if (_file) sf_close(_file);
    }

    Result open(const std::string& path) {
        struct stat st;
        if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            logLine(DEBUG_ERRORS, "cannot open \"%s\": file not found", path.c_str());
            return ERR_FILE_NOT_FOUND;
        }
        std::memset(&_info, 0, sizeof(_info));
        _file = sf_open(path.c_str(), SFM_READ, &_info);
        if (!_file || _info.channels < 1 || _info.samplerate < 1) {
            logLine(DEBUG_ERRORS, "cannot decode \"%s\": %s", path.c_str(), sf_strerror(_file));
            if (_file) sf_close(_file);
            _file = nullptr;
            return ERR_FORMAT;
        }
        // Reading the first frames proves the format (a valid header over broken data fails here).
        return OK;
    }

    int rate() const { return _info.samplerate; }
    int outChannels() const { return _info.channels == 1 ? 1 : 2; }
    // Frames the header announces, -1 when unknown.
    int64_t announcedFrames() const {
        return (_info.frames > 0 && _info.frames < (int64_t(1) << 40)) ? int64_t(_info.frames) : -1;
    }

    // Reads up to `frames` frames into `dst` (outChannels() floats a frame). Returns frames read,
    // 0 at the end, -1 on a decode error.
    int64_t read(float* dst, int64_t frames) {
        if (_info.channels <= 2) {
            sf_count_t n = sf_readf_float(_file, dst, frames);
            if (n == 0 && sf_error(_file) != SF_ERR_NO_ERROR) return -1;
            return n;
        }
        _wide.resize(size_t(frames) * size_t(_info.channels));
        sf_count_t n = sf_readf_float(_file, _wide.data(), frames);
        for (sf_count_t i = 0; i < n; ++i) {
            dst[i * 2] = _wide[size_t(i) * size_t(_info.channels)];
            dst[i * 2 + 1] = _wide[size_t(i) * size_t(_info.channels) + 1];
        }
        if (n == 0 && sf_error(_file) != SF_ERR_NO_ERROR) return -1;
        return n;
    }

private:
    SNDFILE* _file = nullptr;
    SF_INFO _info;
    std::vector<float> _wide;
};

DecodeJob::DecodeJob() = default;
DecodeJob::~DecodeJob() = default;

Result DecodeJob::open() {
    if (opened) return load->state.load() == OPENSTATE_ERROR ? ERR_FORMAT : OK;
    opened = true;
    if (fail) {
        logLine(DEBUG_ERRORS, "open of \"%s\" refused", path.c_str());
        load->state.store(OPENSTATE_ERROR);
        return ERR_FILE_NOT_FOUND;
    }
    if (silentFrames >= 0) {
        // Length override: silence, nothing to decode.
        auto pcm = std::make_shared<Pcm>();
        pcm->rate = 48000;
        pcm->length.store(silentFrames);
        load->pcm = pcm;
        load->state.store(OPENSTATE_READY);
        return OK;
    }
    decoder = std::make_unique<Decoder>();
    Result r = decoder->open(path);
    if (r != OK) {
        decoder.reset();
        load->state.store(OPENSTATE_ERROR);
        return r;
    }
    auto pcm = std::make_shared<Pcm>();
    pcm->channels = decoder->outChannels();
    pcm->rate = decoder->rate();
    const int64_t announced = decoder->announcedFrames();
    // Room for the announced length plus a margin (compressed formats may announce an estimate);
    // without an announced length, grow by copying before the sound is published.
    pcm->capacity = announced >= 0 ? announced + pcm->rate : int64_t(pcm->rate) * 4;
    pcm->data.reset(new float[size_t(pcm->capacity) * size_t(pcm->channels)]);
    pcm->length.store(std::max<int64_t>(announced, 0));
    load->pcm = pcm;
    if (chunkFrames == 0) chunkFrames = unsigned(pcm->rate * 2 / 5);
    const int64_t bytesPerFrame = int64_t(pcm->channels) * 2;
    switch (readAheadUnit) {
    case TIMEUNIT_MS: readAheadFrames = int64_t(readAheadSize) * pcm->rate / 1000; break;
    case TIMEUNIT_PCM: readAheadFrames = readAheadSize; break;
    default: readAheadFrames = readAheadSize / bytesPerFrame; break;
    }
    readAheadFrames = std::max<int64_t>(readAheadFrames, 1);
    // A header that opens but whose data does not decode is a format error.
    if (!step() && load->state.load() == OPENSTATE_ERROR) return ERR_FORMAT;
    return OK;
}

bool DecodeJob::step() {
    if (!opened) {
        open();
        return load->state.load() != OPENSTATE_ERROR && decoder != nullptr;
    }
    if (!decoder) return false;
    Pcm& pcm = *load->pcm;
    if (load->cancelled.load()) {
        decoder.reset();
        return false;
    }
    const bool published = load->state.load() != OPENSTATE_LOADING;
    int64_t have = pcm.decoded.load(std::memory_order_relaxed);
    if (have + chunkFrames > pcm.capacity && !published) {
        // Not yet visible to any reader: the buffer may still move.
        int64_t cap = std::max<int64_t>(pcm.capacity * 2, have + chunkFrames);
        std::unique_ptr<float[]> bigger(new float[size_t(cap) * size_t(pcm.channels)]);
        std::memcpy(bigger.get(), pcm.data.get(), size_t(have) * size_t(pcm.channels) * sizeof(float));
        pcm.data = std::move(bigger);
        pcm.capacity = cap;
    }
    const int64_t want = std::min<int64_t>(chunkFrames, pcm.capacity - have);
    auto finish = [&](int64_t frames) {
        decoder.reset();
        pcm.length.store(frames);
        pcm.complete.store(true, std::memory_order_release);
        if (!published) load->state.store(OPENSTATE_READY);
        return false;
    };
    if (want <= 0) {
        logLine(DEBUG_WARNINGS, "\"%s\" is longer than announced; cut at %lld frames", path.c_str(),
                static_cast<long long>(have));
        return finish(have);
    }
    const int64_t got = decoder->read(pcm.data.get() + have * pcm.channels, want);
    if (got < 0 || (got == 0 && have == 0)) {
        logLine(DEBUG_ERRORS, "cannot decode \"%s\"", path.c_str());
        if (published) return finish(have);
        decoder.reset();
        load->state.store(OPENSTATE_ERROR);
        return false;
    }
    have += got;
    pcm.decoded.store(have, std::memory_order_release);
    if (got < want) return finish(have);  // end of file
    if (!published && stream && have >= readAheadFrames) load->state.store(OPENSTATE_READY);
    return true;
}

void DecodeJob::run(bool untilReady) {
    if (!opened) {
        if (open() != OK) return;
    }
    load->busy.store(true);
    while (step()) {
        if (untilReady && load->state.load() != OPENSTATE_LOADING) break;
    }
    load->busy.store(false);
}

Loader::Loader() : _thread([this] { loop(); }) {}

Loader::~Loader() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _quit = true;
        for (auto& job : _jobs) job->load->cancelled.store(true);
    }
    _wake.notify_all();
    _thread.join();
}

void Loader::add(std::shared_ptr<DecodeJob> job) {
    job->load->busy.store(true);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_all();
}

void Loader::loop() {
    for (;;) {
        std::shared_ptr<DecodeJob> job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _quit || !_jobs.empty(); });
            if (_quit) return;
            // Jobs still loading go first, so one long stream never holds back short effects.
            auto it = std::find_if(_jobs.begin(), _jobs.end(),
                                   [](const auto& j) { return j->load->state.load() == OPENSTATE_LOADING; });
            if (it == _jobs.end()) it = _jobs.begin();
            job = *it;
            _jobs.erase(it);
        }
        bool more = !job->load->cancelled.load() && job->step();
        if (more) {
            std::lock_guard<std::mutex> lock(_mutex);
            _jobs.push_back(job);
        } else {
            job->load->busy.store(false);
        }
    }
}

}  // namespace detail
}  // namespace soundlib
