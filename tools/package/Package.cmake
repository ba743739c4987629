# Installation and the Debian package.
#
# `cmake --install` lays the program out as Debian keeps a program's private
# files: the executable in lib/korvane-direct/ under CMAKE_INSTALL_PREFIX,
# with img/, alarm/ and hlp/ beside it as links into share/korvane-direct/,
# where the pictures, the sound and the help pages themselves go (the program
# finds everything beside its executable). A launcher goes in bin/, the
# desktop entry, icons, manual page and documentation under share/.
#
# The package (prefix /usr) ships the program's files only, all root's and
# none of them group-writable, so that an operator cannot replace them. The
# operators' files live apart, made by the postinst when missing and never
# replaced by an upgrade: the settings in /etc/korvane-direct/Config.ini and
# the log in /var/lib/korvane-direct/Korvane.db3, each in a folder of its own
# that the group korvane may write (a save writes a new file beside the old
# one and renames it over, and SQLite keeps its journal beside the database).
# The program still finds them beside its executable, through the links
# Config.ini and db the package ships; the link run leads it to its lock
# folder /run/korvane-direct, which only root and the group may write (made at
# boot by a tmpfiles.d entry, and by the postinst). The template
# share/korvane-direct/Korvane.db3 is made from assets/db/schema.sql when the
# package is staged: nothing the build's own runs wrote into the bundle's
# database goes into the package.
#
# A plain `cmake --install` (no DESTDIR) has none of the package's links: it
# puts db/Korvane.db3 itself beside the executable, when there is none, and
# leaves owners and permissions to whoever installs.

set(KORVANE_PROGRAM_DIR lib/korvane-direct)
set(KORVANE_DATA_DIR share/korvane-direct)
# Where the package puts them, as its maintainer scripts name them.
set(KORVANE_PACKAGE_PREFIX /usr)
set(KORVANE_PACKAGE_PROGRAM_DIR ${KORVANE_PACKAGE_PREFIX}/${KORVANE_PROGRAM_DIR})
set(KORVANE_PACKAGE_DATA_DIR ${KORVANE_PACKAGE_PREFIX}/${KORVANE_DATA_DIR})

# Fixed modes, whatever the checkout's umask gave the sources.
install(TARGETS korvane-direct RUNTIME DESTINATION ${KORVANE_PROGRAM_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/img ${CMAKE_SOURCE_DIR}/assets/alarm
                  ${CMAKE_SOURCE_DIR}/assets/hlp
        DESTINATION ${KORVANE_DATA_DIR}
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)
install(CODE "
    set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KORVANE_PROGRAM_DIR}\")
    foreach(folder img alarm hlp)
        message(STATUS \"Installing: \${program}/\${folder}\")
        file(REMOVE \"\${program}/\${folder}\")
        file(CREATE_LINK \"../../${KORVANE_DATA_DIR}/\${folder}\" \"\${program}/\${folder}\" SYMBOLIC)
    endforeach()")
# The empty log database, made here from its schema.
find_program(SQLITE3_CLI sqlite3 REQUIRED)
install(CODE "
    set(template \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KORVANE_DATA_DIR}/Korvane.db3\")
    message(STATUS \"Installing: \${template} (from assets/db/schema.sql)\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KORVANE_DATA_DIR}\")
    file(REMOVE \"\${template}\")
    execute_process(COMMAND \"${SQLITE3_CLI}\" \"\${template}\"
                    INPUT_FILE \"${CMAKE_SOURCE_DIR}/assets/db/schema.sql\"
                    OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR \"sqlite3 could not make \${template}\")
    endif()
    file(CHMOD \"\${template}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KORVANE_PROGRAM_DIR}\")
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
        # A plain `cmake --install`: the database beside the executable,
        # unless one is there already.
        if(NOT EXISTS \"\${program}/db/Korvane.db3\")
            message(STATUS \"Installing: \${program}/db/Korvane.db3\")
            file(MAKE_DIRECTORY \"\${program}/db\")
            file(COPY_FILE \"\${template}\" \"\${program}/db/Korvane.db3\")
        endif()
    else()
        # The package's staging: the links to the operators' files and to
        # the lock folder, and the entry that makes that folder at boot.
        foreach(pair \"Config.ini=/etc/korvane-direct/Config.ini\" \"db=/var/lib/korvane-direct\"
                     \"run=/run/korvane-direct\")
            string(REPLACE \"=\" \";\" pair \"\${pair}\")
            list(GET pair 0 name)
            list(GET pair 1 target)
            message(STATUS \"Installing: \${program}/\${name} -> \${target}\")
            file(REMOVE \"\${program}/\${name}\")
            file(CREATE_LINK \"\${target}\" \"\${program}/\${name}\" SYMBOLIC)
        endforeach()
        # file(INSTALL) adds DESTDIR itself.
        file(INSTALL \"${CMAKE_SOURCE_DIR}/tools/package/tmpfiles.conf\"
             DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/tmpfiles.d\" RENAME korvane-direct.conf
             PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()")

# The launcher names the folder chosen at install time (--prefix included).
install(CODE "
    set(KORVANE_PROGRAM_DIR \"\${CMAKE_INSTALL_PREFIX}/${KORVANE_PROGRAM_DIR}\")
    set(launcher \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/korvane-direct\")
    message(STATUS \"Installing: \${launcher}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/tools/package/korvane-direct.sh.in\" \"\${launcher}\" @ONLY)
    file(CHMOD \"\${launcher}\" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)")
install(FILES ${CMAKE_SOURCE_DIR}/assets/desktop/korvane-direct.desktop
        DESTINATION share/applications)
# Starting with the operator's session is the administrator's choice: the
# entry is shipped for copying, never installed where it would take effect.
install(FILES ${CMAKE_SOURCE_DIR}/assets/desktop/korvane-direct-autostart.desktop
        DESTINATION ${KORVANE_DATA_DIR} RENAME korvane-direct.desktop)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/icons/hicolor DESTINATION share/icons)

# The manual page, compressed without a time stamp.
install(CODE "
    set(page \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/man/man1/korvane-direct.1.gz\")
    message(STATUS \"Installing: \${page}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/man/man1\")
    execute_process(COMMAND gzip -9nc \"${CMAKE_SOURCE_DIR}/tools/package/korvane-direct.1\"
                    OUTPUT_FILE \"\${page}\" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR \"gzip could not make \${page}\")
    endif()
    file(CHMOD \"\${page}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")

# Debian's copyright file and changelog (compressed, without a time stamp;
# changelog.gz, the name for a native package: its version has no Debian
# revision).
set(KORVANE_DOC_DIR share/doc/korvane-direct)
install(FILES ${CMAKE_SOURCE_DIR}/tools/package/copyright DESTINATION ${KORVANE_DOC_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(CODE "
    set(changelog \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KORVANE_DOC_DIR}/changelog.gz\")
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
# The last number counts the package's releases of the program's version.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.1)
set(CPACK_PACKAGING_INSTALL_PREFIX ${KORVANE_PACKAGE_PREFIX})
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
