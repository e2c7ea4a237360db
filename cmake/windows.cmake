# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program: linked with -static so that it needs no MinGW runtime DLLs (libstdc++, libgcc,
# winpthread) beside it, only SDL2.dll, and carries its resources: the manifest that makes the command line and
# file names UTF-8, the icon, and its version.
target_link_options(vorlane PRIVATE -static)

set(VORLANE_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/vorlane.manifest)
set(VORLANE_ICON ${CMAKE_CURRENT_SOURCE_DIR}/dist/windows/vorlane.ico)
set(VORLANE_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(VORLANE_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
configure_file(dist/windows/vorlane.manifest ${VORLANE_MANIFEST} @ONLY)
configure_file(dist/windows/vorlane.rc.in ${CMAKE_CURRENT_BINARY_DIR}/vorlane.rc @ONLY)
enable_language(RC)
target_sources(vorlane PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/vorlane.rc)

# SDL's Windows entry: when the window host's headers are in main.cpp, SDL renames main to SDL_main, and its
# SDL2main library supplies the real entry, which hands the command line on as UTF-8 from its UTF-16 form.
if(TARGET SDL2::SDL2main)
  target_link_libraries(vorlane PRIVATE SDL2::SDL2main)
endif()

# The linker orders the import tables by the paths of the import libraries, so SDL's is given relative to the
# build folder: its place among the system's libraries, and so the program's bytes, do not hang on where the
# build folder lies.
if(TARGET SDL2::SDL2)
  foreach(property IMPORTED_IMPLIB IMPORTED_IMPLIB_RELEASE)
    get_target_property(implib SDL2::SDL2 ${property})
    if(implib)
      file(RELATIVE_PATH implib ${CMAKE_BINARY_DIR} ${implib})
      set_property(TARGET SDL2::SDL2 PROPERTY ${property} ${implib})
    endif()
  endforeach()
endif()
