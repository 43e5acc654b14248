# Debian's hardening flags (fortify, stack protector, relro, bindnow) for the optimised builds the
# packages are made from, as dpkg-buildflags gives them to every Debian package. Debug and
# sanitizer builds keep their own flags: fortify needs optimisation.
find_program(KX_DPKG_BUILDFLAGS dpkg-buildflags)
option(KX_DEBIAN_BUILDFLAGS "Optimised builds use dpkg-buildflags' hardening flags"
       ${KX_DPKG_BUILDFLAGS})
if(KX_DEBIAN_BUILDFLAGS AND KX_DPKG_BUILDFLAGS AND NOT WIN32 AND NOT KX_SANITIZE)
    set(kx_optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${KX_DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE kx_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(kx_flags UNIX_COMMAND "${kx_flags}")
        # Debug information is the debug builds' business (the packages are stripped), and the
        # prefix map would be the folder cmake was started in.
        list(FILTER kx_flags EXCLUDE REGEX "^-g$|^-ffile-prefix-map=")
        foreach(flag ${kx_flags})
            if(kind STREQUAL LDFLAGS)
                add_link_options($<${kx_optimised}:${flag}>)
            else()
                add_compile_options($<${kx_optimised}:${flag}>)
            endif()
        endforeach()
    endforeach()
endif()
