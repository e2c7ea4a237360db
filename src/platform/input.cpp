// The names of the keys a replay file or a host can give, with what the PC keyboard delivers for each.
#include "platform/input.hpp"

namespace vorlane {

const std::array<KeyName, 25>& keyNames() {
    static const std::array<KeyName, 25> names{{
        {"Space", Key::character(' ')},   {"Enter", Key::character(13)}, {"Esc", Key::character(27)},
        {"Backspace", Key::character(8)}, {"Tab", Key::character(9)},    {"Up", Key::extended('H')},
        {"Down", Key::extended('P')},     {"Left", Key::extended('K')},  {"Right", Key::extended('M')},
        {"Home", Key::extended('G')},     {"End", Key::extended('O')},   {"PgUp", Key::extended('I')},
        {"PgDn", Key::extended('Q')},     {"Ins", Key::extended('R')},   {"Del", Key::extended('S')},
        {"F1", Key::extended(';')},       {"F2", Key::extended('<')},    {"F3", Key::extended('=')},
        {"F4", Key::extended('>')},       {"F5", Key::extended('?')},    {"F6", Key::extended('@')},
        {"F7", Key::extended('A')},       {"F8", Key::extended('B')},    {"F9", Key::extended('C')},
        {"F10", Key::extended('D')},
    }};
    return names;
}

}  // namespace vorlane
