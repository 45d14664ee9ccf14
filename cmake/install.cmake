# What `cmake --install` puts in place and how CPack packs it for Debian.
# Included from the top-level CMakeLists.txt after the targets exist.

install(TARGETS opx opx-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Desktop integration: the menu entry and the icon in the freedesktop places.
install(FILES ${PROJECT_SOURCE_DIR}/dist/opx.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/dist/icons/opx.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/icons/png/opx-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME opx.png)
endforeach()

# Qt's own German texts (standard buttons, file dialogs, context menus), next
# to the program so that an installation outside the system's prefix finds
# them too. The program falls back to Qt's folder when this copy is missing.
find_file(OPX_QTBASE_DE_QM qtbase_de.qm
          PATHS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}" NO_DEFAULT_PATH)
if(OPX_QTBASE_DE_QM)
  install(FILES ${OPX_QTBASE_DE_QM} DESTINATION ${OPX_TRANSLATIONS_DIR})
else()
  message(STATUS "qtbase_de.qm not found (package qt6-translations-l10n): Qt's texts stay English unless it is installed")
endif()

# Debian package: `cpack -G DEB` in the build folder, installs into /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME opx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "OPX")
set(CPACK_PACKAGE_CONTACT "OPX project <opx@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "billing for Austrian contact-lens practices")
set(CPACK_PACKAGE_DESCRIPTION
    "Patients, funds, claims and the DHH billing file of a contact-lens practice:\n\
the desktop program opx and the command-line tool opx-cli. The data lie in\n\
SQLite by default, in PostgreSQL for several workstations.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY opx)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "OPX project <opx@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the executables link are found by dpkg-shlibdeps; the
# plugins Qt loads at run time, the fonts the printed forms are measured with,
# a proportional font for the windows on a minimal system and Qt's German
# texts are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-translations-l10n, fonts-liberation, fonts-dejavu-core")
# PostgreSQL serves practices with several workstations: its Qt driver and
# pg_dump (backups) come along by default but may be left out.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, postgresql-client")
include(CPack)
