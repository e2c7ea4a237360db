# The Debian package, made by CPack (cpack -G DEB in a build configured with CMAKE_INSTALL_PREFIX=/usr and
# CMAKE_INSTALL_BINDIR=games, as scripts/package.sh deb does). Its dependencies come from the shared libraries
# the game links (dpkg-shlibdeps), its version from the project version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vorlane developers")
set(CPACK_PACKAGE_CONTACT "vorlane developers <developers@vorlane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade platform game on a space station overrun by mad robots")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A single-player platform game in the style of the 1980s PC: a 320 x 200"
  "screen in four colours, a speaker that beeps, and a keyboard, joystick or"
  "game controller. You are the clankwrecker of a space station whose robots"
  "have gone mad: take every key in five rooms of slides, elevators, invisible"
  "ladders and moving platforms before the oxygen runs out, find the hidden"
  "special room, and after each fifth room watch a short halftime before the"
  "robots come back madder. The five best scores are kept between games."
  ""
  "The game also plays replay files without a window and writes its state,"
  "screen, text and sound as files, for testing and for comparing runs.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
