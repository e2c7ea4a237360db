// SPDX-License-Identifier: GPL-3.0-or-later
// The square-wave speaker: schedule, synthesis, filter, and the audio device that plays them on game time.
#include "hosts/sdl/speaker.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vorlane {

void ToneSchedule::add(const SoundEntry& e) {
    switch (e.kind) {
        case SoundEntry::Kind::Tone:
            if (e.durationUs > 0) tones_.push_back({e.startUs, e.startUs + e.durationUs, e.frequencyHz});
            break;
        case SoundEntry::Kind::Rest:
            break;
        case SoundEntry::Kind::Stop:
            while (!tones_.empty() && tones_.back().startUs >= e.startUs) tones_.pop_back();
            if (!tones_.empty() && tones_.back().endUs > e.startUs) tones_.back().endUs = e.startUs;
            break;
    }
}

double ToneSchedule::frequencyAt(double t) {
    while (!tones_.empty() && tones_.front().endUs <= t) tones_.pop_front();
    if (tones_.empty() || tones_.front().startUs > t) return 0;
    return tones_.front().frequencyHz;
}

namespace {
// The running integral of the wave over one cycle: it rises through the high half and falls back.
double waveIntegral(double phase) {
    const double r = phase - std::floor(phase);
    return r < 0.5 ? r : 1 - r;
}
}  // namespace

float SquareWave::next(double frequencyHz, double sampleRate) {
    const double d = frequencyHz / sampleRate;
    if (d <= 0) return 0;
    const double end = phase + d;
    const double value = (waveIntegral(end) - waveIntegral(phase)) / d;
    phase = end - std::floor(end);
    return static_cast<float>(value);
}

LowPass LowPass::at(double cutoffHz, double sampleRate) {
    return LowPass{static_cast<float>(1 - std::exp(-2 * 3.14159265358979 * cutoffHz / sampleRate)), 0};
}

bool ToneSchedule::silentThrough(double a, double b) {
    while (!tones_.empty() && tones_.front().endUs <= a) tones_.pop_front();
    return tones_.empty() || tones_.front().startUs >= b;
}

void SpeakerSynth::render(Sint16* out, int n, double startUs, double stepUs, double sampleRate) {
    // Most of the time the speaker is silent, and the filter has come to rest: the buffer is all zeros.
    if (std::abs(filter.state) < 1e-5f && schedule.silentThrough(startUs, startUs + stepUs * n)) {
        filter.state = 0;
        std::fill_n(out, n, Sint16{0});
        return;
    }
    for (int i = 0; i < n; ++i) {
        const double f = schedule.frequencyAt(startUs + stepUs * i);
        float v = f > 0 ? wave.next(f, sampleRate) : 0.0f;
        if (softened) v = filter.next(v);
        out[i] = static_cast<Sint16>(std::lround(std::clamp(v * amplitude, -1.0f, 1.0f) * 32767));
    }
}

SpeakerDevice::~SpeakerDevice() {
    if (device_) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

namespace {

// Sound libraries that find no device tend to print pages of their own complaints; the game says it in one
// line instead. Standard error is held shut while the device is looked for.
class QuietStderr {
  public:
#if defined(__unix__) || defined(__APPLE__)
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && devNull >= 0) dup2(devNull, 2);
        if (devNull >= 0) close(devNull);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
#endif
};

}  // namespace

bool SpeakerDevice::open(bool softened, std::string& error) {
    [[maybe_unused]] QuietStderr quiet;  // nothing to hold on Windows
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &SpeakerDevice::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device_) {
        error = SDL_GetError();
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        stream_.rate = have.freq;
        stream_.synth.softened = softened;
        stream_.synth.filter = LowPass::at(5000, stream_.rate);
        // Two buffers behind and a little more: a tone the game queues is known before the stream reaches it.
        stream_.lagUs = 2.0 * have.samples * 1e6 / stream_.rate + 10'000;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SpeakerDevice::setVolume(int percent) {
    std::lock_guard lock(mutex_);
    stream_.synth.amplitude = 0.2f * static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
}

void SpeakerDevice::setSoftened(bool softened) {
    std::lock_guard lock(mutex_);
    stream_.synth.softened = softened;
}

void SpeakerDevice::scheduled(const SoundEntry& entry) {
    std::lock_guard lock(mutex_);
    stream_.synth.schedule.add(entry);
}

void SpeakerDevice::follow(const WallClock& clock, bool paused) {
    std::lock_guard lock(mutex_);
    clock_ = clock;
    paused_ = paused;
}

void SpeakerDevice::restart() {
    std::lock_guard lock(mutex_);
    stream_.synth.schedule = ToneSchedule{};
    stream_.started = false;
}

void SpeakerDevice::callback(void* self, Uint8* stream, int len) {
    static_cast<SpeakerDevice*>(self)->fill(reinterpret_cast<Sint16*>(stream), len / 2);
}

void SpeakerDevice::fill(Sint16* out, int n) {
    std::lock_guard lock(mutex_);
    if (paused_) {
        std::memset(out, 0, static_cast<std::size_t>(n) * sizeof(Sint16));
        return;
    }
    stream_.fill(out, n, clock_, wallNowUs());
}

void SpeakerStream::fill(Sint16* out, int n, const WallClock& clock, std::int64_t wallUs) {
    const double speed = clock.speedPercent / 100.0;
    const double due = clock.gameAt(wallUs) - lagUs * speed;
    const double step = 1e6 / rate * speed;
    if (!started || generation != clock.generation || due - positionUs > jumpAfterUs * speed) {
        positionUs = due;
        started = true;
        generation = clock.generation;
    }
    if (positionUs - due > jumpAfterUs * speed) {
        // Far ahead (a device that takes samples much faster than it plays them): silence until game time
        // catches up, rather than sound played twice.
        std::fill_n(out, n, Sint16{0});
        return;
    }
    // Steered gently, so that a late or early callback never bends a tone.
    const double steer =
        std::clamp((due - positionUs) * steerPerSecond / rate, -steerMost * step, steerMost * step);
    synth.render(out, n, positionUs, step + steer, rate);
    positionUs += (step + steer) * n;
}

}  // namespace vorlane
