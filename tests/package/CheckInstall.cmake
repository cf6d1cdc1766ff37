# cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -DGUI=ON|OFF -DVERSION=<shown version>
#       -DUPDATE_MODULE=<the update module, relative to the program's folder> -P CheckInstall.cmake
#
# Installs the build into PREFIX and checks what a desktop needs of it: both programs (the window
# only when built, with its update module where the program looks for it), the .desktop entry, the icons, the AppStream metainfo and the man page; the
# entry and the metainfo pass desktop-file-validate and appstreamcli, and the installed
# captoria-cli runs from there.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(expected bin/captoria-cli share/man/man1/captoria-cli.1.gz)
if(GUI)
    list(APPEND expected
        bin/captoria
        share/applications/captoria.desktop
        share/metainfo/com.example.captoria.metainfo.xml
        share/icons/hicolor/48x48/apps/captoria.png
        share/icons/hicolor/256x256/apps/captoria.png)
endif()
if(GUI)
    cmake_path(SET module NORMALIZE "bin/${UPDATE_MODULE}")
    list(APPEND expected ${module})
endif()
set(failures "")
foreach(file IN LISTS expected)
    if(NOT EXISTS "${PREFIX}/${file}")
        string(APPEND failures "not installed: ${file}\n")
    endif()
endforeach()

function(validate tool)
    find_program(found_${tool} ${tool})
    set(found ${found_${tool}})
    if(NOT found)
        set(failures "${failures}${tool} is missing (scripts/setup installs it)\n" PARENT_SCOPE)
        return()
    endif()
    execute_process(COMMAND ${found} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
    message(STATUS "${tool} ${ARGN}: ${out}")
    if(NOT code EQUAL 0)
        set(failures "${failures}${tool} ${ARGN} failed (${code}):\n${out}\n" PARENT_SCOPE)
    endif()
endfunction()

if(GUI)
    validate(desktop-file-validate "${PREFIX}/share/applications/captoria.desktop")
    validate(appstreamcli validate --no-net "${PREFIX}/share/metainfo/com.example.captoria.metainfo.xml")
endif()

execute_process(COMMAND "${PREFIX}/bin/captoria-cli" --version RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0 OR NOT out STREQUAL "captoria-cli ${VERSION}\n")
    string(APPEND failures "installed captoria-cli --version printed \"${out}\" (${code})\n")
endif()

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message(STATUS "installed and valid: ${expected}")
