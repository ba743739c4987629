# Installation and the Debian package.
#
# `cmake --install` lays the program out as it runs from the build: the
# executable with img/, alarm/, hlp/ and db/Korvane.db3 beside it, under
# CMAKE_INSTALL_PREFIX (default /opt/korvane-direct); the desktop entry, the
# icons and a launcher go under KORVANE_SYSTEM_PREFIX (default /usr).
#
# The package ships the program's files only, all root's and none of them
# group-writable, so that an operator cannot replace them. The operators'
# files live apart, made by the postinst when missing and never replaced by
# an upgrade: the settings in /etc/korvane-direct/Config.ini and the log in
# /var/lib/korvane-direct/Korvane.db3, each in a folder of its own that the
# group korvane may write (a save writes a new file beside the old one and
# renames it over, and SQLite keeps its journal beside the database). The
# program still finds them beside its executable, through the links
# Config.ini and db that the postinst makes. The template share/Korvane.db3 is
# made from assets/db/schema.sql when the package is staged: nothing the
# build's own runs wrote into the bundle's database goes into the package.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX /opt/korvane-direct CACHE PATH "Folder of the installed program" FORCE)
endif()
set(KORVANE_SYSTEM_PREFIX /usr CACHE PATH "Where the launcher, desktop entry and icons go")
set(KORVANE_INSTALL_DIR ${CMAKE_INSTALL_PREFIX})

# Fixed modes, whatever the checkout's umask gave the sources.
install(TARGETS korvane-direct RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/img ${CMAKE_SOURCE_DIR}/assets/alarm
                  ${CMAKE_SOURCE_DIR}/assets/hlp
        DESTINATION .
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)
# The empty log database, made here from its schema.
find_program(SQLITE3_CLI sqlite3 REQUIRED)
install(CODE "
    set(template \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/Korvane.db3\")
    message(STATUS \"Installing: \${template} (from assets/db/schema.sql)\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share\")
    file(REMOVE \"\${template}\")
    execute_process(COMMAND \"${SQLITE3_CLI}\" \"\${template}\"
                    INPUT_FILE \"${CMAKE_SOURCE_DIR}/assets/db/schema.sql\"
                    OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR \"sqlite3 could not make \${template}\")
    endif()
    file(CHMOD \"\${template}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    # A plain `cmake --install` puts the database in place unless one is
    # there already; a package's staging (DESTDIR) leaves that to the postinst.
    set(db \"\${CMAKE_INSTALL_PREFIX}/db/Korvane.db3\")
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND NOT EXISTS \"\${db}\")
        message(STATUS \"Installing: \${db}\")
        file(MAKE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}/db\")
        file(COPY_FILE \"\${template}\" \"\${db}\")
    endif()")

# The launcher names the folder chosen at install time (--prefix included).
install(CODE "
    set(KORVANE_INSTALL_DIR \"\${CMAKE_INSTALL_PREFIX}\")
    set(launcher \"\$ENV{DESTDIR}${KORVANE_SYSTEM_PREFIX}/bin/korvane-direct\")
    message(STATUS \"Installing: \${launcher}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/tools/package/korvane-direct.sh.in\" \"\${launcher}\" @ONLY)
    file(CHMOD \"\${launcher}\" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)")
install(FILES ${CMAKE_SOURCE_DIR}/assets/desktop/korvane-direct.desktop
        DESTINATION ${KORVANE_SYSTEM_PREFIX}/share/applications)
# Starting with the operator's session is the administrator's choice: the
# entry is shipped for copying, never installed where it would take effect.
install(FILES ${CMAKE_SOURCE_DIR}/assets/desktop/korvane-direct-autostart.desktop
        DESTINATION ${KORVANE_SYSTEM_PREFIX}/share/korvane-direct RENAME korvane-direct.desktop)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/icons/hicolor
        DESTINATION ${KORVANE_SYSTEM_PREFIX}/share/icons)

# Debian's copyright file and changelog (compressed, without a time stamp;
# changelog.gz, the name for a native package: its version has no Debian
# revision).
set(KORVANE_DOC_DIR ${KORVANE_SYSTEM_PREFIX}/share/doc/korvane-direct)
install(FILES ${CMAKE_SOURCE_DIR}/tools/package/copyright DESTINATION ${KORVANE_DOC_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(CODE "
    set(changelog \"\$ENV{DESTDIR}${KORVANE_DOC_DIR}/changelog.gz\")
    message(STATUS \"Installing: \${changelog}\")
    execute_process(COMMAND gzip -9nc \"${CMAKE_SOURCE_DIR}/tools/package/changelog\"
                    OUTPUT_FILE \"\${changelog}\" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR \"gzip could not make \${changelog}\")
    endif()
    file(CHMOD \"\${changelog}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")

foreach(script postinst postrm)
    configure_file(${CMAKE_SOURCE_DIR}/tools/package/${script}
                   ${CMAKE_BINARY_DIR}/package/${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane-direct)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_CONTACT "Korvane <soporte@korvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "SCADA screen for a Zelio Logic controller on a serial line")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvane Direct polls one Zelio Logic controller running the Macro Dravik over\n\
a serial line, shows its inputs as lamps and its analog values as scaled\n\
numbers over a plant picture, pulses its outputs, logs to SQLite, prints\n\
reports, sounds an alarm and sends e-mail notices. The user interface is in\n\
Spanish.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.0)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.korvane.com/")
# The libraries come from what the executable actually links (dpkg-shlibdeps);
# the fonts are named by the windows (Arial and Verdana take Liberation's
# metric-compatible faces), the maintainer scripts need adduser, and Qt's own
# dialogs and buttons read Spanish from qt6-translations-l10n.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core, adduser, qt6-translations-l10n")
# The help pages and the web page open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/package/postinst ${CMAKE_BINARY_DIR}/package/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
