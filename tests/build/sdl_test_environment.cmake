# SPDX-License-Identifier: GPL-3.0-or-later
# Read by CTest after the window tests are listed: each runs on SDL's dummy video and audio drivers. (Set here
# because gtest_discover_tests's PROPERTIES would split the two-entry ENVIRONMENT list into loose words.)
if(vorlane_sdl_tests_TESTS)
  set_tests_properties(${vorlane_sdl_tests_TESTS}
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endif()
