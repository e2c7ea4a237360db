# What an installation holds besides the program itself (installed to bin/, or games/ for the Debian package,
# by the main build): the desktop entry, icons and AppStream metainfo under the game's application ID, the
# manual page in section 6 (compressed), and the copyright and changelog files.
include(GNUInstallDirs)
set(VORLANE_DIST_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VORLANE_APP_ID org.vorlane.Vorlane)
set(VORLANE_SCREENSHOT_BASE_URL "https://vorlane.invalid/screenshots" CACHE STRING
  "Where the published screenshots (dist/screenshots/*.png) are, for the AppStream metainfo")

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
configure_file(${VORLANE_DIST_DIR}/${VORLANE_APP_ID}.metainfo.xml.in
  ${CMAKE_CURRENT_BINARY_DIR}/${VORLANE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${VORLANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page carries the project version in its title line and is installed compressed, as are the
# changelog's; gzip -n keeps the files the same from build to build.
find_program(VORLANE_GZIP gzip REQUIRED)
file(READ ${VORLANE_DIST_DIR}/vorlane.6 manual)
string(REGEX REPLACE "\"vorlane [0-9.]+\"" "\"vorlane ${PROJECT_VERSION}\"" manual "${manual}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/dist/vorlane.6 "${manual}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORLANE_DIST_DIR}/vorlane.6)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/dist/vorlane.6.gz
  COMMAND ${VORLANE_GZIP} -9nkf ${CMAKE_CURRENT_BINARY_DIR}/dist/vorlane.6
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/dist/vorlane.6)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog.gz
  COMMAND ${VORLANE_GZIP} -9nc ${VORLANE_DIST_DIR}/changelog > ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog.gz
  DEPENDS ${VORLANE_DIST_DIR}/changelog)
add_custom_target(vorlane_dist ALL
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/dist/vorlane.6.gz ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dist/vorlane.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${VORLANE_DIST_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/dist/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
