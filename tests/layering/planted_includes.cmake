# Plants one wrong include of each form into a copy of the folders' rules and expects the layering
# check to name each of them: a check that let one form through would pass every real tree too.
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
