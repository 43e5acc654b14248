# One library per source folder, kx_<folder>. Each links only the folders its README allows
# ("May depend on: ..."), and each compiles only after the include rule has been checked, so a
# wrong include or a wrong link fails the build, not just a test.

set(KX_FOLDERS main operations ecg settings windows history ports driver util)

# The folders a folder's README allows, from its line "May depend on: `a/`, `b/`."
function(kx_allowed_folders folder out)
    file(STRINGS "${CMAKE_SOURCE_DIR}/${folder}/README.md" rule REGEX "^May depend on:")
    string(REGEX MATCHALL "`[a-z]+/`" names "${rule}")
    set(allowed "")
    foreach(name IN LISTS names)
        string(REGEX REPLACE "`([a-z]+)/`" "\\1" name "${name}")
        list(APPEND allowed ${name})
    endforeach()
    set(${out} ${allowed} PARENT_SCOPE)
endfunction()

# Every include of every folder against its README, run whenever a source changes.
file(GLOB_RECURSE kx_layering_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/*/*.h ${CMAKE_SOURCE_DIR}/*/*.hpp ${CMAKE_SOURCE_DIR}/*/*.inl
    ${CMAKE_SOURCE_DIR}/*/*.cpp ${CMAKE_SOURCE_DIR}/*/README.md)
list(FILTER kx_layering_sources EXCLUDE REGEX "/(build[^/]*|tests|bench|fuzz|docs|packaging)/")
# The links between folders, one "<folder>><linked folder>" a line (a test program's folder is
# tests/<folder>, a test library its files and the header it is linked by: tests/CMakeLists.txt),
# written once every target exists: the check refuses a link that nothing in the linking files
# includes.
set(KX_FOLDER_LINKS_FILE ${CMAKE_BINARY_DIR}/folder_links.txt)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/layering.stamp
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DLINKS_FILE=${KX_FOLDER_LINKS_FILE}
            -P ${CMAKE_SOURCE_DIR}/tests/layering/check_layering.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layering.stamp
    DEPENDS ${kx_layering_sources} ${CMAKE_SOURCE_DIR}/tests/layering/check_layering.cmake
            ${KX_FOLDER_LINKS_FILE}
    COMMENT "Checking every folder's includes and links against its README"
    VERBATIM)

# kx_record_folder_link(<folder, tests/folder or files a,b> <linked folder or header>)
function(kx_record_folder_link from to)
    set_property(GLOBAL APPEND PROPERTY KX_FOLDER_LINKS "${from}>${to}")
endfunction()

# kx_record_target_link(<target> <linked target>): the same link between the built targets, for
# the test that the linking target's code calls something the linked library defines (an include
# of a header alone, such as the driver's contract, needs no link).
set(KX_TARGET_LINKS_FILE ${CMAKE_BINARY_DIR}/target_links.txt)
function(kx_record_target_link from to)
    set_property(GLOBAL APPEND PROPERTY KX_TARGET_LINKS "${from}>${to}")
endfunction()

function(kx_write_folder_links)
    get_property(links GLOBAL PROPERTY KX_FOLDER_LINKS)
    list(JOIN links "\n" text)
    file(CONFIGURE OUTPUT ${KX_FOLDER_LINKS_FILE} CONTENT "${text}\n" @ONLY)
    # "<target>|<linked>|<linked library's file>|<object>|<object>...", one link a line; a
    # library without code of its own (ports/) has nothing to call.
    get_property(targetLinks GLOBAL PROPERTY KX_TARGET_LINKS)
    set(lines "")
    foreach(link IN LISTS targetLinks)
        string(REPLACE ">" ";" pair "${link}")
        list(GET pair 0 from)
        list(GET pair 1 to)
        get_target_property(kind ${to} TYPE)
        if(NOT kind STREQUAL "INTERFACE_LIBRARY")
            string(APPEND lines
                "${from}|${to}|$<TARGET_FILE:${to}>|$<JOIN:$<TARGET_OBJECTS:${from}>,|>\n")
        endif()
    endforeach()
    file(GENERATE OUTPUT ${KX_TARGET_LINKS_FILE} CONTENT "${lines}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kx_write_folder_links)
add_custom_target(kx_layering DEPENDS ${CMAKE_BINARY_DIR}/layering.stamp)

# kx_folder_library(<folder> STATIC|INTERFACE sources...)
function(kx_folder_library folder kind)
    set(target kx_${folder})
    if(kind STREQUAL "INTERFACE")
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    else()
        add_library(${target} ${kind} ${ARGN})
        target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
        kx_warnings(${target})
    endif()
    add_dependencies(${target} kx_layering)
endfunction()

# The folders whose READMEs promise no widgets: the logic that a test or another front end links
# alone.
set(KX_WIDGET_FREE_FOLDERS ports util driver history settings ecg operations)

# The chain of links by which target reaches Qt6::Widgets, empty when it does not.
function(kx_reaches_widgets target out)
    set(${out} "" PARENT_SCOPE)
    if(NOT TARGET ${target})
        return()
    endif()
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
        get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    foreach(link IN LISTS links)
        if(link STREQUAL "Qt6::Widgets")
            set(${out} "${target} -> Qt6::Widgets" PARENT_SCOPE)
            return()
        endif()
        if(link MATCHES "^(kx|kravix_test)_[a-z]+$")
            kx_reaches_widgets(${link} via)
            if(via)
                set(${out} "${target} -> ${via}" PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
endfunction()

# Called once every folder's library exists: each links no program folder its README does not
# allow (the build's layering check then also refuses a link that nothing includes).
function(kx_check_folder_links)
    set(problems "")
    foreach(folder IN LISTS KX_FOLDERS)
        kx_allowed_folders(${folder} allowed)
        get_target_property(kind kx_${folder} TYPE)
        if(kind STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links kx_${folder} INTERFACE_LINK_LIBRARIES)
        else()
            get_target_property(links kx_${folder} LINK_LIBRARIES)
        endif()
        foreach(link IN LISTS links)
            if(link MATCHES "^kx_([a-z]+)$")
                kx_record_folder_link(${folder} ${CMAKE_MATCH_1})
                kx_record_target_link(kx_${folder} ${link})
                if(NOT CMAKE_MATCH_1 IN_LIST allowed)
                    string(APPEND problems
                        "  kx_${folder} links kx_${CMAKE_MATCH_1}: ${folder}/README.md does not allow ${CMAKE_MATCH_1}/\n")
                endif()
            endif()
        endforeach()
    endforeach()
    # The logic links without widgets: none of these folders reaches Qt Widgets through any link.
    foreach(folder IN LISTS KX_WIDGET_FREE_FOLDERS)
        kx_reaches_widgets(kx_${folder} via)
        if(via)
            string(APPEND problems "  kx_${folder} reaches Qt Widgets: ${via}\n")
        endif()
    endforeach()
    if(problems)
        message(FATAL_ERROR "Folder libraries linked against their READMEs:\n${problems}")
    endif()
endfunction()
