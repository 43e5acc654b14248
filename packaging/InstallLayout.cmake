# Where `cmake --install` and the packages put the program's files. Included before the folders'
# install() rules, which use these variables.
#
# Windows keeps everything in the program's one folder (program, Qt, the maker's KravixDLL.dll, the
# guides), as the program has always been laid out there. Elsewhere the GNU layout:
#   bin/KravixTool
#   lib/<multiarch>/kravix-tool/libKravixDLL.so       (the simulated box's package)
#   share/kravix-tool/KravixTool_{en,ger}.pdf
#   share/applications, share/metainfo, share/icons/hicolor
include(GNUInstallDirs)

set(KX_APP_ID example.tarnel.KravixTool)
if(WIN32)
    set(KX_INSTALL_PROGRAM_DIR .)
    set(KX_INSTALL_DRIVER_DIR .)
    set(KX_INSTALL_GUIDE_DIR .)
    # The installer's uninstaller marks an installed program (its INI and history then live in
    # the user's %LOCALAPPDATA%\kravix-tool); a portable folder (the ZIP) has none.
    set(KX_INSTALL_DESKTOP_ENTRY Uninstall.exe)
else()
    set(KX_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
    set(KX_INSTALL_DRIVER_DIR ${CMAKE_INSTALL_LIBDIR}/kravix-tool)
    # Not the documentation folder: systems installed without /usr/share/doc still need them.
    set(KX_INSTALL_GUIDE_DIR ${CMAKE_INSTALL_DATADIR}/kravix-tool)
    set(KX_INSTALL_DESKTOP_ENTRY ${CMAKE_INSTALL_DATAROOTDIR}/applications/${KX_APP_ID}.desktop)
endif()

# The program finds them relative to its own folder, so an installed tree still works when it is
# installed under another prefix (a package's /usr, `cmake --install --prefix`).
function(kx_relative_to_program out path)
    if(path STREQUAL "" OR path STREQUAL ".")
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    set(from ${KX_INSTALL_PROGRAM_DIR})
    foreach(dir from path)
        if(NOT IS_ABSOLUTE "${${dir}}")
            set(${dir} ${CMAKE_INSTALL_PREFIX}/${${dir}})
        endif()
    endforeach()
    file(RELATIVE_PATH relative ${from} ${path})
    set(${out} ${relative} PARENT_SCOPE)
endfunction()
kx_relative_to_program(kx_rel_driver "${KX_INSTALL_DRIVER_DIR}")
kx_relative_to_program(kx_rel_guide "${KX_INSTALL_GUIDE_DIR}")
kx_relative_to_program(kx_rel_desktop "${KX_INSTALL_DESKTOP_ENTRY}")
# util/ProgramPaths.cpp is compiled with these (util/CMakeLists.txt).
set(KX_PROGRAM_PATHS_DEFINITIONS
    "KX_REL_DRIVER_DIR=\"${kx_rel_driver}\";KX_REL_GUIDE_DIR=\"${kx_rel_guide}\";KX_REL_DESKTOP_ENTRY=\"${kx_rel_desktop}\"")
