// SPDX-License-Identifier: GPL-3.0-or-later
// Hold-to-walk's held keys and the stop they owe when let go.
#include "replay/walk_stop.hpp"

#include <algorithm>

namespace vorlane {

void WalkStop::waited(WaitKind kind) {
    if (kind == WaitKind::Pass) inPass_ = false;
    // A key wait (a prompt) or a halftime scene: the man is out of play, and a stop owed is forgotten.
    if (kind == WaitKind::Poll || kind == WaitKind::ScenePass) {
        inPlay_ = inPass_ = false;
        owed_ = false;
    }
}

void WalkStop::pressed(int id, Key key) {
    const auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.id == id; });
    if (held == held_.end())
        held_.push_back(Held{id, key});
    else
        held->key = key;
    owed_ = false;
}

std::optional<Key> WalkStop::released(int id, bool holdToWalk) {
    const auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.id == id; });
    if (held == held_.end()) return std::nullopt;
    const bool wasNewest = held + 1 == held_.end();
    held_.erase(held);
    const bool walking = holdToWalk && inPlay_;
    if (held_.empty() && walking) owed_ = true;
    if (wasNewest && !held_.empty() && walking && keyboard_) return held_.back().key;
    return std::nullopt;
}

void WalkStop::focusLost(bool holdToWalk) {
    if (!held_.empty() && holdToWalk && inPlay_) owed_ = true;
    held_.clear();
}

}  // namespace vorlane
