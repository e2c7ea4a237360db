// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the keys a replay file or a host can give, with what the PC keyboard delivers for each.
#include "pc/input.hpp"

namespace vorlane {

// Hands out one fixed table that pairs each key's name with a ready-made Key: the plain keys
// become one character, while the arrows, the editing keys and F1 to F10 become NUL and a scan
// code.
const std::array<KeyName, 25>& keyNames() {
    // Built once, on the first call. The size must match the rows: a missing row would leave a
    // null name at the end, and one too many does not compile. F2 to F10 count on from F1, so F10
    // is ';' (59) + 9 = 68, 'D'.
    static const std::array<KeyName, 25> names{{
        {"Space", Key::character(' ')},
        {"Enter", Key::character(keyChar::enter)},
        {"Esc", Key::character(keyChar::esc)},
        {"Backspace", Key::character(keyChar::backspace)},
        {"Tab", Key::character(keyChar::tab)},
        {"Up", Key::extended(scanCode::up)},
        {"Down", Key::extended(scanCode::down)},
        {"Left", Key::extended(scanCode::left)},
        {"Right", Key::extended(scanCode::right)},
        {"Home", Key::extended(scanCode::home)},
        {"End", Key::extended(scanCode::end)},
        {"PgUp", Key::extended(scanCode::pgUp)},
        {"PgDn", Key::extended(scanCode::pgDn)},
        {"Ins", Key::extended(scanCode::ins)},
        {"Del", Key::extended(scanCode::del)},
        {"F1", Key::extended(scanCode::f1)},
        {"F2", Key::extended(scanCode::f1 + 1)},
        {"F3", Key::extended(scanCode::f1 + 2)},
        {"F4", Key::extended(scanCode::f1 + 3)},
        {"F5", Key::extended(scanCode::f1 + 4)},
        {"F6", Key::extended(scanCode::f1 + 5)},
        {"F7", Key::extended(scanCode::f1 + 6)},
        {"F8", Key::extended(scanCode::f1 + 7)},
        {"F9", Key::extended(scanCode::f1 + 8)},
        {"F10", Key::extended(scanCode::f1 + 9)},
    }};
    // The table is static, so the reference stays good after the call and every caller shares the
    // same rows.
    return names;
}

}  // namespace vorlane
