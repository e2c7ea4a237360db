// SPDX-License-Identifier: GPL-3.0-or-later
// The story screen the program opens with.
#include <string>

#include "game/game.hpp"
#include "shell/shell.hpp"

namespace vorlane {

namespace {

constexpr char horizontal = '\xC4';  // the box-drawing horizontal line of the PC character set

// The 79-character title banner: a rule on either side of the title word, joined to it by tees.
std::string storyBanner() {
    return " " + std::string(32, horizontal) + '\xB4' + "clankwrecker" + '\xC3' + std::string(32, horizontal);
}

}  // namespace

void showStoryScreen(Game& g) {
    Screen& s = g.screen;
    beginTextScreen(s);
    clearScreen(s);
    moveCursor(s, 1, 1, Cursor::Hidden);

    const std::string banner = storyBanner();
    const char* const story[] = {
        banner.c_str(),
        "",
        "   You are the clankwrecker from the  space station. Unfortunately , The Robots",
        "have gone crazy  !!! And are after you , the only Human they know of.  you must",
        "find all his keys and escape the space station ,or be killed by the Mad Robots.",
        "   your  keys are located around the station in  5  different rooms.  Obstacles",
        "which you must avoid include:   The Mad Robots , Long Jumps and Falls , and Low",
        "Oxygen.  In  some  of the  rooms are Special devices which may help you escape",
        "the robots such as the slides in room #2.",
        "   After finishing five rooms there is a special halftime and then play resumes",
        "only the robots are madder!  There are  Five  difficulty levels, Five different",
        "Halftimes , and a Special room. The special room is hidden , but finding it may",
        "be profitable. Can you find the special room?",
        "",
    };
    for (const char* line : story) printText(s, line, true);

    moveCursor(s, 15, 32);
    printText(s, "Keyboard Controls", true);
    const char* const controls[] = {
        "                  Left & right arrows  -  move     Left & right.",
        "                     Up & down arrows  -  move     up & down.",
        "                             Spacebar  -  Make you jump.",
        "                      End & PgDn keys  -  move you Left & right",
        "                                          one space only.",
        "",
    };
    for (const char* line : controls) printText(s, line, true);

    // Rows 22 and 23 stay blank; the rule on row 24 does not end its line, so nothing scrolls.
    moveCursor(s, 24, 1);
    printText(s, " " + std::string(78, horizontal));

    showTextScreen(s);
}

}  // namespace vorlane
