// The browser host: the page's canvas, keyboard, gamepad and Web Audio behind the game's Host interface. The
// game's waits sleep in the browser's event loop until the wall clock catches up with game time; keys typed
// in the page come in while it sleeps. With a replay, input comes from it instead and the player's keys are
// ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/host.hpp"
#include "platform/input.hpp"
#include "platform/picture.hpp"
#include "platform/screen.hpp"
#include "platform/sound.hpp"

namespace vorlane {

// What the page tells the game without being asked, written by the page into the module's memory whenever it
// changes, so that the game's many waits read it without a call out to JavaScript.
struct PageFlags {
    std::int32_t held = 0;      // the tab is hidden or the player paused the game
    std::int32_t gamepads = 0;  // the page has seen a gamepad, so it is worth asking for its readings
};
PageFlags& pageFlags();

struct WebSettings {
    int speedPercent = 100;  // how fast game time runs against the wall clock
    bool fast = false;       // no waiting at all: a replay played through as fast as the browser allows
    bool silent = false;     // no sound (fast runs are always silent)
};

class WebHost : public Host, public SoundSink {
  public:
    // When `replaying`, input comes from a replay (fed by a ReplayingHost around this one): the page's keys
    // and gamepad are ignored and the run's scores stay out of the browser's storage.
    WebHost(WebSettings settings, bool replaying);

    void waited(Game& g, WaitKind kind) override;
    void poll(Game& g) override;
    void passBegins(Game& g, long number) override;
    void scenePassEnded(Game& g, long number) override;
    SoundSink* soundSink() override { return this; }
    void fileSaved(const std::string& path) override;

    void scheduled(const SoundEntry& entry) override;

    // A key typed in the page (while the game sleeps in a wait); kept until the game next polls.
    void keyTyped(Key key);
    int pendingKeys() const { return static_cast<int>(pending_.size()); }
    bool replaying() const { return replaying_; }

    // Shows the screen as it stands now, whatever its version.
    void present(const Game& g);

  private:
    bool cursorShown(const Screen& s) const;
    void presentIfChanged(const Game& g);
    void keepPace(const Game& g);
    void takeInput(Game& g);

    WebSettings settings_;
    bool replaying_;
    std::vector<Key> pending_;
    Frame picture_;                    // the screen as the monitor shows it
    std::vector<std::uint8_t> frame_;  // 640 x 400 RGBA, what the canvas shows
    std::uint64_t presentedVersion_ = ~std::uint64_t{0};
    bool presentedCursor_ = false;
    // The wall clock (ms) and game time (us) that were last known to agree.
    double wallBaseMs_ = -1;
    std::int64_t gameBaseUs_ = 0;
    double lastYieldMs_ = 0;
    int waitsUnclocked_ = 0;  // waits of a fast run since it last read the wall clock
    std::int64_t nowUs_ = 0;  // game time as last seen at a wait, for the sound schedule
};

}  // namespace vorlane
