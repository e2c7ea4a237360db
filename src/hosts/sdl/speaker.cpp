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
            if (e.durationUs > 0)
                tones_.push_back({e.startUs, e.startUs + e.durationUs, e.frequencyHz, nextId_++});
            break;
        case SoundEntry::Kind::Rest:
            break;
        case SoundEntry::Kind::Stop:
            while (!tones_.empty() && tones_.back().startUs >= e.startUs) tones_.pop_back();
            if (!tones_.empty() && tones_.back().endUs > e.startUs) tones_.back().endUs = e.startUs;
            break;
    }
}

const ToneSchedule::Tone* ToneSchedule::firstEndingAfter(double t) {
    while (!tones_.empty() && tones_.front().endUs <= t) tones_.pop_front();
    return front();
}

double ToneSchedule::frequencyAt(double t) {
    const Tone* tone = firstEndingAfter(t);
    if (!tone || tone->startUs > t) return 0;
    return tone->frequencyHz;
}

bool ToneSchedule::silentThrough(double a, double b) {
    const Tone* tone = firstEndingAfter(a);
    return !tone || tone->startUs >= b;
}

void ToneSchedule::dropBegunBefore(double t) {
    while (!tones_.empty() && tones_.front().startUs < t) tones_.pop_front();
}

void SpeakerSynth::emit(double position, double level) {
    steps_.step(position, level - level_);
    level_ = level;
}

void SpeakerSynth::render(Sint16* out, int n, double startUs, double stepUs, double sampleRate) {
    const double target = n + lookahead;
    const auto sampleOf = [&](double us) { return (us - startUs) / stepUs; };
    // A wave at or above half the sample rate has nothing below it to be heard: such a tone is silence.
    const auto audible = [&](double hz) { return hz > 0 && hz < sampleRate / 2; };
    // Most of the time the speaker is silent and everything has come to rest: the buffer is all zeros.
    if (!sounding_ && steps_.quiet() && model.atRest()) {
        const ToneSchedule::Tone* next = schedule.firstEndingAfter(startUs + horizon_ * stepUs);
        if (!next || sampleOf(next->startUs) >= target) {
            std::fill_n(out, n, Sint16{0});
            horizon_ = lookahead;
            return;
        }
    }
    while (horizon_ < target) {
        if (sounding_) {
            const ToneSchedule::Tone* tone = schedule.front();
            if (!tone || tone->id != toneId_) {  // cut off by a Stop that came after it began
                emit(horizon_, 0);
                sounding_ = false;
                continue;
            }
            const double end = std::max(sampleOf(tone->endUs), horizon_);
            const double until = std::min(end, target);
            for (; nextEdge_ < until; nextEdge_ += halfPeriod_) {
                sign_ = -sign_;
                // The sign is +1 or -1, exact as a float: the level is the amplitude itself, up or down.
                emit(nextEdge_, static_cast<float>(sign_) * amplitude);
            }
            if (end >= target) {
                horizon_ = target;
                break;
            }
            horizon_ = end;
            const double endUs = tone->endUs;
            schedule.popFront();
            const ToneSchedule::Tone* next = schedule.front();
            if (next && next->startUs <= endUs + 1e-3 && audible(next->frequencyHz)) {
                // Straight on into the next tone: the part of a half cycle left keeps its share.
                const double half = sampleRate / (2 * next->frequencyHz);
                nextEdge_ = end + (nextEdge_ - end) * half / halfPeriod_;
                halfPeriod_ = half;
                toneId_ = next->id;
            } else {
                emit(end, 0);
                sounding_ = false;
            }
        } else {
            const ToneSchedule::Tone* tone = schedule.firstEndingAfter(startUs + horizon_ * stepUs);
            if (!tone) {
                horizon_ = target;
                break;
            }
            const double start = std::max(sampleOf(tone->startUs), horizon_);
            if (start >= target) {
                horizon_ = target;
                break;
            }
            if (!audible(tone->frequencyHz)) {
                const double end = sampleOf(tone->endUs);
                if (end >= target) {
                    horizon_ = target;
                    break;
                }
                horizon_ = std::max(horizon_, end);
                schedule.popFront();
                continue;
            }
            // A tone after silence begins on a rising edge at its very start.
            horizon_ = start;
            sounding_ = true;
            toneId_ = tone->id;
            halfPeriod_ = sampleRate / (2 * tone->frequencyHz);
            sign_ = 1;
            emit(start, amplitude);
            nextEdge_ = start + halfPeriod_;
        }
    }
    finish(out, n);
    horizon_ -= n;
    nextEdge_ -= n;
}

void SpeakerSynth::jumpTo(double t) {
    if (sounding_) {
        emit(horizon_, 0);
        sounding_ = false;
    }
    schedule.dropBegunBefore(t);
}

void SpeakerSynth::hold(Sint16* out, int n) {
    if (sounding_) {
        emit(horizon_, 0);
        sounding_ = false;
    }
    finish(out, n);
    horizon_ = std::max<double>(horizon_ - n, lookahead);
}

void SpeakerSynth::finish(Sint16* out, int n) {
    // n, the samples the device asked for, is never negative, and so neither is i below it.
    if (scratch_.size() < static_cast<std::size_t>(n)) scratch_.resize(static_cast<std::size_t>(n));
    steps_.take(scratch_.data(), n);
    for (int i = 0; i < n; ++i) {
        const double v = model.next(scratch_[static_cast<std::size_t>(i)]);
        // Clamped to full scale first, the rounded sample lies in -32767..32767: a 16-bit sample holds it.
        out[i] = static_cast<Sint16>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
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

bool SpeakerDevice::open(SpeakerKind kind, std::string& error) {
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
        stream_.synth.configure(kind, stream_.rate);
        // Two buffers behind and a little more: a tone the game queues is known before the stream reaches it.
        stream_.lagUs = 2.0 * have.samples * 1e6 / stream_.rate + 10'000;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SpeakerDevice::setVolume(int percent) {
    std::lock_guard lock(mutex_);
    // A percent from 0 to 100 is exact as a float.
    stream_.synth.amplitude = 0.2f * static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
}

void SpeakerDevice::setKind(SpeakerKind kind) {
    std::lock_guard lock(mutex_);
    stream_.synth.configure(kind, stream_.rate);
}

void SpeakerDevice::scheduled(const SoundEntry& entry) {
    std::lock_guard lock(mutex_);
    stream_.synth.schedule.add(entry);
}

void SpeakerDevice::follow(const WallClock& clock, bool paused) {
    std::lock_guard lock(mutex_);
    // A new relation of game time to the wall clock: what the game reached is told again under it.
    if (clock.generation != clock_.generation) stream_.reachedUs = std::numeric_limits<double>::infinity();
    clock_ = clock;
    paused_ = paused;
}

void SpeakerDevice::reached(double gameUs) {
    std::lock_guard lock(mutex_);
    stream_.reachedUs = gameUs;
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
        stream_.synth.hold(out, n);  // stands still; a note cut by the pause fades as any other
        return;
    }
    stream_.fill(out, n, clock_, wallNowUs());
}

void SpeakerStream::fill(Sint16* out, int n, const WallClock& clock, std::int64_t wallUs) {
    const double speed = clock.speedPercent / 100.0;
    const double step = 1e6 / rate * speed;
    const double far = jumpAfterUs * speed;
    // Where the clock says the stream should be; and how far the game lets it go: never past what the game
    // has reached, by the usual lag and at least a buffer and its look-ahead. After a stall of the whole
    // program the first buffers come before the game has moved its clock on: the time stood still must not
    // be taken for time gone by.
    const double clockDue = clock.gameAt(wallUs) - lagUs * speed;
    const double bound = reachedUs - std::max(lagUs * speed, (n + SpeakerSynth::lookahead) * step);
    const double due = std::min(clockDue, bound);
    const bool newRelation = generation != clock.generation;
    generation = clock.generation;
    if (!started || due - positionUs > far || (newRelation && positionUs - due > far)) {
        synth.jumpTo(due);
        positionUs = due;
        started = true;
    }
    if (positionUs - due > far) {
        // Far ahead (a device that takes samples much faster than it plays them, or a game that stands
        // still): silence until game time catches up, rather than sound played twice.
        synth.hold(out, n);
        return;
    }
    // Steered gently towards the clock, so that a late or early callback never bends a tone. A game busy for
    // a moment is no fault of the device's clock, so the game's bound does not steer; but while the game
    // stands far behind the clock (the program stood still and has yet to resynchronise) the stream is not
    // hurried towards a time that is about to be taken back.
    double steer =
        std::clamp((clockDue - positionUs) * steerPerSecond / rate, -steerMost * step, steerMost * step);
    if (clockDue - bound > far) steer = std::min(steer, 0.0);
    synth.render(out, n, positionUs, step + steer, rate);
    positionUs += (step + steer) * n;
}

}  // namespace vorlane
