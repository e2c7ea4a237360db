// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard buffer and joystick readings the game polls. A host (or a replay) fills them; the game reads
// them.
#pragma once

#include <array>
#include <string>

namespace vorlane {

// One key as the PC keyboard gives it: a character, or NUL followed by the scan-code character.
struct Key {
    char first = 0;
    char second = 0;
    int length = 0;  // 0 no key, 1 a character, 2 an extended key

    static Key character(char c) { return Key{c, 0, 1}; }
    static Key extended(char scan) { return Key{0, scan, 2}; }
    bool empty() const { return length == 0; }
    std::string text() const { return std::string(&first, static_cast<std::size_t>(length)); }
    bool operator==(const Key&) const = default;
};

// The characters of the plain keys the game acts on.
namespace keyChar {
constexpr char backspace = 8;
constexpr char tab = 9;
constexpr char enter = 13;
constexpr char esc = 27;
}  // namespace keyChar

// The scan codes that follow the NUL of the extended keys.
namespace scanCode {
constexpr char up = 'H';
constexpr char down = 'P';
constexpr char left = 'K';
constexpr char right = 'M';
constexpr char home = 'G';
constexpr char end = 'O';
constexpr char pgUp = 'I';
constexpr char pgDn = 'Q';
constexpr char ins = 'R';
constexpr char del = 'S';
constexpr char f1 = ';';  // F2 to F10 follow on: '<' to 'D'
}  // namespace scanCode

// Names of keys and their scan codes, shared by the replay reader and the hosts' keyboard maps.
struct KeyName {
    const char* name;
    Key key;
};
const std::array<KeyName, 25>& keyNames();

// The PC's typeahead buffer holds 15 keys; a key that finds it full is dropped.
struct KeyBuffer {
    static constexpr int capacity = 15;
    std::array<Key, capacity> keys{};
    int head = 0;
    int count = 0;

    bool push(Key k) {
        if (count == capacity) return false;
        keys[static_cast<std::size_t>((head + count) % capacity)] = k;
        ++count;
        return true;
    }
    Key pop() {
        if (count == 0) return Key{};
        Key k = keys[static_cast<std::size_t>(head)];
        head = (head + 1) % capacity;
        --count;
        return k;
    }
    void clear() { head = count = 0; }
};

// A joystick axis reading below stickPushedLow is pushed left or up, one above stickPushedHigh right or down.
constexpr int stickPushedLow = 20;
constexpr int stickPushedHigh = 120;

// The joystick as the host reports it now, and the latest sample the game took of it.
struct Joystick {
    int x = 70;  // centred; pushed more than about half way reads below 20 or above 120
    int y = 70;
    bool button = false;
    int sampledX = 70;  // joystickAxis (0) samples; joystickAxis (1) gives y of the latest sample
    int sampledY = 70;
};

struct Input {
    KeyBuffer keys;
    Joystick stick;
};

}  // namespace vorlane
