# The packages: `cpack` in a Release build folder.
#   Linux:   kravix-tool_<version>-1_<arch>.deb (the program, its guides, desktop entry, icons) and
#            kravix-tool-simulator_<version>-1_<arch>.deb (the simulated service box)
#   Windows: an NSIS installer and a ZIP of the program's folder with Qt and KravixDLL.dll (or a
#            WiX installer with -G WIX)

set(CPACK_PACKAGE_NAME kravix-tool)
set(CPACK_PACKAGE_VENDOR Tarnel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kravix Tool developers <kravix-tool@tarnel.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://www.tarnel.example/)
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENTS_ALL program)
if(KX_BUILD_SIMULATOR)
    list(APPEND CPACK_COMPONENTS_ALL simulator)
endif()

if(WIN32)
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "night-setback profiles for DALI ECGs")
    set(CPACK_GENERATOR NSIS ZIP)
    # The values reach the installer's script as they are written (its registry paths).
    set(CPACK_VERBATIM_VARIABLES ON)
    # The installer: the program (required) and the simulated box, a choice that is off unless
    # picked. The ZIPs: the portable program folder, and the simulated box to unpack into it.
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING IGNORE)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(kx_windows win32)
        set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")  # Program Files (x86) on 64-bit Windows
        set(kx_display_name "Kravix Tool (32-bit)")
    else()
        set(kx_windows win64)
        set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
        set(kx_display_name "Kravix Tool")
    endif()
    set(CPACK_SYSTEM_NAME ${kx_windows})
    set(CPACK_PACKAGE_FILE_NAME kravix-tool-${PROJECT_VERSION}-${kx_windows})
    set(CPACK_PACKAGE_INSTALL_DIRECTORY "Kravix Tool")
    # Its own Add/Remove Programs entry, so a 32-bit and a 64-bit installation do not replace
    # each other.
    set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "${kx_display_name}")
    set(CPACK_NSIS_DISPLAY_NAME "${kx_display_name}")
    set(CPACK_NSIS_PACKAGE_NAME "${kx_display_name}")
    set(CPACK_PACKAGE_EXECUTABLES KravixTool "Kravix Tool")
    set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
    set(CPACK_NSIS_MENU_LINKS
        KravixTool_en.pdf "Kravix Tool user guide"
        KravixTool_ger.pdf "Kravix Tool Bedienungsanleitung")
    set(CPACK_NSIS_INSTALLED_ICON_NAME KravixTool.exe)
    set(CPACK_NSIS_URL_INFO_ABOUT ${CPACK_PACKAGE_HOMEPAGE_URL})
    set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
    # "Open with" offers the program for profile files (.xml), and removing it takes that back.
    file(READ ${CMAKE_CURRENT_LIST_DIR}/windows/open-with-install.nsh CPACK_NSIS_EXTRA_INSTALL_COMMANDS)
    file(READ ${CMAKE_CURRENT_LIST_DIR}/windows/open-with-uninstall.nsh
         CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS)
    # `cpack -G WIX` (WiX Toolset 3) instead: one upgrade code for every version, so a newer
    # installer replaces an older one.
    set(CPACK_WIX_UPGRADE_GUID E3BE5FC5-CD13-4495-94D5-28CFC94E098F)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
    set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
    # The libraries the binaries link (Qt, the C++ run time) become dependencies with their versions.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

    set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kravix-tool)
    # Qt's window-system plug-ins are only recommended by libqt6gui6, but without them no window
    # opens.
    # The history needs Qt SQL and its SQLite driver, a plug-in that no library pulls in. The
    # whole-year view computes sunsets with libnova and lists the places of tzdata's zone table.
    # The main window is laid out for Tahoma and Arial: Liberation Sans has their metrics, with
    # another face "permanent parametrisation start/stop" and the DLL version are cut off. Qt's
    # own dialogs speak German through Qt's translations.
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
        "qt6-qpa-plugins, libqt6sql6, libqt6sql6-sqlite, libnova-0.16-0, tzdata, fonts-liberation, qt6-translations-l10n")
    # xdg-utils opens the guides and the web address, a PDF viewer shows the guides;
    # shared-mime-info tells profile files from other XML; the PostgreSQL driver serves a history
    # shared by a factory's stations.
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS
        "xdg-utils, pdf-viewer, shared-mime-info, hicolor-icon-theme, libqt6sql6-psql")
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "kravix-tool-simulator")
    set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME kravix-tool-simulator)
    set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SECTION electronics)
endif()

include(CPack)

cpack_add_component(program
    DISPLAY_NAME "Kravix Tool"
    # The first line is the Debian package's summary (CPack would put a package-wide summary in
    # front of both packages' descriptions, so there is none). No semicolon: CPack takes it for a list separator
    # and cuts the text there.
    DESCRIPTION "write night-setback profiles into DALI ECGs
Kravix Tool sets the night-setback (dimming) profile of the DALI drivers (ECGs)
inside luminaires: it edits the profile, shows it as a graph of one night,
writes it into the ECG through the Kravix service box, reads it back, keeps it
in settings files, and in the production mode programs luminaire after
luminaire with a report of every one written.
.
The program needs the service box's driver library. The package
kravix-tool-simulator brings a simulated box to try everything without one."
    REQUIRED)
set(kx_simulator_choice "")
if(WIN32)
    set(kx_simulator_choice DISABLED)  # off unless picked: a station has the real library
endif()
if(KX_BUILD_SIMULATOR)
    cpack_add_component(simulator ${kx_simulator_choice}
        DISPLAY_NAME "Simulated service box"
        DESCRIPTION "simulated Kravix service box to try Kravix Tool without one
A stand-in for the Kravix service box's driver library: it simulates the box,
the DALI bus, one ECG with its EEPROM and a production line of luminaires, so
that a trainer or a newcomer can try everything Kravix Tool does without a box.
A station that works with the real box does not install it."
        DEPENDS program)
endif()
