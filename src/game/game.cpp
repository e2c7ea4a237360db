// SPDX-License-Identifier: GPL-3.0-or-later
// The game's services that touch time, input and sound: every wait goes through waitUs, so game time is the
// one clock, and the host is told each time it moves.
#include "game/game.hpp"

#include <cmath>

#include "interface/host.hpp"
#include "pc/pace.hpp"

namespace vorlane {

Game::Game(Host& h) : host(h) {
    if (SoundSink* sink = h.soundSink()) sound.sinks.push_back(sink);
}

void waitUs(Game& g, std::int64_t us, WaitKind kind) {
    if (us > 0) g.clockUs += us;
    hostWaited(g.host, g, kind);
}

void pauseSteps(Game& g, int n) {
    waitUs(g, static_cast<std::int64_t>(n) * pace::pauseStepUs, WaitKind::Pause);
}

void beginPass(Game& g) {
    g.host.passBegins(g, g.passes + 1);
    ++g.passes;
}

void endPass(Game& g) {
    waitUs(g, pace::passUs, WaitKind::Pass);
}

void endScenePass(Game& g) {
    waitUs(g, pace::scenePassUs, WaitKind::ScenePass);
    ++g.scenePasses;
    g.host.scenePassEnded(g, g.scenePasses);
}

Key readKey(Game& g) {
    g.host.poll(g);
    return g.input.keys.pop();
}

Key waitForKey(Game& g) {
    for (;;) {
        const Key k = readKey(g);
        if (!k.empty()) return k;
        waitUs(g, pace::pollUs, WaitKind::Poll);
    }
}

void discardPendingKeys(Game& g) {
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
void makeRoom(Game& g) {
    while (settleQueue(g.sound, static_cast<double>(g.clockUs)) >= Sound::queueCapacity) {
        const double endUs = nextQueueEndUs(g.sound);
        const auto targetUs = static_cast<std::int64_t>(std::ceil(endUs / 1000.0)) * 1000;
        waitUs(g, targetUs - g.clockUs, WaitKind::Sound);
    }
}

void queueEntry(Game& g, SoundEntry::Kind kind, double durationUs, double frequencyHz) {
    makeRoom(g);
    enqueue(g.sound, static_cast<double>(g.clockUs), kind, durationUs, frequencyHz);
}

}  // namespace

void playTone(Game& g, double frequencyHz, double ticks) {
    if (ticks == 0) {
        stopSound(g.sound, static_cast<double>(g.clockUs));
        return;
    }
    if (!(frequencyHz >= 37) || !(ticks >= 0 && ticks <= 65535))
        throw SoundError("a tone of " + std::to_string(frequencyHz) + " Hz for " + std::to_string(ticks) +
                         " ticks cannot be played");
    queueEntry(g, SoundEntry::Kind::Tone, toneDurationUs(ticks), frequencyHz);
}

void playMusic(Game& g, std::string_view text) {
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
        waitUs(g, targetUs - g.clockUs, WaitKind::Sound);
    }
}

}  // namespace vorlane
