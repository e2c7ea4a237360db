// SPDX-License-Identifier: GPL-3.0-or-later
// The game's services that touch time, input and sound: every wait goes through waitUs, so game time is the
// one clock, and the host is told each time it moves.
#include "game/game.hpp"

#include <algorithm>
#include <cmath>

#include "interface/host.hpp"
#include "pc/pace.hpp"

namespace vorlane {

// Moves game time forward and turns polled input and sound requests into changes of Game. The
// input readers poll the host before they look at the key queue or the stick. Tones and music both
// end in queueEntry, which may have to wait for room, so asking for a sound can itself move the
// clock.
Game::Game(Host& h) : host(h) {
    if (SoundSink* sink = h.soundSink()) sound.sinks.push_back(sink);
}

Rest pauseSteps(Game& g, int n) {
    return waitUs(g, static_cast<std::int64_t>(n) * pace::pauseStepUs, WaitKind::Pause);
}

Task<void> endScenePass(Game& g) {
    co_await waitUs(g, pace::scenePassUs, WaitKind::ScenePass);
    ++g.scenePasses;
    g.host.scenePassEnded(g, g.scenePasses);
    co_await Rest{&g};
}

Key readKey(Game& g) {
    g.host.poll(g);
    return g.input.keys.pop();
}

Task<Key> waitForKey(Game& g) {
    for (;;) {
        const Key k = readKey(g);
        if (!k.empty()) co_return k;
        co_await waitUs(g, pace::pollUs, WaitKind::Poll);
    }
}

void discardPendingKeys(Game& g) {
    // Polling first brings in keys that are already due, so they are dropped too.
    g.host.poll(g);
    g.input.keys.clear();
}

int joystickAxis(Game& g, int axis) {
    if (axis == 0) {
        g.host.poll(g);
        g.input.stick.sampledX = g.input.stick.x;
        g.input.stick.sampledY = g.input.stick.y;
        return g.input.stick.sampledX;
    }
    return g.input.stick.sampledY;
}

int joystickButton(Game& g, int /*button*/) {
    g.host.poll(g);
    return g.input.stick.button ? -1 : 0;
}

namespace {

// Waits, on game time, until the queue has room for one more entry. Game time stays in whole milliseconds.
// These waits are not rested at: a full queue meets the game deep in a pass, and it only ever waits for one
// entry to play.
void makeRoom(Game& g) {
    while (settleQueue(g.sound, static_cast<double>(g.clockUs)) >= Sound::queueCapacity) {
        const double endUs = nextQueueEndUs(g.sound);
        const auto targetUs = static_cast<std::int64_t>(std::ceil(endUs / 1000.0)) * 1000;
        (void)waitUs(g, targetUs - g.clockUs, WaitKind::Sound);
    }
}

void queueEntry(Game& g, SoundEntry::Kind kind, double durationUs, double frequencyHz) {
    // This comes first because it may move the clock, which then stamps the entry.
    makeRoom(g);
    enqueue(g.sound, static_cast<double>(g.clockUs), kind, durationUs, frequencyHz);
}

}  // namespace

void playTone(Game& g, double frequencyHz, double ticks) {
    if (ticks == 0) {
        stopSound(g.sound, static_cast<double>(g.clockUs));
        return;
    }
    // Written as negated tests so that NaN, which fails every comparison, is refused as well.
    if (!(frequencyHz >= 37) || !(ticks >= 0 && ticks <= 65535))
        throw SoundError("a tone of " + std::to_string(frequencyHz) + " Hz for " + std::to_string(ticks) +
                         " ticks cannot be played");
    queueEntry(g, SoundEntry::Kind::Tone, toneDurationUs(ticks), frequencyHz);
}

Rest playMusic(Game& g, std::string_view text) {
    for (const MusicNote& note : parseMusic(g.sound.music, text)) {
        if (note.frequencyHz == 0) {
            queueEntry(g, SoundEntry::Kind::Rest, note.lengthUs, 0);
        } else if (note.legato) {
            queueEntry(g, SoundEntry::Kind::Tone, note.lengthUs, note.frequencyHz);
        } else {
            queueEntry(g, SoundEntry::Kind::Tone, note.lengthUs * 7 / 8, note.frequencyHz);
            queueEntry(g, SoundEntry::Kind::Rest, note.lengthUs / 8, 0);
        }
    }
    // In foreground mode the caller waits until the music has sounded.
    if (!g.sound.music.background && g.sound.scheduleEndUs > static_cast<double>(g.clockUs)) {
        const auto targetUs = static_cast<std::int64_t>(std::ceil(g.sound.scheduleEndUs / 1000.0)) * 1000;
        return waitUs(g, targetUs - g.clockUs, WaitKind::Sound);
    }
    return Rest{&g};
}

void* FrameStack::pushBlock(std::size_t bytes) {
    // Frames run to a few hundred bytes; a block holds the deepest chain many times over.
    constexpr std::size_t blockBytes = 64 * 1024;
    const std::size_t next = blocks_.empty() ? 0 : block_ + 1;
    // A block above the top that is too small for this frame makes way for one that fits.
    if (next < blocks_.size() && blocks_[next].size < bytes) blocks_.resize(next);
    if (next == blocks_.size()) {
        const std::size_t size = std::max(blockBytes, bytes);
        blocks_.push_back(Block{std::make_unique<std::byte[]>(size), size, nullptr});
    }
    Block& b = blocks_[next];
    b.resumeTop = top_;
    block_ = next;
    begin_ = b.bytes.get();
    end_ = begin_ + b.size;
    top_ = begin_ + bytes;
    return begin_;
}

void FrameStack::popBlock() noexcept {
    std::byte* resume = blocks_[block_].resumeTop;
    --block_;
    const Block& b = blocks_[block_];
    begin_ = b.bytes.get();
    end_ = begin_ + b.size;
    top_ = resume;
}

}  // namespace vorlane
