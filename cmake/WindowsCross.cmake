# A build for Windows on Linux (MinGW-w64, scripts/build-windows.sh): the programs it makes run
# under Wine, in a Wine prefix of this build folder, both at build time (the tests' discovery, the
# guides) and in CTest.

if(NOT KX_MINGW_ARCH)  # the toolchain file names it; else the compiler's name tells it
    get_filename_component(kx_cxx_name "${CMAKE_CXX_COMPILER}" NAME)
    string(REGEX MATCH "^(x86_64|i686)" KX_MINGW_ARCH "${kx_cxx_name}")
endif()
set(KX_MINGW_TRIPLE ${KX_MINGW_ARCH}-w64-mingw32)
# The MinGW run-time DLLs lie with the compiler and in the target's lib folder.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
    OUTPUT_VARIABLE kx_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(KX_MINGW_GCC_DIR "${kx_libstdcxx}" DIRECTORY)
set(KX_MINGW_LIB_DIR /usr/${KX_MINGW_TRIPLE}/lib)
get_filename_component(KX_QT_PREFIX "${Qt6_DIR}/../../.." ABSOLUTE)

function(kx_wine_path out)
    set(parts "")
    foreach(dir ${ARGN})
        string(REPLACE "/" "\\\\" dir "${dir}")
        list(APPEND parts "Z:${dir}")
    endforeach()
    list(JOIN parts ";" joined)
    set(${out} "${joined}" PARENT_SCOPE)
endfunction()
kx_wine_path(KX_WINEPATH "${KX_QT_PREFIX}/bin" "${KX_MINGW_GCC_DIR}" "${KX_MINGW_LIB_DIR}")

set(KX_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH "The Wine prefix the build runs in")
# One flat folder of fonts: offscreen Qt looks into the folder it is given, not below it.
set(KX_WINE_FONT_DIR ${CMAKE_BINARY_DIR}/wine-fonts)
file(GLOB kx_fonts /usr/share/fonts/truetype/dejavu/*.ttf /usr/share/fonts/truetype/liberation/*.ttf)
file(MAKE_DIRECTORY ${KX_WINE_FONT_DIR})
foreach(font ${kx_fonts})
    get_filename_component(name "${font}" NAME)
    file(CREATE_LINK "${font}" "${KX_WINE_FONT_DIR}/${name}" SYMBOLIC)
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()
