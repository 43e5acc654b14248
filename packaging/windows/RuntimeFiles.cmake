# What a MinGW build of the program needs beside it on a Windows machine without Qt: the Qt
# libraries, Qt's plug-ins and the MinGW run time. windeployqt would find them; a cross build has
# none, so they are listed here, and the test windows_deployed_folder_lacks_no_dll checks the
# installed folder against every DLL its programs import.

# (The signal sound is the program's WAVE resource, played by Windows itself: no Qt Multimedia.)
set(KX_QT_DLLS Core Gui Widgets Sql)
set(KX_QT_PLUGINS
    platforms/qwindows      # the window system
    styles/qwindowsvistastyle
    sqldrivers/qsqlite)     # the history
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(KX_MINGW_DLLS libgcc_s_dw2-1 libstdc++-6 libwinpthread-1)
else()
    set(KX_MINGW_DLLS libgcc_s_seh-1 libstdc++-6 libwinpthread-1)
endif()

get_filename_component(kx_qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
foreach(name IN LISTS KX_QT_DLLS)
    install(FILES ${kx_qt_prefix}/bin/Qt6${name}.dll DESTINATION ${KX_INSTALL_PROGRAM_DIR}
        COMPONENT program)
endforeach()
foreach(plugin IN LISTS KX_QT_PLUGINS)
    get_filename_component(kind ${plugin} DIRECTORY)
    install(FILES ${kx_qt_prefix}/plugins/${plugin}.dll
        DESTINATION ${KX_INSTALL_PROGRAM_DIR}/${kind} COMPONENT program)
endforeach()
foreach(name IN LISTS KX_MINGW_DLLS)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}.dll
        OUTPUT_VARIABLE kx_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${kx_dll}" OR NOT EXISTS "${kx_dll}")
        message(FATAL_ERROR "${name}.dll not found beside ${CMAKE_CXX_COMPILER}")
    endif()
    get_filename_component(kx_dll "${kx_dll}" REALPATH)
    install(FILES ${kx_dll} DESTINATION ${KX_INSTALL_PROGRAM_DIR} COMPONENT program)
endforeach()

# Qt's own dialogs in German (util/QtTranslation.cpp looks in translations/ beside the program).
# A cross-built Qt has no translations of its own; Debian's (qt6-translations-l10n) are the same
# files for every system.
find_file(KX_QTBASE_DE qtbase_de.qm
    PATHS ${kx_qt_prefix}/translations /usr/share/qt6/translations
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(KX_QTBASE_DE)
    install(FILES ${KX_QTBASE_DE} DESTINATION ${KX_INSTALL_PROGRAM_DIR}/translations
        COMPONENT program)
    file(COPY ${KX_QTBASE_DE} DESTINATION ${KX_BIN_DIR}/translations)  # for the tests
else()
    message(WARNING "qtbase_de.qm not found: Qt's dialogs stay English under German")
endif()
