# Installs the build into a folder of its own and checks that a desktop menu finds the program
# (the executable, its entry and its icon in every size) and that the rest is in place: the
# AppStream metadata, the manual pages, the copyright and changelog, the sample catalogue.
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
        share/icons/hicolor/scalable/apps/tembrolia.svg
        share/metainfo/io.github.tembrolia.Tembrolia.metainfo.xml
        share/man/man1/tembrolia.1.gz
        share/doc/tembrolia/copyright
        share/doc/tembrolia/changelog.gz)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
if(EXISTS "${BUILD_DIR}/tembrolia-cli")
    foreach(path bin/tembrolia-cli share/man/man1/tembrolia-cli.1.gz
            share/doc/tembrolia/examples/covers.cat)
        if(NOT EXISTS "${PREFIX}/${path}")
            message(FATAL_ERROR "not installed: ${path}")
        endif()
    endforeach()
endif()

# Each PNG icon is as large as the folder it lies in says: width and height from its header.
foreach(size 16 32 48 64 128 256)
    set(icon "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/tembrolia.png")
    file(READ "${icon}" header LIMIT 24 HEX)
    math(EXPR hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" hex "${hex}")
    string(LENGTH "${hex}" digits)
    math(EXPR zeros "8 - ${digits}")
    string(REPEAT "0" ${zeros} padding)
    set(dimension "${padding}${hex}")
    if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452${dimension}${dimension}$")
        message(FATAL_ERROR "${icon} is not a PNG of ${size} x ${size} pixels")
    endif()
endforeach()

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
