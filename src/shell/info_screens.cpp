// The two fixed screens of text: the story screen the program opens with, and the special room's picture with
// its message about starting in any room.
#include <string>

#include "play/play.hpp"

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

void drawSpecialRoom(Game& g) {
    Screen& s = g.screen;

    // The floor in three pieces, with gaps at x 51..59 and 261..269 that lead out of the room.
    drawLine(s, 0, 191, 50, 191, 3);
    drawLine(s, 60, 191, 260, 191, 3);
    drawLine(s, 270, 191, 319, 191, 3);
    // The platform across the screen.
    drawLine(s, 0, 140, 319, 140, 3);
    drawLine(s, 0, 141, 319, 141, 3);

    moveCursor(s, 1, 1, Cursor::Hidden);
    const char* const message[] = {
        "   Welcome to the SPECIAL Room !!! This",
        "is a secret coridoor between rooms. You",
        "may get many extra men & points here...",
        "when you first start this program , you",
        "may start on any room by typing the ",
        "Following....",
        "",
        "                n",
        "",
        "   Where n equals the room number.",
        "Then press `P' to start in that room.",
    };
    for (const char* line : message) printText(s, line, true);

    // The ladder from the platform down to the floor, and its grab line.
    std::string ladder = "C1";
    for (int i = 0; i < 14; ++i) ladder += "R6D3L6U3D3";
    setPixel(s, 157, 141, 1);
    drawCommands(s, ladder);
    drawLine(s, 157, 178, 163, 178, 1);
}

}  // namespace vorlane
