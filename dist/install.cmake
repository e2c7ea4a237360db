# What an installation holds besides the program itself (installed to bin/ by the main build): the desktop
# entry and its icon, and the manual page in section 6.
include(GNUInstallDirs)
set(VORLANE_DIST_DIR ${CMAKE_CURRENT_LIST_DIR})

install(FILES ${VORLANE_DIST_DIR}/vorlane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VORLANE_DIST_DIR}/vorlane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${VORLANE_DIST_DIR}/vorlane.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES ${VORLANE_DIST_DIR}/vorlane.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
