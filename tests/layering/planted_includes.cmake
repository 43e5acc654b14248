# Plants one wrong include of each form, and each kind of wrong link, into a copy of the folders'
# rules and expects the layering check to name each of them: a check that let one form through
# would pass every real tree too.
# usage: cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P planted_includes.cmake
cmake_minimum_required(VERSION 3.25)
set(folders main operations ecg settings windows history ports driver util simbox)
set(planted
    "util/Quoted.h|#include \"main/MainController.h\""
    "util/Climbing.cpp|#include \"../main/MainController.h\""
    "util/Angled.cpp|#include <main/MainController.h>"
    "util/Template.hpp|#include \"operations/Outcome.h\""
    "util/Inline.inl|#  include \"history/History.h\""
    "simbox/Sim.cpp|#include \"operations/Outcome.h\"")

foreach(entry IN LISTS planted)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 line)
    set(tree "${WORK_DIR}/planted")
    file(REMOVE_RECURSE "${tree}")
    foreach(folder IN LISTS folders)
        file(COPY "${SOURCE_DIR}/${folder}/README.md" DESTINATION "${tree}/${folder}")
    endforeach()
    file(WRITE "${tree}/${file}" "${line}\n")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree}
                -P ${SOURCE_DIR}/tests/layering/check_layering.cmake
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(result EQUAL 0 OR NOT err MATCHES "${file}")
        message(FATAL_ERROR "a wrong include passed the check: ${file}: ${line}\n${out}${err}")
    endif()
    message(STATUS "refused: ${file}: ${line}")
endforeach()

# A link the README does not allow, and one that nothing on the linking side includes: a folder,
# a test program, a test program linking a test library, a test library.
set(kx_harness "tests/support/OperationHarness.cpp,tests/support/OperationHarness.h")
set(planted_links
    "util>main|util/ links main/: util/README.md does not allow it"
    "ecg>driver|ecg/ links driver/, which no file of ecg/ includes"
    "tests/util>ecg|tests/util/ links ecg/, which no file of tests/util/ includes"
    "tests/operations>tests/support/ControllerHarness.h|tests/operations/ links tests/support/ControllerHarness.h, which no file of tests/operations/ includes"
    "${kx_harness}>main|${kx_harness} links main/, which no file of ${kx_harness} includes")
# The links each planted tree really has and uses, so that only the planted one is wrong.
set(kx_used_links "ecg>settings\ntests/util>util\ntests/operations>tests/support/OperationHarness.h\n${kx_harness}>operations\n")
foreach(entry IN LISTS planted_links)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 link)
    list(GET parts 1 expected)
    set(tree "${WORK_DIR}/planted")
    file(REMOVE_RECURSE "${tree}")
    foreach(folder IN LISTS folders)
        file(COPY "${SOURCE_DIR}/${folder}/README.md" DESTINATION "${tree}/${folder}")
    endforeach()
    # Each folder includes a file of the folder it really links, so only the planted link is wrong.
    file(WRITE "${tree}/ecg/Uses.cpp" "#include \"settings/ECGSettings.h\"\n")
    file(WRITE "${tree}/tests/util/Uses.cpp" "#include \"util/IniFile.h\"\n")
    file(WRITE "${tree}/tests/operations/Uses.cpp"
         "#include \"tests/support/OperationHarness.h\"\n")
    file(WRITE "${tree}/tests/support/OperationHarness.cpp"
         "#include \"tests/support/OperationHarness.h\"\n")
    file(WRITE "${tree}/tests/support/OperationHarness.h"
         "#include \"operations/OperationContext.h\"\n")
    file(WRITE "${tree}/links.txt" "${kx_used_links}${link}\n")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DLINKS_FILE=${tree}/links.txt
                -P ${SOURCE_DIR}/tests/layering/check_layering.cmake
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \t\n]+" " " flat "${err}")  # CMake wraps long messages
    string(FIND "${flat}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "a wrong link passed the check: ${link}\n${out}${err}")
    endif()
    message(STATUS "refused: link ${link}")
endforeach()

# The same tree with only the links it uses passes: the check refuses what is wrong, not all.
file(WRITE "${tree}/links.txt" "${kx_used_links}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DLINKS_FILE=${tree}/links.txt
            -P ${SOURCE_DIR}/tests/layering/check_layering.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "links that are allowed and used were refused:\n${out}${err}")
endif()
