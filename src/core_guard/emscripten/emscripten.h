// SPDX-License-Identifier: GPL-3.0-or-later
// Found only by the game's core (vorlane_core searches this folder before the system's). The core holds the
// rules of the game and runs the same under every host, so it never includes a host's library: what it needs
// from the machine goes through interface/host.hpp, and the hosts in src/hosts/ turn that into SDL or browser
// calls.
#error "the game's core includes <emscripten/emscripten.h>: host libraries belong in src/hosts/ alone"
