// SPDX-License-Identifier: GPL-3.0-or-later
// The window host against a game whose screen and clock the test sets itself: keys pushed as SDL events reach
// the typeahead buffer as the PC gave them, the window keeps its own keys, focus and Pause hold game time,
// closing ends the run, a virtual controller is read and hot-plugged, input is recorded and replayed.
#include "hosts/sdl/sdl_host.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "game/game.hpp"
#include "hosts/sdl/display.hpp"
#include "replay/recording.hpp"
#include "replay/run_host.hpp"
#include "scoring/high_scores.hpp"
#include "support/child_process.hpp"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace vorlane {
namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A wall clock that moves only while the host sleeps, and runs what a test planned for a moment of it (an
// event pushed, as if the player acted then).
struct FakeTime : WindowTime {
    std::int64_t us = 5'000'000'000;
    std::vector<std::pair<std::int64_t, std::function<void()>>> planned;

    void at(std::int64_t fromNowUs, std::function<void()> what) {
        planned.emplace_back(us + fromNowUs, what);
    }
    std::int64_t nowUs() override { return us; }
    void sleep(int ms) override {
        const std::int64_t until = us + ms * 1000LL;
        for (auto it = planned.begin(); it != planned.end();) {
            if (it->first <= until) {
                auto what = it->second;
                it = planned.erase(it);
                what();
            } else {
                ++it;
            }
        }
        us = until;
    }
};

struct WindowGame {
    std::unique_ptr<WindowHost> window;
    std::unique_ptr<Host> host;  // the window, fed from the replay when there is one
    std::unique_ptr<Game> game;

    explicit WindowGame(Options options = {}, std::optional<Replay> replay = {}, WindowTime* time = nullptr,
                        Settings settings = {}) {
        options.mute = true;
        options.scale = 1;
        applyCommandLine(settings, options);
        std::string error;
        window = makeSdlHost(options, settings, replay ? &*replay : nullptr, error, time);
        if (!window) throw std::runtime_error("no window: " + error);
        host = std::make_unique<RunHost>(*window, std::move(replay), RunLimits{});
        game = std::make_unique<Game>(*host);
        setGraphicsMode(game->screen);
    }
    ~WindowGame() {
        game.reset();
        host.reset();
        window.reset();
    }
    // Game time moves on by `us`; the host catches up and takes in what came.
    void wait(std::int64_t us = 0) {
        game->clockUs += us;
        hostWaited(*host, *game, WaitKind::Poll);
    }
    std::vector<Key> keys() {
        std::vector<Key> all;
        for (Key k = readKey(*game); !k.empty(); k = readKey(*game)) all.push_back(k);
        return all;
    }
};

void pushKey(SDL_Scancode sc, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void pushKeyUp(SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void pushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void pushWindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = 1;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// A typed key as the keyboard gives it: the press, then the text it typed.
void type(SDL_Scancode sc, const char* text, Uint16 mod = KMOD_NONE) {
    pushKey(sc, mod);
    pushText(text);
}

TEST(SdlHost, KeysReachTheBufferAsThePcGaveThem) {
    WindowGame w;
    type(SDL_SCANCODE_A, "A", KMOD_LSHIFT);
    pushKey(SDL_SCANCODE_END);
    pushKey(SDL_SCANCODE_PAGEDOWN);
    pushKey(SDL_SCANCODE_KP_4);              // NumLock off: the keypad's arrow
    type(SDL_SCANCODE_KP_7, "7", KMOD_NUM);  // NumLock on: the digit
    type(SDL_SCANCODE_SPACE, " ");
    pushKey(SDL_SCANCODE_RETURN);
    pushKey(SDL_SCANCODE_ESCAPE);
    pushKey(SDL_SCANCODE_RIGHT);
    pushKey(SDL_SCANCODE_RIGHT, KMOD_NONE, /*repeat=*/true);  // held down: the system's repeat
    pushText("q");                                            // a typed letter repeating
    pushText("q");
    w.wait();
    const std::vector<Key> expected{Key::character('A'), Key::extended('O'),  Key::extended('Q'),
                                    Key::extended('K'),  Key::character('7'), Key::character(' '),
                                    Key::character(13),  Key::character(27),  Key::extended('M'),
                                    Key::extended('M'),  Key::character('q'), Key::character('q')};
    EXPECT_EQ(w.keys(), expected);
}

TEST(SdlHost, AKeyFindingTheBufferFullIsDropped) {
    WindowGame w;
    for (char c = 'a'; c < 'a' + 20; ++c) pushText(std::string(1, c).c_str());
    w.wait();
    const std::vector<Key> got = w.keys();
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got.front(), Key::character('a'));
    EXPECT_EQ(got.back(), Key::character('o')) << "the first fifteen stay, the rest are lost";
}

TEST(SdlHost, TheWindowsOwnKeysNeverReachTheGame) {
    WindowGame w;
    pushKey(SDL_SCANCODE_F11);
    pushKey(SDL_SCANCODE_F11);
    pushKey(SDL_SCANCODE_RETURN, KMOD_LALT);
    pushKey(SDL_SCANCODE_RETURN, KMOD_LALT);
    pushKey(SDL_SCANCODE_PAUSE);
    pushKey(SDL_SCANCODE_PAUSE);
    w.wait();
    EXPECT_TRUE(w.keys().empty());
}

TEST(SdlHost, ClosingTheWindowEndsTheRunWhereItStands) {
    WindowGame w;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    EXPECT_THROW(w.wait(30'000), QuitRequested);
}

TEST(SdlHost, AFailureLeavesFullScreenToBeToldInTheWindow) {
    Options o;
    o.fullscreen = true;
    WindowGame w(o);
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; id < 100 && !window; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
    const auto start = std::chrono::steady_clock::now();
    w.host->failed("the high-score file \"HS\" cannot be written: Permission denied");
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u)
        << "the message would be hidden behind it";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
        << "with no desktop to show the message on, nothing waits for it";
}

TEST(SdlHost, WaitingFollowsGameTimeAtTheChosenSpeed) {
    for (const int speed : {100, 200, 25}) {
        Options o;
        o.speedPercent = speed;
        FakeTime t;
        WindowGame w(o, {}, &t);
        w.wait(300'000);
        const std::int64_t start = t.us;
        for (int i = 0; i < 10; ++i) w.wait(30'000);
        EXPECT_EQ(t.us - start, 300'000 * 100 / speed) << speed << "%";
        // Waits are kept against the clock, not one after another: a late wake-up is made up by the next
        // wait.
        t.us += 10'000;
        w.wait(30'000);
        EXPECT_EQ(t.us - start, 330'000 * 100 / speed) << speed << "%";
    }
}

TEST(SdlHost, FallingFarBehindCarriesOnFromNowInsteadOfRacing) {
    FakeTime t;
    WindowGame w({}, {}, &t);
    w.wait(30'000);
    t.us += 2'000'000;  // the machine stood still for two seconds
    const std::int64_t late = t.us;
    w.wait(30'000);
    EXPECT_EQ(t.us, late) << "the late pass runs at once";
    w.wait(30'000);
    EXPECT_EQ(t.us, late + 30'000) << "and the next one keeps the pace from there";
}

TEST(SdlHost, OneRealWaitKeepsRoughlyToTheWallClock) {
    WindowGame w;
    w.wait(300'000);  // however long opening the window took, the game is on time after this
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) w.wait(30'000);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Generous either way: a loaded machine wakes late, but ten passes never take no time at all.
    EXPECT_GE(ms, 150);
    EXPECT_LT(ms, 3000);
}

TEST(SdlHost, FocusLostOnlyAfterFocusWasGainedPausesTheGame) {
    FakeTime t;
    WindowGame w({}, {}, &t);
    // A focus loss the window never had focus for (as some window managers send at start) is ignored.
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushText("x");
    w.wait();
    EXPECT_EQ(w.keys(), std::vector<Key>{Key::character('x')});

    // A real loss holds game time until focus comes back; the time away is not made up afterwards.
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    t.at(2'000'000, [] { pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); });
    const std::int64_t start = t.us;
    w.wait(10'000);
    EXPECT_EQ(t.us - start, 2'010'000);
    w.wait(30'000);
    EXPECT_EQ(t.us - start, 2'040'000);
}

// The pixels of every window now open, by window, as the dummy video driver keeps them.
std::vector<std::vector<Uint32>> windowPixels() {
    std::vector<std::vector<Uint32>> all;
    for (Uint32 id = 1; id < 100; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
        if (!surface) continue;
        std::vector<Uint32> pixels(static_cast<std::size_t>(surface->w * surface->h));
        for (int y = 0; y < surface->h; ++y)
            std::memcpy(pixels.data() + y * surface->w,
                        static_cast<Uint8*>(surface->pixels) + y * surface->pitch,
                        static_cast<std::size_t>(surface->w) * 4);
        all.push_back(std::move(pixels));
    }
    return all;
}

TEST(SdlHost, TheFocusPauseSaysTheGameGoesOnWithTheFocusAndThePlayersPauseNamesItsKeys) {
    struct Case {
        bool focus;  // the focus lost, else Pause pressed
        const char* hint;
    };
    for (const Case c : {Case{true, "Goes on when the window has the focus"}, Case{false, "Pause goes on"}}) {
        FakeTime t;
        WindowGame w({}, {}, &t);
        if (c.focus) {
            pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
            pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            t.at(500'000, [] { pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); });
        } else {
            pushKey(SDL_SCANCODE_PAUSE);
            t.at(500'000, [] { pushKey(SDL_SCANCODE_PAUSE); });
        }
        // What the window shows while the game stands still, beside a window of the same size showing the
        // picture with the notice it should give.
        std::vector<std::vector<Uint32>> shown;
        t.at(200'000, [&] {
            Display expected;
            std::string error;
            ASSERT_TRUE(expected.open(DisplaySettings{false, 1}, error)) << error;
            Frame f;
            composeFrame(w.game->screen, Overlay{false, true, c.hint}, f);
            expected.present(f);
            shown = windowPixels();
        });
        w.wait(10'000);
        ASSERT_EQ(shown.size(), 2u) << "the game's window and the expected one";
        EXPECT_TRUE(shown[0] == shown[1]) << "the notice under PAUSED is not '" << c.hint << "'";
    }
}

TEST(SdlHost, WithoutFocusPauseTheGameRunsOn) {
    Options o;
    o.focusPause = false;
    FakeTime t;
    WindowGame w(o, {}, &t);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    t.at(2'000'000, [] { pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); });
    const std::int64_t start = t.us;
    w.wait(10'000);
    EXPECT_EQ(t.us - start, 10'000);
}

// A folder of the test's own for the player's files, as $XDG_DATA_HOME.
struct DataHome {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vorlane-data-" + std::to_string(getpid()));
    std::string saved = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    DataHome() { setenv("XDG_DATA_HOME", path.c_str(), 1); }
    ~DataHome() {
        if (saved.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", saved.c_str(), 1);
        std::filesystem::remove_all(path);
    }
};

TEST(SdlHost, AScreenshotIsAPngOfTheGamesOwnPixelsWithoutThePauseNotice) {
    DataHome home;
    Settings settings;
    settings.set("screenshot-scale", "2");
    FakeTime t;
    {
        WindowGame w({}, {}, &t, settings);
        setBackgroundColour(w.game->screen, 4);
        setPixel(w.game->screen, 0, 0, 3);
        w.wait();
        pushKey(SDL_SCANCODE_PAUSE);
        pushKey(SDL_SCANCODE_F12);
        t.at(100'000, [] { pushKey(SDL_SCANCODE_PAUSE); });
        w.wait(10'000);
    }
    const auto file = home.path / "vorlane" / "screenshots" / "vorlane-001.png";
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load(file.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(rgb, nullptr) << file << ": " << stbi_failure_reason();
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 400);
    auto at = [&](int x, int y) {
        const unsigned char* p = rgb + (y * width + x) * 3;
        return 0xFF000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    };
    EXPECT_EQ(at(1, 1), 0xFFFFFFFFu) << "raster pixel (0, 0), twice as large";
    EXPECT_EQ(at(2, 0), pcColours[4]);
    // The notice's box would stand in the middle of the frame; the shot has the background there.
    for (int y : {height / 2 - 8, height / 2, height / 2 + 8})
        for (int x : {width / 2 - 20, width / 2, width / 2 + 20})
            EXPECT_EQ(at(x, y), pcColours[4]) << x << ", " << y;
    stbi_image_free(rgb);
}

// A screenshot's shape: the game's square pixels, or with screenshot-aspect = 4:3 the window's shape, each of
// the game's rows where the window shows it.
TEST(Screenshot, KeepsTheGamesPixelsOrTakesTheWindowsShape) {
    struct Case {
        int width, scale;
        bool fourThree;
        int shotW, shotH;
    };
    for (const Case& c :
         {Case{320, 1, false, 320, 200}, Case{320, 2, false, 640, 400}, Case{320, 1, true, 320, 240},
          Case{320, 3, true, 960, 720}, Case{640, 1, true, 640, 480}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x" + std::to_string(c.scale) + (c.fourThree ? " 4:3" : ""));
        Frame f;
        f.width = c.width;
        f.height = 200;
        f.pixels.resize(static_cast<std::size_t>(c.width) * 200);
        // The top half white, the bottom half black: the shot's rows keep them in their places.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < c.width; ++x)
                f.pixels[static_cast<std::size_t>(y * c.width + x)] = y < 100 ? 0xFFFFFFFFu : 0xFF000000u;
        std::vector<std::uint8_t> room;
        const std::string png = encodeScreenshot(f, c.scale, c.fourThree, room);
        int w = 0, h = 0, n = 0;
        unsigned char* rgb = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                                   static_cast<int>(png.size()), &w, &h, &n, 3);
        ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
        EXPECT_EQ(w, c.shotW);
        EXPECT_EQ(h, c.shotH);
        auto grey = [&](int y) { return rgb[(y * w + w / 2) * 3]; };
        EXPECT_EQ(grey(0), 255);
        EXPECT_EQ(grey(h / 2 - 2), 255);
        EXPECT_EQ(grey(h / 2 + 1), 0);
        EXPECT_EQ(grey(h - 1), 0);
        stbi_image_free(rgb);
    }
}

// A screenshot is written whole or not at all, under a name nothing held: a link planted at the next name is
// passed over (never written through), and a disk that is full (a file-size limit, in a child process) leaves
// no file and says why.
TEST(Screenshot, IsANewFileWrittenWholeOrNotAtAll) {
    const auto dir = std::filesystem::temp_directory_path() / ("vorlane-shots-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string bytes(5000, 'p');
    std::filesystem::create_symlink(dir / "elsewhere", dir / "vorlane-001.png");
    std::string error;
    EXPECT_EQ(saveScreenshotIn(dir.string(), bytes, error), (dir / "vorlane-002.png").string()) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere")) << "the link was written through";
    EXPECT_EQ(std::filesystem::file_size(dir / "vorlane-002.png"), bytes.size());

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        const std::string path = saveScreenshotIn(dir.string(), bytes, why);
        const std::string said = path.empty() ? why : "saved as " + path;
        (void)!write(pipeEnds[1], said.data(), said.size());
        _exit(0);
    }
    close(pipeEnds[1]);
    char said[512] = {};
    const ssize_t n = read(pipeEnds[0], said, sizeof said - 1);
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(std::string(said, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
              (dir / "vorlane-003.png").string() + ": File too large");
    EXPECT_FALSE(std::filesystem::exists(dir / "vorlane-003.png")) << "a partial file was left";
    std::filesystem::remove_all(dir);
}

// F12 says in the window which file it wrote, over the picture and for a moment only; the file has no notice.
TEST(SdlHost, AScreenshotIsToldInTheWindowButNeverInTheShot) {
    DataHome home;
    FakeTime t;
    WindowGame w({}, {}, &t);
    setBackgroundColour(w.game->screen, 4);
    w.wait();
    auto stripShown = [] {
        SDL_Surface* shown = SDL_GetWindowSurface(SDL_GetWindowFromID(1));
        if (!shown) return false;
        // The strip's black box along the top of the picture (the whole window), where the background is
        // otherwise.
        const auto* row = static_cast<const std::uint8_t*>(shown->pixels) + shown->pitch * 3;
        for (int x = 0; x < shown->w; ++x) {
            const std::uint8_t* p = row + x * shown->format->BytesPerPixel;
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) return true;
        }
        return false;
    };
    EXPECT_FALSE(stripShown());
    pushKey(SDL_SCANCODE_F12);
    w.wait(10'000);
    EXPECT_TRUE(stripShown());
    w.wait(3'000'000);
    EXPECT_FALSE(stripShown()) << "gone after a moment";
    const auto file = home.path / "vorlane" / "screenshots" / "vorlane-001.png";
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load(file.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(rgb, nullptr) << file;
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < 12; ++y)
            ASSERT_EQ(0xFF000000u | (std::uint32_t{rgb[(y * width + x) * 3]} << 16) |
                          (std::uint32_t{rgb[(y * width + x) * 3 + 1]} << 8) | rgb[(y * width + x) * 3 + 2],
                      pcColours[4])
                << x << ", " << y;
    stbi_image_free(rgb);
}

TEST(SdlHost, ACaptionIsShownInTheWindowWhileItsSoundSoundsAndNeverInAScreenshot) {
    DataHome home;
    Settings settings;
    settings.set("captions", "on");
    FakeTime t;
    // The window's own pixels as the dummy video driver keeps them: the cyan of the caption's letters is
    // counted (the raster is all black).
    auto cyanInWindow = [] {
        SDL_Window* window = nullptr;
        for (Uint32 id = 1; id < 100 && !window; ++id) window = SDL_GetWindowFromID(id);
        SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
        if (!surface) return -1;
        int n = 0;
        for (int y = 0; y < surface->h; ++y)
            for (int x = 0; x < surface->w; ++x) {
                Uint32 p = 0;
                std::memcpy(&p, static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 4, 4);
                Uint8 r = 0, g = 0, b = 0;
                SDL_GetRGB(p, surface->format, &r, &g, &b);
                n += r == 0x55 && g == 0xFF && b == 0xFF;
            }
        return n;
    };
    {
        WindowGame w({}, {}, &t, settings);
        if (SDL_GetWindowSurface(SDL_GetWindowFromID(1)) == nullptr) GTEST_SKIP() << "no window surface here";
        w.wait(10'000);
        EXPECT_EQ(cyanInWindow(), 0);
        // The oxygen warning (its four notes at tempo 120 last a second): the caption while it sounds, and a
        // screenshot taken meanwhile.
        playMusic(*w.game, "MBO3G8G8G8G8");
        w.wait(100'000);
        EXPECT_GT(cyanInWindow(), 50) << "the caption is in the window";
        pushKey(SDL_SCANCODE_F12);
        w.wait(100'000);
        w.wait(1'500'000);
        EXPECT_EQ(cyanInWindow(), 0) << "the caption goes with its sound";
    }
    const auto file = home.path / "vorlane" / "screenshots" / "vorlane-001.png";
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load(file.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(rgb, nullptr) << file << ": " << stbi_failure_reason();
    int lit = 0;
    for (int i = 0; i < width * height * 3; ++i) lit += rgb[i] != 0;
    EXPECT_EQ(lit, 0) << "the screenshot is the game's own pixels, without the caption";
    stbi_image_free(rgb);
}

TEST(SdlHost, PausePressedHoldsTheGameUntilPressedAgain) {
    FakeTime t;
    WindowGame w({}, {}, &t);
    pushKey(SDL_SCANCODE_PAUSE);
    t.at(5'000'000, [] { pushKey(SDL_SCANCODE_PAUSE); });
    const std::int64_t start = t.us;
    w.wait(10'000);
    EXPECT_EQ(t.us - start, 5'010'000);
}

TEST(SdlHost, AKeyThatTypesACharacterPausesOnlyInPlay) {
    FakeTime t;
    WindowGame w({}, {}, &t);
    // At a prompt P is the game's: it plays from the menu.
    type(SDL_SCANCODE_P, "p");
    w.wait();
    EXPECT_EQ(w.keys(), std::vector<Key>{Key::character('p')});
    // In play it holds the game until it is pressed again, and the game never sees it.
    beginPass(*w.game);
    type(SDL_SCANCODE_P, "p");
    t.at(3'000'000, [] { type(SDL_SCANCODE_P, "p"); });
    const std::int64_t start = t.us;
    endPass(*w.game);
    EXPECT_EQ(t.us - start, 3'030'000);
    EXPECT_TRUE(w.keys().empty());
}

TEST(SdlHost, ControlIsTheKeyboardWithoutAGameControllerAtStartAndAsTheSettingsSay) {
    EXPECT_EQ(WindowGame().window->startSettings().keyboardControl, 1);
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    struct Case {
        const char* control;
        int keyboardControl;
    };
    for (const Case c : {Case{"auto", 0}, Case{"keyboard", 1}, Case{"joystick", 0}}) {
        Options o;
        o.control = c.control;
        EXPECT_EQ(WindowGame(o).window->startSettings().keyboardControl, c.keyboardControl) << c.control;
    }
    SDL_JoystickDetachVirtual(index);
    Settings quiet;
    quiet.set("sound", "off");
    EXPECT_EQ(WindowGame({}, {}, nullptr, quiet).window->startSettings().soundOn, -2);
    EXPECT_EQ(WindowGame().window->startSettings().soundOn, 1);
}

// A settings file of the test's own, with what it holds read back.
struct ConfigFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vorlane-screen-" + std::to_string(getpid()) + ".ini");
    explicit ConfigFile(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    ~ConfigFile() { std::filesystem::remove(path); }
    std::string text() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream t;
        t << in.rdbuf();
        return t.str();
    }
};

// Presses that move the settings screen from its first line to setting NAME.
void pushDownTo(const char* name) {
    for (const SettingInfo& i : settingTable()) {
        if (std::string_view(i.name) == name) return;
        pushKey(SDL_SCANCODE_DOWN);
    }
}

TEST(SdlHost, TheSettingsScreenHoldsTheGameAndEachChangeCountsAtOnceAndIsKeptInItsOwnLine) {
    ConfigFile file("# mine\n[sound]\nvolume = 100 ; loud\n[keys]\n");
    Settings settings;
    settings.filePath = file.path.string();
    FakeTime t;
    WindowGame w({}, {}, &t, settings);
    beginPass(*w.game);
    pushKey(SDL_SCANCODE_F1);
    // A second later: the volume down a step, J bound to jump; two seconds later Esc leaves.
    t.at(1'000'000, [] {
        pushDownTo("volume");
        pushKey(SDL_SCANCODE_LEFT);
        pushKey(SDL_SCANCODE_HOME);
        pushDownTo("jump");
        pushKey(SDL_SCANCODE_RETURN);
        type(SDL_SCANCODE_J, "j");
        pushKey(SDL_SCANCODE_RETURN);
    });
    t.at(3'000'000, [] { pushKey(SDL_SCANCODE_ESCAPE); });
    const std::int64_t start = t.us;
    endPass(*w.game);
    EXPECT_EQ(t.us - start, 3'030'000) << "the game stood still while the screen was open";
    EXPECT_TRUE(w.keys().empty()) << "nothing pressed on the screen reached the game";
    EXPECT_EQ(file.text(), "# mine\n[sound]\nvolume = 95 ; loud\n[keys]\njump = J\n");
    // In play J jumps at once.
    beginPass(*w.game);
    type(SDL_SCANCODE_J, "j");
    endPass(*w.game);
    EXPECT_EQ(w.keys(), std::vector<Key>{Key::character(' ')});
}

TEST(SdlHost, TheMenusSoundAndControlAreKeptAndAKeptJoystickWithoutOneStartsOnTheKeyboard) {
    struct Case {
        const char* commandLineControl;
        const char* kept;
    };
    for (const Case& c : {Case{"", "[sound]\nsound = off\n\n[play]\ncontrol = joystick\n"},
                          Case{"keyboard", "[sound]\nsound = off\n"}}) {
        ConfigFile file("");
        Settings settings;
        settings.filePath = file.path.string();
        Options o;
        o.control = c.commandLineControl;
        WindowGame w(o, {}, nullptr, settings);
        // Before the game's start its state holds its own first values (joystick control), then the start
        // sets it from the settings (keyboard control, no controller being plugged in): neither is a press.
        w.game->stage = Stage::StartUp;
        w.wait();
        w.game->state.soundOn = 1;
        w.game->state.keyboardControl = 1;
        w.game->stage = Stage::ShowMenu;
        w.wait(10'000);
        EXPECT_EQ(file.text(), "") << "nothing is written before the player changes something";
        // S and C at the menu.
        w.game->stage = Stage::MenuLoop;
        w.game->state.soundOn = -2;
        w.game->state.keyboardControl = 0;
        w.wait(10'000);
        EXPECT_EQ(file.text(), std::string("\n") + c.kept) << c.commandLineControl;
    }
    // With no controller plugged in the kept joystick starts on the keyboard; the command line's is as given.
    Settings kept;
    kept.set("control", "joystick", SettingSource::File);
    EXPECT_EQ(WindowGame({}, {}, nullptr, kept).window->startSettings().keyboardControl, 1);
    Options o;
    o.control = "joystick";
    EXPECT_EQ(WindowGame(o).window->startSettings().keyboardControl, 0);
}

TEST(SdlHost, HoldToWalkStopsTheManWhenTheLastWalkingKeyIsLetGo) {
    const auto file = std::filesystem::temp_directory_path() / ("vorlane-hold-" + std::to_string(getpid()));
    Settings hold;
    hold.set("hold-to-walk", "on");
    Options o;
    o.recordPath = file.string();
    FakeTime t;
    {
        WindowGame w(o, {}, &t, hold);
        Game& g = *w.game;
        g.state.keyboardControl = 1;
        const Key ins = Key::extended('R');
        // A pass: its end wait, where the window's events come in, then the next pass reading the keys.
        auto pass = [&] {
            endPass(g);
            beginPass(g);
            return w.keys();
        };
        beginPass(g);
        pushKey(SDL_SCANCODE_RIGHT);
        pushKey(SDL_SCANCODE_UP);
        EXPECT_EQ(pass(), (std::vector<Key>{Key::extended('M'), Key::extended('H')}));
        pushKeyUp(SDL_SCANCODE_RIGHT);
        EXPECT_TRUE(pass().empty()) << "Up is still held";
        pushKeyUp(SDL_SCANCODE_UP);
        EXPECT_EQ(pass(), std::vector<Key>{ins});
        EXPECT_TRUE(pass().empty()) << "one stop for one letting go";

        // The newest key let go while an older one is held: the held one walks him on, and its letting go
        // stops him.
        pushKey(SDL_SCANCODE_RIGHT);
        pushKey(SDL_SCANCODE_UP);
        pass();
        pushKeyUp(SDL_SCANCODE_UP);
        EXPECT_EQ(pass(), std::vector<Key>{Key::extended('M')}) << "Right is still held";
        pushKeyUp(SDL_SCANCODE_RIGHT);
        EXPECT_EQ(pass(), std::vector<Key>{ins});

        // A key of the player's waiting first: the stop comes only once nothing else waits.
        pushKey(SDL_SCANCODE_LEFT);
        pass();
        pushKeyUp(SDL_SCANCODE_LEFT);
        type(SDL_SCANCODE_X, "x");
        endPass(g);
        beginPass(g);
        EXPECT_EQ(readKey(g), Key::character('x'));
        EXPECT_EQ(readKey(g), ins);

        // Let go at a prompt: nothing is typed there, nor in the play that follows.
        pushKey(SDL_SCANCODE_LEFT);
        pass();
        w.wait();  // the prompt's wait
        pushKeyUp(SDL_SCANCODE_LEFT);
        w.wait();
        EXPECT_TRUE(w.keys().empty());
        EXPECT_TRUE(pass().empty());

        // Joystick control: the arrows do not walk, so nothing stops him.
        g.state.keyboardControl = 0;
        pushKey(SDL_SCANCODE_LEFT);
        pass();
        pushKeyUp(SDL_SCANCODE_LEFT);
        pass();
        EXPECT_TRUE(pass().empty());
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(file);
    int stops = 0;
    for (std::size_t at = text.str().find(" key Ins\n"); at != std::string::npos;
         at = text.str().find(" key Ins\n", at + 1))
        ++stops;
    EXPECT_EQ(stops, 3) << "the stops are recorded like any key:\n" << text.str();
}

TEST(SdlHost, WithoutHoldToWalkTheManWalksOn) {
    WindowGame w;
    w.game->state.keyboardControl = 1;
    beginPass(*w.game);
    pushKey(SDL_SCANCODE_RIGHT);
    endPass(*w.game);
    pushKeyUp(SDL_SCANCODE_RIGHT);
    beginPass(*w.game);
    EXPECT_EQ(w.keys(), std::vector<Key>{Key::extended('M')});
    endPass(*w.game);
    beginPass(*w.game);
    EXPECT_TRUE(w.keys().empty());
}

// The picture the window shows, read from the software renderer's window surface.
std::uint32_t shownPixel(int x, int y) {
    SDL_Window* window = SDL_GetWindowFromID(1);
    SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!s) return 0;
    Uint8 r = 0, g = 0, b = 0;
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    Uint32 raw = 0;
    std::memcpy(&raw, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_GetRGB(raw, s->format, &r, &g, &b);
    return 0xFF000000u | (Uint32{r} << 16) | (Uint32{g} << 8) | b;
}

TEST(SdlHost, EveryBackgroundStepIsShown) {
    WindowGame w;
    for (int colour : {4, 1, 14, 0}) {
        setBackgroundColour(w.game->screen, colour);
        w.wait(600);
        EXPECT_EQ(shownPixel(160, 120), pcColours[static_cast<std::size_t>(colour)])
            << "background " << colour;
    }
}

TEST(SdlHost, AVirtualControllerIsReadAndCanComeAndGo) {
    WindowGame w;
    w.wait();
    EXPECT_EQ(w.game->input.stick.x, 70);
    EXPECT_FALSE(w.game->input.stick.button);

    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    w.wait(10'000);  // plugged in while the game runs
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -30000);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    w.wait(10'000);
    EXPECT_GT(joystickAxis(*w.game, 0), 120) << "pushed right";
    EXPECT_LT(joystickAxis(*w.game, 1), 20) << "pushed up";
    EXPECT_EQ(joystickButton(*w.game, 1), -1);

    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    w.wait(10'000);
    EXPECT_EQ(joystickAxis(*w.game, 0), 0) << "the d-pad pushes all the way";
    EXPECT_EQ(joystickAxis(*w.game, 1), 70);

    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    w.wait(10'000);
    EXPECT_EQ(joystickAxis(*w.game, 0), 70) << "pulled out: centred again";
    EXPECT_EQ(joystickButton(*w.game, 1), 0);
}

TEST(SdlHost, RecordsKeysAndStickChangesOnGameTimeAndTheClose) {
    const auto file = std::filesystem::temp_directory_path() / ("vorlane-rec-" + std::to_string(getpid()));
    {
        Options o;
        o.recordPath = file.string();
        WindowGame w(o);
        w.wait(30'000);
        pushKey(SDL_SCANCODE_LEFT);
        type(SDL_SCANCODE_P, "p");
        pushKey(SDL_SCANCODE_F11);  // the window's own: not recorded
        w.wait(30'000);
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        SDL_Joystick* pad = SDL_JoystickOpen(index);
        w.wait(10'000);
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
        w.wait(20'000);
        w.wait(30'000);  // nothing changed: nothing written
        SDL_JoystickClose(pad);
        SDL_JoystickDetachVirtual(index);
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        EXPECT_THROW(w.wait(30'000), QuitRequested);
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(file);
    std::string error;
    const auto replay = parseReplay(text.str(), "recording", error);
    ASSERT_TRUE(replay) << error << "\n" << text.str();
    std::ostringstream events;
    ReplayCursor cursor(*replay, ReplayCursor::Events::All);
    for (const ReplayEvent* e; (e = cursor.peek()) != nullptr; cursor.next()) {
        events << e->when << ' ';
        if (e->kind == ReplayEvent::Kind::KeyPress) events << "key " << replayKeyName(e->key()) << '\n';
        if (e->kind == ReplayEvent::Kind::Stick)
            events << "stick " << int{e->x} << ' ' << int{e->y} << ' ' << e->button << '\n';
        if (e->kind == ReplayEvent::Kind::Quit) events << "quit\n";
    }
    EXPECT_EQ(events.str(), "60 key Left\n60 key p\n90 stick 140 70 0\n150 quit\n");
}

TEST(SdlHost, AWatchedRecordingStartsFromTheTableItRecorded) {
    // Its table lines, one of them ended as on Windows, among other comments; or none, for the default table.
    const std::string table =
        "# table rank=1 score=900 name=\"ANN\"\n# table rank=2 score=800 name=\"BOB\"\r\n"
        "# result game=1 pass=3 ms=90 level=1 rooms=0 rank=0 score=0 end=over\n"
        "# table rank=3 score=700 name=\"CY\"\n# table rank=4 score=600 name=\"DI\"\n"
        "# table rank=5 score=500 name=\"ED\"\n";
    const struct {
        const char* what;
        std::string comments;
        bool ownTable;
    } cases[] = {{"its own table", table, true}, {"no table", "# vorlane\n", false}};
    const auto path = std::filesystem::temp_directory_path() / ("vorlane-watch-" + std::to_string(getpid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary) << c.comments << "20 key Left\n40 quit\n";
        std::string error;
        auto replay = readReplay(path.string(), error);
        ASSERT_TRUE(replay) << error;
        WindowGame w({}, std::move(replay));
        const auto hs = w.window->storage().load("HS", 4096);
        ASSERT_TRUE(hs);
        EXPECT_EQ(hs->bytes, formatHighScores(startingTable(c.comments)));
        EXPECT_EQ(hs->bytes.find("BOB") != std::string::npos, c.ownTable) << hs->bytes;
    }
    std::filesystem::remove(path);
}

// The real program watching a recording that comes through a pipe: read once, it plays in the window and ends
// where it was told to, its dump written (the window reading the pipe again would wait for a writer forever).
TEST(SdlHost, ARecordingWatchedThroughAPipePlaysAndEnds) {
    const auto dir = std::filesystem::temp_directory_path() / ("vorlane-pipe-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string pipe = (dir / "run.replay").string(), dump = (dir / "state.json").string();
    const std::string out = (dir / "out.txt").string(), hs = (dir / "HS").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const pid_t game = fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(out.c_str(), "a", stderr);
        execl(VORLANE_EXE, VORLANE_EXE, "--mute", "--config", "/dev/null", "--scores", hs.c_str(), "--replay",
              pipe.c_str(), "--stop-at-ms", "300", "--dump-state", dump.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The writer: opening blocks until the game opens its end.
    std::ofstream(pipe, std::ios::binary)
        << "# table rank=1 score=900 name=\"ANN\"\n100 key Enter\n200 key p\n";
    int status = 0;
    if (!test::endedWithin(game, status, 10'000)) FAIL() << "the window never ended: " << readAll(out);
    ASSERT_TRUE(WIFEXITED(status)) << readAll(out);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(out);
    EXPECT_NE(readAll(dump).find("\"passes\""), std::string::npos) << "the dump is written";
    std::filesystem::remove_all(dir);
}

TEST(SdlHost, AReplayPlaysInTheWindowAndThePlayersKeysAreIgnored) {
    std::string error;
    auto replay = parseReplay("20 key Left\n40 key x\np2 key Enter\n", "replay", error);
    ASSERT_TRUE(replay) << error;
    WindowGame w({}, std::move(replay));
    type(SDL_SCANCODE_Z, "z");
    w.wait(10'000);
    EXPECT_TRUE(w.keys().empty()) << "nothing is due yet, and the player's z is not the replay's";
    w.game->clockUs += 10'000;
    EXPECT_EQ(w.keys(), std::vector<Key>{Key::extended('K')}) << "due when the game polls";
    w.wait(20'000);
    EXPECT_EQ(w.keys(), std::vector<Key>{Key::character('x')});
    beginPass(*w.game);
    beginPass(*w.game);
    EXPECT_EQ(w.keys(), std::vector<Key>{Key::character(13)});
}

}  // namespace
}  // namespace vorlane
