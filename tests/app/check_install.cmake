# Installs the build into a folder of its own and checks that a desktop menu finds the program:
# the executable, its entry and its icon.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(path
        bin/tembrolia
        share/applications/tembrolia.desktop
        share/icons/hicolor/16x16/apps/tembrolia.png
        share/icons/hicolor/32x32/apps/tembrolia.png
        share/icons/hicolor/48x48/apps/tembrolia.png
        share/icons/hicolor/64x64/apps/tembrolia.png
        share/icons/hicolor/128x128/apps/tembrolia.png
        share/icons/hicolor/256x256/apps/tembrolia.png
        share/icons/hicolor/scalable/apps/tembrolia.svg)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
if(EXISTS "${BUILD_DIR}/tembrolia-cli" AND NOT EXISTS "${PREFIX}/bin/tembrolia-cli")
    message(FATAL_ERROR "not installed: bin/tembrolia-cli")
endif()

file(READ "${PREFIX}/share/applications/tembrolia.desktop" entry)
foreach(line "Type=Application" "Name=Tembrolia" "Exec=tembrolia %f" "Icon=tembrolia")
    string(FIND "${entry}" "\n${line}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the desktop entry lacks ${line}")
    endif()
endforeach()
string(FIND "${entry}" "MimeType" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "the desktop entry claims file types")
endif()
file(REMOVE_RECURSE "${PREFIX}")
