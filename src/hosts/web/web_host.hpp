// SPDX-License-Identifier: GPL-3.0-or-later
// The browser host: the page's canvas, keyboard, gamepad and Web Audio behind the game's Host interface. The
// game's waits give the browser its event loop back until the wall clock catches up with game time (the
// game's tasks suspend, game/task.hpp, and the page resumes them from a timer); keys typed in the page come
// in while it sleeps. With a replay, input comes from it instead and the player's keys are
// ignored.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "game/stage.hpp"
#include "hosts/web/web_storage.hpp"
#include "interface/host.hpp"
#include "pc/captions.hpp"
#include "pc/frame.hpp"
#include "pc/input.hpp"
#include "pc/screen.hpp"
#include "pc/sound.hpp"
#include "replay/walk_stop.hpp"
#include "replay/watching.hpp"

namespace vorlane {

// What the page tells the game without being asked, written by the page into the module's memory whenever it
// changes, so that the game's many waits read it without a call out to JavaScript.
struct PageFlags {
    std::int32_t held = 0;      // the tab is hidden or the player paused the game
    std::int32_t gamepads = 0;  // the page has seen a gamepad, so it is worth asking for its readings
    // Written by the game for the page: main-loop passes are running, the man is in play. The page's keys for
    // pausing in play and its own key bindings act only then, so the menu and the name entry get every key.
    std::int32_t inPlay = 0;
    // Written by the game for the page: what the game waits for now (a Prompt), and whether this run has
    // begun a game, so that the page shows the touch controls that fit and keeps only runs that played.
    std::int32_t prompt = 0;
    std::int32_t gameStarted = 0;
    // Written by the page: the player's captions setting (the sounds that tell something shown as words).
    std::int32_t captions = 0;
};

// What the game waits for, as the page's touch controls tell it apart.
enum class Prompt : std::int32_t {
    None = 0,         // starting or ended
    AnyKey = 1,       // the story screen: any key goes on
    Menu = 2,         // the title and its menu, where a start code is typed too
    LevelChoice = 3,  // "Level (1-5)?"
    NameEntry = 4,    // a high score's name
    InGame = 5,       // a game: rooms, the man in play, lost men, halftime
};
Prompt promptOf(Stage stage);
PageFlags& pageFlags();

// With hold-to-walk, letting go of the last walking or climbing key types holdToWalkStopKey
// where the WalkStop policy (replay/walk_stop.hpp) says, as in the window: the page
// sends only the walking keys pressed and let go.

// What the watcher of a replay asks for with the page's transport buttons and keys; the host acts on it at
// the game's next wait.
struct Watch {
    bool paused = false;
    int speedPercent = 100;                // x1, x2, x4, x16
    bool stepAsked = false;                // one main-loop pass forward while paused
    bool backAsked = false;                // back 5 s of game time
    std::optional<std::int64_t> seekToUs;  // a game time to go to, back or forward
    int next = -1;                         // on to the next game (0) or the next lost man (1)
};
Watch& watch();
// Where the watcher's requests land: the policy every host shares, kept across the runs a seek back begins.
// Inline, as the host asks it at every wait, poll and pass of a replay.
inline Watching& watching() {
    static Watching w;
    return w;
}

// Going back in a replay: the run begins again from program start and runs without showing itself up to the
// target the watching policy holds, so that what shows there is exactly what the headless run shows there.
struct SeekBack {};

struct WebSettings {
    int speedPercent = 100;  // how fast game time runs against the wall clock, as --speed checked it
    bool fast = false;       // no waiting at all: a replay played through as fast as the browser allows
    bool silent = false;     // no sound (fast runs are always silent)
};

// Final, so that the run host around it calls it directly (see RunHostOver).
class WebHost final : public Host, public SoundSink {
  public:
    // When `replaying`, input comes from a replay (fed by a RunHost around this one): the page's keys
    // and gamepad are ignored and the run's scores stay out of the browser's storage. After a seek back the
    // run runs unseen and silent up to the watching policy's target.
    WebHost(WebSettings settings, bool replaying);

    void waited(Game& g, WaitKind kind) override;
    void poll(Game& g) override {
        forgetSleep(g);
        if (replaying_) land(g, Moment::Poll);
        deliverDue(g);
        if (walk_.due(g, !pending_.empty())) typeWalkStop(g);
    }
    void passBegins(Game& g, long number) override;
    void scenePassEnded(Game& g, long number) override;
    SoundSink* soundSink() override { return this; }
    // The player's files stay in the browser; a replay's run keeps its scores to itself, in memory.
    Storage& storage() override { return replaying_ ? static_cast<Storage&>(replayFiles_) : browserFiles_; }
    // The recording notes how each game ended and reaches the browser's database at once.
    void gameEnded(Game& g, GameEnd how, int rank) override;

    void scheduled(const SoundEntry& entry) override;
    void silentCue(SoundCue cue, double atUs) override { captions_.silentCue(cue, atUs); }

    // A key typed in the page (while the game sleeps in a wait). It reaches the game from the first whole
    // millisecond of game time at or after this moment, which is what its recorded line says, so that the
    // recording replays exactly.
    void keyTyped(Key key);
    // Hold-to-walk: a walking or climbing key pressed or let go in the page, the page's focus lost. A key
    // still held that the one let go was pressed over is typed again.
    void walkKeyDown(int id, Key key) {
        if (!replaying_) walk_.pressed(id, key);
    }
    void walkKeyUp(int id, bool holdToWalk);
    void walkFocusLost(bool holdToWalk) {
        if (!replaying_) walk_.focusLost(holdToWalk);
    }
    int pendingKeys() const { return static_cast<int>(pending_.size()); }
    bool replaying() const { return replaying_; }

    // Shows the screen as it stands now, whatever its version.
    void present(Game& g);

    // The sleep this host asked for (in game.sleep) is over: the host goes on with what it was doing when it
    // asked, and may ask for another (a hold goes on) before the game resumes. May throw SeekBack.
    void woke(Game& g);

  private:
    bool cursorShown(const Screen& s) const;
    // The caption the picture shows now: the sound sounding that tells something, with captions on.
    std::string captionNow(const Game& g) const;
    void presentIfChanged(Game& g);
    void sendArea(const Rect& r);
    void keepPace(Game& g);
    // What a wait does once any sleep it asked for is over.
    void afterWait(Game& g);
    void afterPassBegins(Game& g, long number);
    // Asks the game to give the browser the thread for `ms` (0: one turn of its event loop).
    void sleepFor(Game& g, int ms, bool holding);
    // A sleep asked at a wait the game did not rest at (a full sound queue) is forgotten: the next wait asks
    // again.
    void forgetSleep(Game& g) {
        asleep_ = Asleep::No;
        g.sleep.ms = -1;
    }
    void takeInput(Game& g);  // with a gamepad seen and no replay running
    // Hands the game the keys and gamepad readings now due; most waits and polls have none.
    void deliverDue(Game& g) {
        if (!pending_.empty()) deliverTyped(g);
    }
    void deliverTyped(Game& g);
    void typeWalkStop(Game& g);
    void record(const std::string& line);
    // The watcher's requests, taken at a wait; true while the replay is being run through unseen to a target.
    void takeWatchRequests(const Game& g);
    bool seeking() const { return watching().catchingUp(); }
    bool heldByWatcher() const;
    // A moment the game gives a watched replay: where a catch-up lands and a search turns back (land, which
    // never waits), and where the watcher holds it (arrive, at a pass's start or a scene pass's end).
    // Folded into each caller: at almost every moment the policy says to go on.
    [[gnu::always_inline]] void land(Game& g, Moment moment) {
        const Watching::Then then = watching().at(g, moment);
        if (then != Watching::Then::GoOn) landed(g, then);
    }
    void landed(Game& g, Watching::Then then);
    void arrive(Game& g, Moment moment);
    // Holds the game while the tab is hidden or the watcher holds it; the watcher may seek or step from here.
    void hold(Game& g);

    // A key or a gamepad reading on its way to the game, stamped with the game time (ms) it is due at.
    struct Typed {
        std::int64_t whenMs = 0;
        bool stick = false;
        Key key;
        int x = 70, y = 70;
        bool button = false;
    };

    WebSettings settings_;
    bool replaying_;
    Captions captions_;
    std::string presentedCaption_;
    WebStorage browserFiles_;
    MemoryStorage replayFiles_;
    std::deque<Typed> pending_;
    std::int64_t clockUs_ = 0;  // game time of the wait the game sleeps in
    int stickX_ = 70, stickY_ = 70;
    bool stickButton_ = false;  // the gamepad as last read
    bool inPlay_ = false;       // main-loop passes are running (no key wait or halftime since the last began)
    WalkStop walk_;
    int gamesEnded_ = 0;
    Frame frame_;                      // the screen with the page's marks, before the page scales it
    std::vector<std::uint32_t> rgba_;  // the frame in the canvas's byte order
    std::vector<int> rects_;           // the areas sent to the canvas by the last present: x, y, w, h each
    Rect cursorShownAt_;               // where the cursor was drawn
    bool presentedOnce_ = false;
    std::uint64_t presentedVersion_ = ~std::uint64_t{0};
    bool presentedCursor_ = false;
    // The wall clock (ms) and game time (us) that were last known to agree.
    double wallBaseMs_ = -1;
    std::int64_t gameBaseUs_ = 0;
    double lastYieldMs_ = 0;
    int waitsUnclocked_ = 0;  // waits of a fast run since it last read the wall clock
    int pacedPercent_ = 100;  // the speed the wall clock and game time were tied at
    std::int64_t nowUs_ = 0;  // game time as last seen at a wait, for the sound schedule

    // The sleep asked for, if any: to keep pace, or a hold (the tab hidden, a watcher pausing), and what the
    // host call that asked goes on with once it is over.
    enum class Asleep { No, Pace, Hold };
    enum class After { Nothing, Wait, PassBegins };
    Asleep asleep_ = Asleep::No;
    After after_ = After::Nothing;
    long afterPass_ = 0;
    bool holdTab_ = false;  // the hold began with the tab hidden (not only the watcher's pause)
};

}  // namespace vorlane
