# FFmpeg's libraries, which read the video files in the process, and libmpv, the media player,
# which plays through the same FFmpeg. Defines the targets talontrim_ffmpeg and talontrim_mpv.
#
# On Linux pkg-config finds both. On Windows (no pkg-config) the folders of their Windows builds
# are named: MPV_DIR and FFMPEG_DIR, each with include/ and the import libraries (in lib/ or at
# the top), and the DLLs (in bin/ or at the top). TALONTRIM_MEDIA_FROM_FOLDERS picks the Windows
# way on any system.
if(WIN32)
    set(talontrim_folders_default ON)
else()
    set(talontrim_folders_default OFF)
endif()
option(TALONTRIM_MEDIA_FROM_FOLDERS
       "Find libmpv and FFmpeg in MPV_DIR and FFMPEG_DIR instead of through pkg-config"
       ${talontrim_folders_default})

add_library(talontrim_ffmpeg INTERFACE)
add_library(talontrim_mpv INTERFACE)

# Copies the media DLLs found in the folders beside an executable of the build tree.
function(talontrim_copy_media_dlls target)
    get_property(dlls GLOBAL PROPERTY TALONTRIM_MEDIA_DLLS)
    if(WIN32 AND dlls)
        add_custom_command(TARGET ${target} POST_BUILD
                           COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dlls}
                                   $<TARGET_FILE_DIR:${target}>
                           VERBATIM)
    endif()
endfunction()

if(NOT TALONTRIM_MEDIA_FROM_FOLDERS)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale)
    # libmpv 0.35 or later: client API 2.0, the version its pkg-config file states.
    pkg_check_modules(MPV REQUIRED IMPORTED_TARGET mpv>=2.0)
    target_link_libraries(talontrim_ffmpeg INTERFACE PkgConfig::LIBAV)
    target_link_libraries(talontrim_mpv INTERFACE PkgConfig::MPV)
    return()
endif()

set(MPV_DIR "" CACHE PATH
    "libmpv for Windows: the folder with include/mpv/client.h, the import library (mpv.lib or libmpv.dll.a) and libmpv-2.dll")
set(FFMPEG_DIR "" CACHE PATH
    "FFmpeg for Windows (shared, with its development files): the folder with include/libavformat/avformat.h, the import libraries (avformat.lib or libavformat.dll.a) and the DLLs")

# Finds the header, the import library and the DLLs of one library in `folder`; stops the
# configuration with a message that says what is missing and what to set.
function(talontrim_library_in_folder target folder_variable what header)
    cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "NAMES;DLLS")
    set(folder "${${folder_variable}}")
    set(hint "Set ${folder_variable} to the folder of ${what} (-D${folder_variable}=C:/path), the one with include/${header} and the import library; the README's Windows steps tell where to get it.")
    if(folder STREQUAL "")
        message(FATAL_ERROR "${what} was not found: ${folder_variable} is not set. ${hint}")
    endif()
    if(NOT IS_DIRECTORY "${folder}")
        message(FATAL_ERROR "${what} was not found: ${folder_variable} (${folder}) is no folder. ${hint}")
    endif()
    # Searched anew at every configuration (no cache entries): a corrected folder is taken.
    find_path(include_dir "${header}" PATHS "${folder}/include" "${folder}" NO_DEFAULT_PATH
              NO_CACHE)
    if(NOT include_dir)
        message(FATAL_ERROR "${what} was not found: no include/${header} in ${folder}. ${hint}")
    endif()
    set(libraries "")
    foreach(name IN LISTS arg_NAMES)
        unset(library)
        # MSVC's import library (name.lib), MinGW's (libname.dll.a), or the system's own naming.
        find_library(library NAMES "${name}" "${name}.lib" "lib${name}.dll.a" "${name}.dll.a"
                     PATHS "${folder}/lib" "${folder}/lib64" "${folder}" NO_DEFAULT_PATH
                     NO_CACHE)
        if(NOT library)
            message(FATAL_ERROR "${what} was not found: no import library for ${name} (${name}.lib or lib${name}.dll.a) in ${folder}/lib or ${folder}. ${hint}")
        endif()
        list(APPEND libraries "${library}")
    endforeach()
    target_include_directories(${target} INTERFACE "${include_dir}")
    target_link_libraries(${target} INTERFACE ${libraries})
    message(STATUS "${what}: ${include_dir}; ${libraries}")

    # The DLLs go beside the program, in the build tree and in the installed one.
    set(dlls "")
    foreach(pattern IN LISTS arg_DLLS)
        file(GLOB found "${folder}/bin/${pattern}" "${folder}/${pattern}")
        list(APPEND dlls ${found})
    endforeach()
    list(REMOVE_DUPLICATES dlls)
    if(WIN32 AND NOT dlls)
        message(WARNING "${what}: no DLL (${arg_DLLS}) in ${folder}/bin or ${folder}; the program will not start until it is beside talontrim.exe.")
    endif()
    set_property(GLOBAL APPEND PROPERTY TALONTRIM_MEDIA_DLLS ${dlls})
    if(dlls)
        install(FILES ${dlls} DESTINATION bin)
    endif()
endfunction()

talontrim_library_in_folder(talontrim_mpv MPV_DIR "libmpv" "mpv/client.h"
                            NAMES mpv DLLS "libmpv-2.dll" "mpv-2.dll" "mpv-1.dll")
if(NOT EXISTS "${MPV_DIR}/include/mpv/render.h" AND NOT EXISTS "${MPV_DIR}/mpv/render.h")
    message(FATAL_ERROR "libmpv in ${MPV_DIR} has no mpv/render.h: the program draws through libmpv's render API, which needs libmpv 0.35 or later with its full headers.")
endif()
talontrim_library_in_folder(talontrim_ffmpeg FFMPEG_DIR "FFmpeg" "libavformat/avformat.h"
                            NAMES avformat avcodec avutil swscale
                            DLLS "avformat-*.dll" "avcodec-*.dll" "avutil-*.dll" "swscale-*.dll"
                                 "swresample-*.dll")
