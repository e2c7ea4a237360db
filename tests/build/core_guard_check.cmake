# SPDX-License-Identifier: GPL-3.0-or-later
# Compiles one-line files that include a host library's header with each core layer's own include folders and
# fails unless each stops at the core guard's #error. Run by CTest:
#   cmake -DCXX=compiler -DINCLUDES=dir|dir|...^dir|dir|... -DWORK=scratch-dir -P core_guard_check.cmake
# with one group of folders for each layer, groups parted by ^ (layers with the same folders are tried once).
string(REPLACE "^" ";" groups "${INCLUDES}")
list(REMOVE_DUPLICATES groups)
file(MAKE_DIRECTORY "${WORK}")
foreach(group ${groups})
  string(REPLACE "|" ";" dirs "${group}")
  set(flags)
  foreach(d ${dirs})
    list(APPEND flags "-I${d}")
  endforeach()
  foreach(header SDL.h SDL2/SDL.h emscripten.h)
    file(WRITE "${WORK}/probe.cpp" "#include <${header}>\nint main() { return 0; }\n")
    execute_process(COMMAND "${CXX}" ${flags} -fsyntax-only "${WORK}/probe.cpp"
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(status EQUAL 0)
      message(FATAL_ERROR "a core file including <${header}> with the folders ${group} still compiles")
    endif()
    if(NOT out MATCHES "the game's core includes <${header}>")
      message(FATAL_ERROR "<${header}> in the core fails, but not at the core guard:\n${out}")
    endif()
  endforeach()
endforeach()
message(STATUS "the core guard refuses SDL.h, SDL2/SDL.h and emscripten.h in every layer of the core")
