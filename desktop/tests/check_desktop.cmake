# The checks of what desktop/ installs, one CHECK at a time:
#   entry     desktop-file-validate on the installed desktop entry
#   metainfo  appstreamcli on the installed AppStream metadata, and on the tree around it (the
#             desktop entry it names must be there)
#   man       the installed manual pages format without a warning
#   icons     icons/draw.py draws exactly the committed icons
#   sample    the built sample catalogue reads whole, with nothing to report and its entry
#             numbers in order
# A check whose tool is missing prints "skipped:" and CTest counts it as skipped; under CI=true it
# fails. Everything is written under WORK (a folder of the build), which is also HOME for the
# tools.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
set(ENV{HOME} "${WORK}/home")
set(ENV{XDG_CACHE_HOME} "${WORK}/home/.cache")
set(ENV{LC_ALL} C.UTF-8)

# Ends the check as skipped when the tool is missing; else ${tool}_program names it.
macro(require tool)
    find_program(${tool}_program ${tool})
    if(NOT ${tool}_program)
        # CI has every tool: there a missing one is a failure.
        if("$ENV{CI}" STREQUAL "true")
            message(FATAL_ERROR "${tool} is not installed (tools/install-deps --test installs it)")
        endif()
        message("skipped: ${tool} is not installed")
        file(REMOVE_RECURSE "${WORK}")
        return()
    endif()
endmacro()

function(install_tree)
    execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK}/root"
        RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cmake --install failed: ${result}")
    endif()
endfunction()

# Runs a tool and fails on an exit status other than 0 or on any output to standard error.
function(run_clean)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0 OR NOT err STREQUAL "")
        list(JOIN ARGN " " command)
        if(err STREQUAL "")
            set(err "${out}")
        endif()
        message(FATAL_ERROR "${command}: exit status ${result}\n${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

if(CHECK STREQUAL "entry")
    require(desktop-file-validate)
    install_tree()
    run_clean(${desktop-file-validate_program} "${WORK}/root/share/applications/tembrolia.desktop")
    if(NOT output STREQUAL "")
        message(FATAL_ERROR "desktop-file-validate:\n${output}")
    endif()

elseif(CHECK STREQUAL "metainfo")
    require(appstreamcli)
    install_tree()
    run_clean(${appstreamcli_program} validate --no-net
        "${WORK}/root/share/metainfo/io.github.tembrolia.Tembrolia.metainfo.xml")
    run_clean(${appstreamcli_program} validate-tree --no-net "${WORK}/root")

elseif(CHECK STREQUAL "man")
    require(man)
    install_tree()
    set(ENV{MANWIDTH} 80)
    file(GLOB pages "${WORK}/root/share/man/man1/*.1.gz")
    if(NOT pages)
        message(FATAL_ERROR "no manual pages installed")
    endif()
    foreach(page ${pages})
        run_clean(${man_program} --warnings -l "${page}")
        if(NOT output MATCHES "^TEMBROLIA")
            message(FATAL_ERROR "${page} does not format as a manual page:\n${output}")
        endif()
    endforeach()

elseif(CHECK STREQUAL "icons")
    require(python3)
    run_clean(${python3_program} "${SOURCE_DIR}/icons/draw.py" "${WORK}")
    foreach(name tembrolia-48.png tembrolia-64.png tembrolia-128.png tembrolia-256.png
            tembrolia.svg)
        file(SHA256 "${SOURCE_DIR}/icons/${name}" committed)
        file(SHA256 "${WORK}/${name}" drawn)
        if(NOT committed STREQUAL drawn)
            message(FATAL_ERROR "icons/${name} is not what icons/draw.py draws: run it again")
        endif()
    endforeach()

elseif(CHECK STREQUAL "sample")
    run_clean("${CLI}" check "${SAMPLE}")
    if(NOT output STREQUAL "${SAMPLE}: 40 entries\n${SAMPLE}: no findings\n")
        message(FATAL_ERROR "the sample catalogue has findings:\n${output}")
    endif()
    run_clean("${CLI}" export --format tsv "${SAMPLE}")
    string(REPLACE "\r\n" "\n" output "${output}")
    string(REGEX MATCHALL "\n#[0-9]+\t" ids "${output}")
    set(number 0)
    foreach(id ${ids})
        math(EXPR number "${number} + 1")
        string(LENGTH "${number}" digits)
        math(EXPR zeros "5 - ${digits}")
        string(REPEAT "0" ${zeros} padding)
        if(NOT id STREQUAL "\n#${padding}${number}\t")
            string(STRIP "${id}" id)
            message(FATAL_ERROR "entry ${number} is numbered ${id}")
        endif()
    endforeach()
    if(NOT number EQUAL 40)
        message(FATAL_ERROR "${number} entry numbers found in the export, not 40")
    endif()

else()
    message(FATAL_ERROR "unknown CHECK: ${CHECK}")
endif()
file(REMOVE_RECURSE "${WORK}")
