// SPDX-License-Identifier: GPL-3.0-or-later
// The room sequence (a new game, the next room, the start code, the return after a halftime) and one pass of
// the main loop in its fixed order.
#include <utility>

#include "interface/host.hpp"
#include "play/play.hpp"

namespace vorlane {

void applyLevelSettings(GameState& s) {
    struct Settings {
        int beamRange, robotSpeed, robotsShoot, robotsChase;
    };
    static constexpr Settings table[] = {
        {0, 1, 0, 0},   // level 1
        {0, 1, 0, 1},   // level 2: robots on the man's row turn towards him
        {60, 1, 1, 0},  // level 3: they aim and fire, up to 60 pixels
        {0, 2, 0, 1},   // level 4: two pixels a step, chasing again
        {80, 2, 1, 1},  // level 5 and above
    };
    const int index = s.level < 1 ? 0 : (s.level > 5 ? 4 : s.level - 1);
    const Settings& t = table[index];
    s.beamRange = t.beamRange;
    s.robotSpeed = t.robotSpeed;
    s.robotsShoot = t.robotsShoot;
    s.robotsChase = t.robotsChase;
}

Stage startGame(Game& g) {
    GameState& s = g.state;
    clearScreen(g.screen);
    rewindLayouts(g.cursor);
    s.men = 3;
    s.room = 0;
    s.score = 0;
    s.stepX = s.stepY = 0;
    s.fallCount = 0;
    applyLevelSettings(s);  // s.level was set by the level choice
    g.playing = true;
    g.roomsCleared = 0;
    return Stage::NextRoom;
}

Stage nextRoom(Game& g) {
    GameState& s = g.state;
    s.room += 1;
    if (s.room > 5) return Stage::StartEscape;
    // A start code of three spaces and a room digit chooses the room. Any other code, including three spaces
    // and a character that names no room (0, 7, 8, 9, a letter), is ignored and stays in startCode.
    const std::string& code = g.state.startCode;
    if (code.size() == 4 && code.compare(0, 3, "   ") == 0 && code[3] >= '1' && code[3] <= '6') {
        s.room = code[3] - '0';
        s.startCode.clear();
        if (s.room == 6) return Stage::StartEscape;
        if (s.room >= 2) {
            rewindLayouts(g.cursor);
            skipLayoutBlocks(g.cursor, s.room - 1);
        }
    }
    return Stage::EnterRoom;
}

Stage enterRoom(Game& g) {
    GameState& s = g.state;
    resetMovers(s);
    s.oxygen = 0;
    s.edgeJumpCount = 0;
    return Stage::ShowRoom;
}

Stage resumeAfterHalftime(Game& g) {
    GameState& s = g.state;
    rewindLayouts(g.cursor);
    s.room = 0;
    s.men += 1;
    s.level += 1;
    applyLevelSettings(s);
    return Stage::NextRoom;
}

namespace {

// Step 5: the device of the room the player is in. Room 6 has none.
DeviceResult deviceStep(Game& g) {
    switch (g.state.room) {
        case 1:
            return passageCheck(g);
        case 2:
            return slideCheck(g);
        case 3:
            return elevatorCheck(g);
        case 4:
            return hiddenLadderCheck(g);
        case 5:
            return moverCheck(g);
        default:
            return {};
    }
}

// Step 7: the handler moveState selects. keyRead: the device step has read this pass's key already.
PassStep playerStep(Game& g, bool keyRead) {
    switch (g.state.moveState) {
        case MoveState::Walking:
            break;
        case MoveState::Falling:
            return fallStep(g);
        case MoveState::Jumping:
            return jumpStep(g);
        case MoveState::Climbing:
            return climbStep(g);
        case MoveState::Sliding:
            return slideStep(g);
        case MoveState::Riding:
            return rideStep(g);
    }
    return walkControl(g, keyRead);
}

// Steps 1 to 4: the oxygen, the footing, a key under the man and the robots' reach.
[[gnu::always_inline]] inline PassStep firstSteps(Game& g) {
    GameState& s = g.state;
    const Screen& scr = g.screen;

    // 1. Oxygen: 3000 passes in a room, a warning at 2500.
    s.oxygen += 1;
    if (s.oxygen == 3000) return loseLifeBy(g, DeathCause::OutOfOxygen);
    if (s.oxygen == 2500) {
        if (s.soundOn == 1)
            (void)playMusic(g, "MBO3G8G8G8G8");  // in the background: the pass goes on
        else
            cueSilently(g.sound, SoundCue::OxygenLow, static_cast<double>(g.clockUs));  // for captions only
    }

    const int middleX = toPixel(s.playerX) + 3;
    const int y = toPixel(s.playerY);

    // 2. Losing footing: nothing solid under the middle of the feet starts a fall.
    if (s.moveState == MoveState::Walking && pixelColour(scr, middleX, y + 12) != 3) {
        s.fallCount = 0;
        s.moveState = MoveState::Falling;
        s.stepX = 0;
    }

    // 3. Standing exactly on a key: the key's lowest pixel under the man's middle column, nothing right of
    // it.
    if (s.moveState == MoveState::Walking && pixelColour(scr, middleX, y + 11) == 1 &&
        pixelColour(scr, middleX + 1, y + 11) == 0) {
        if (collectKey(g)) return Stage::ClearRoom;
    }

    // 4. Robot contact, strictly inside the box around each robot.
    for (std::size_t r = 0; r < 3; ++r) {
        if (s.robotX[r] - 4 < s.playerX && s.playerX < s.robotX[r] + 4 && s.robotY[r] - 8 < s.playerY &&
            s.playerY < s.robotY[r] + 8)
            return loseLifeBy(g, DeathCause::CaughtByRobot);
    }
    return std::nullopt;
}

// Steps 6 and 7, as the device step lets the pass go on.
[[gnu::always_inline]] inline PassStep lastSteps(Game& g, DeviceResult device) {
    GameState& s = g.state;
    switch (device.then) {
        case DeviceResult::Then::Leave:
            return device.stage;
        case DeviceResult::Then::EndPass:
            return std::nullopt;
        case DeviceResult::Then::Continue: {
            // 6. One robot acts, in the order 1, 2, 3, 1, ...
            s.robotTurn += 1;
            if (s.robotTurn > 3) s.robotTurn = 1;
            if (const PassStep robot = robotStep(g)) return robot;
            break;
        }
        case DeviceResult::Then::SkipRobots:
            break;
    }

    // 7. The player.
    return playerStep(g, device.keyRead);
}

// The steps of a pass in their order, stopping short of a hidden ladder's bonus (device.xtraBonus is then
// set; its flashing rests the game many times), or from step 6 on once the bonus has played. The one place
// the steps are called from, so that the code of each is made once, folded in here.
[[gnu::noinline]] PassStep passSteps(Game& g, DeviceResult& device, bool afterBonus) {
    if (!afterBonus) {
        device = {};
        if (const PassStep first = firstSteps(g)) return first;
        // 5. The room's device.
        device = deviceStep(g);
        if (device.xtraBonus) return std::nullopt;
    }
    return lastSteps(g, device);
}

}  // namespace

PassStep onePass(Game& g) {
    DeviceResult device;
    const PassStep next = passSteps(g, device, false);
    if (!device.xtraBonus) return next;
    now(xtraBonus(g));
    return passSteps(g, device, true);
}

namespace {

// A pass has ended: whether it leads elsewhere. Esc ends the game where it stands.
bool passLeads(Game& g, PassStep next) {
    if (next == Stage::ShowMenu) {
        g.playing = false;
        g.host.gameEnded(g, GameEnd::Left, 0);
    }
    return next.has_value();
}

// Where a run of plain passes stopped.
enum class PassesStop { Leave, RestAtBegin, Bonus, RestAtEnd };

// Main-loop passes as plain calls, for as long as none leads elsewhere and none must rest: a host that asks
// for the thread as a pass begins (a watcher's hold, before the pass is counted) or at its end, or a hidden
// ladder's bonus. `next` and `device` hold where the pass stood. `begun`: the first pass has been announced
// already and goes on from its count.
PassesStop playPasses(Game& g, PassStep& next, DeviceResult& device, bool begun) {
    // The pass's answer and device step stay local while the passes run, and go out where they stop.
    DeviceResult d;
    for (;; begun = false) {
        if (!begun && !announcePass(g).await_ready()) return PassesStop::RestAtBegin;
        countPass(g);
        const PassStep n = passSteps(g, d, false);
        PassesStop stop;
        if (d.xtraBonus)
            stop = PassesStop::Bonus;
        else if (!endPass(g).await_ready())
            stop = PassesStop::RestAtEnd;
        else if (passLeads(g, n))
            stop = PassesStop::Leave;
        else
            continue;
        next = n;
        device = d;
        return stop;
    }
}

}  // namespace

Task<Stage> mainLoop(Game& g) {
    PassStep next;
    DeviceResult device;
    bool begun = false;
    for (;;) {
        // The passes run as plain calls, thirty a second; the loop awaits only where one has to rest, and
        // goes on with that pass from there.
        switch (playPasses(g, next, device, std::exchange(begun, false))) {
            case PassesStop::Leave:
                co_return *next;
            case PassesStop::RestAtBegin:
                co_await Rest{&g};
                begun = true;
                continue;
            case PassesStop::Bonus:
                co_await xtraBonus(g);
                next = passSteps(g, device, true);
                co_await endPass(g);
                break;
            case PassesStop::RestAtEnd:
                co_await Rest{&g};
                break;
        }
        if (passLeads(g, next)) co_return *next;
    }
}

}  // namespace vorlane
