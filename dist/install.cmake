# SPDX-License-Identifier: GPL-3.0-or-later
# What an installation holds besides the program itself (installed to bin/, or games/ for the Debian package,
# by the main build): the desktop entry, icons and AppStream metainfo under the game's application ID, the
# manual page in section 6 (compressed), and, unless a package installs its own (VORLANE_INSTALL_DOCS=OFF, as
# debian/rules does), the licence, the copyright file and the changelog.
include(GNUInstallDirs)
set(VORLANE_DIST_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VORLANE_APP_ID org.vorlane.Vorlane)
set(VORLANE_SCREENSHOT_BASE_URL "https://vorlane.org/screenshots" CACHE STRING
  "Where the published screenshots (dist/screenshots/*.png) are, for the AppStream metainfo")
option(VORLANE_INSTALL_DOCS "Install the licence, copyright file and changelog into the documentation folder" ON)
# The one changelog: the Debian package's, whose entries are also the metainfo's release notes.
set(VORLANE_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)

install(FILES ${VORLANE_DIST_DIR}/${VORLANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VORLANE_DIST_DIR}/icons/${VORLANE_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  install(FILES ${VORLANE_DIST_DIR}/icons/${VORLANE_APP_ID}-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${VORLANE_APP_ID}.png)
endforeach()

# The metainfo: its screenshots are the ones made from the game's dumps, each captioned by its replay's
# second line; the release is the project version.
set(VORLANE_SCREENSHOTS "")
set(type " type=\"default\"")
foreach(name room1 robots special-room halftime)
  file(STRINGS ${VORLANE_DIST_DIR}/screenshots/${name}.replay caption LIMIT_COUNT 2)
  list(GET caption 1 caption)
  string(REGEX REPLACE "^# *" "" caption "${caption}")
  string(REGEX REPLACE "\\.$" "" caption "${caption}")
  string(APPEND VORLANE_SCREENSHOTS
    "    <screenshot${type}>\n"
    "      <caption>${caption}</caption>\n"
    "      <image type=\"source\" width=\"1280\" height=\"960\">${VORLANE_SCREENSHOT_BASE_URL}/${name}.png</image>\n"
    "    </screenshot>\n")
  set(type "")
endforeach()
string(REGEX REPLACE "\n$" "" VORLANE_SCREENSHOTS "${VORLANE_SCREENSHOTS}")

# The metainfo's releases, newest first, one for each changelog entry: its version, the day of its trailer
# line, and its items as the release's list (without their full stops, as the AppStream validators want).
set(VORLANE_RELEASES "")
file(STRINGS ${VORLANE_CHANGELOG} changelog_lines)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(items "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^vorlane \\(([^)]+)\\)")
    set(release_version ${CMAKE_MATCH_1})
    set(items "")
  elseif(line MATCHES "^  \\* (.*)$")
    list(APPEND items "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    (.*)$" AND items)
    list(POP_BACK items last)
    list(APPEND items "${last} ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    list(FIND months ${CMAKE_MATCH_2} month)
    math(EXPR month "${month} + 1")
    set(day ${CMAKE_MATCH_1})
    if(month LESS 10)
      set(month 0${month})
    endif()
    if(day LESS 10)
      set(day 0${day})
    endif()
    string(APPEND VORLANE_RELEASES
      "    <release version=\"${release_version}\" date=\"${CMAKE_MATCH_3}-${month}-${day}\">\n"
      "      <description>\n        <p>What vorlane ${release_version} brings:</p>\n        <ul>\n")
    foreach(item IN LISTS items)
      string(REGEX REPLACE "\\.$" "" item "${item}")
      string(REPLACE "&" "&amp;" item "${item}")
      string(REPLACE "<" "&lt;" item "${item}")
      string(REPLACE ">" "&gt;" item "${item}")
      string(APPEND VORLANE_RELEASES "          <li>${item}</li>\n")
    endforeach()
    string(APPEND VORLANE_RELEASES "        </ul>\n      </description>\n    </release>\n")
  endif()
endforeach()
if(NOT VORLANE_RELEASES MATCHES "version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "${VORLANE_CHANGELOG} has no entry for version ${PROJECT_VERSION}")
endif()
string(REGEX REPLACE "\n$" "" VORLANE_RELEASES "${VORLANE_RELEASES}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORLANE_CHANGELOG})
configure_file(${VORLANE_DIST_DIR}/${VORLANE_APP_ID}.metainfo.xml.in
  ${CMAKE_CURRENT_BINARY_DIR}/${VORLANE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${VORLANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page carries the project version in its title line and is installed compressed, as is the
# changelog; gzip -n keeps the files the same from build to build.
find_program(VORLANE_GZIP gzip REQUIRED)
file(READ ${VORLANE_DIST_DIR}/vorlane.6 manual)
string(REGEX REPLACE "\"vorlane [0-9.]+\"" "\"vorlane ${PROJECT_VERSION}\"" manual "${manual}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/dist/vorlane.6 "${manual}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORLANE_DIST_DIR}/vorlane.6)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/dist/vorlane.6.gz
  COMMAND ${VORLANE_GZIP} -9nkf ${CMAKE_CURRENT_BINARY_DIR}/dist/vorlane.6
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/dist/vorlane.6)
add_custom_target(vorlane_dist ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/dist/vorlane.6.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dist/vorlane.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
if(VORLANE_INSTALL_DOCS)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog.gz
    COMMAND ${VORLANE_GZIP} -9nc ${VORLANE_CHANGELOG} > ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog.gz
    DEPENDS ${VORLANE_CHANGELOG})
  add_custom_target(vorlane_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog.gz)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/COPYING ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright
    ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
