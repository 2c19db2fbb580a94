# Installation layout (GNUInstallDirs) and the release packages (CPack: .deb and .tar.gz on Linux,
# .zip on Windows).
include(GNUInstallDirs)

set(TALONTRIM_APP_ID "io.github.talontrim.talontrim")
set(TALONTRIM_RELEASE_DATE "2026-12-18")
set(TALONTRIM_SCREENSHOT_URL
    "https://raw.githubusercontent.com/talontrim/talontrim/main/docs/screenshot.png" CACHE STRING
    "Address of the screenshot that software centres show (the repository's docs/screenshot.png)")
set(TALONTRIM_PACKAGE_CONTACT "TALONTRIM developers <talontrim@users.noreply.github.com>" CACHE STRING
    "Maintainer named in the .deb")
set(TALONTRIM_FFMPEG_BUNDLE_DIR "" CACHE PATH
    "Folder holding ffmpeg and ffprobe executables to install beside talontrim (Windows layout); empty: none")

set(TALONTRIM_PACKAGING_SOURCE_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TALONTRIM_PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)
set(TALONTRIM_ICON_SIZES 16 24 32 48 64 128 256)

install(TARGETS talontrim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32 AND TALONTRIM_PACKAGED)
    # The installed Windows build is a GUI program: no console window opens with it.
    set_target_properties(talontrim PROPERTIES WIN32_EXECUTABLE ON)
endif()

if(TALONTRIM_FFMPEG_BUNDLE_DIR)
    foreach(tool ffmpeg ffprobe)
        set(tool_path "${TALONTRIM_FFMPEG_BUNDLE_DIR}/${tool}${CMAKE_EXECUTABLE_SUFFIX}")
        if(NOT EXISTS "${tool_path}")
            message(FATAL_ERROR "TALONTRIM_FFMPEG_BUNDLE_DIR has no ${tool}${CMAKE_EXECUTABLE_SUFFIX}")
        endif()
        install(PROGRAMS "${tool_path}" DESTINATION ${CMAKE_INSTALL_BINDIR})
    endforeach()
    if(WIN32)
        # A shared FFmpeg build needs its DLLs beside the executables.
        file(GLOB ffmpeg_dlls "${TALONTRIM_FFMPEG_BUNDLE_DIR}/*.dll")
        if(ffmpeg_dlls)
            install(FILES ${ffmpeg_dlls} DESTINATION ${CMAKE_INSTALL_BINDIR})
        endif()
    endif()
endif()

if(WIN32)
    # windeployqt puts the Qt libraries, plugins and WebEngine's resources beside talontrim.exe.
    if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
        qt_generate_deploy_app_script(TARGET talontrim OUTPUT_SCRIPT talontrim_deploy_script
                                      NO_UNSUPPORTED_PLATFORM_ERROR)
    else()
        qt_generate_deploy_app_script(TARGET talontrim FILENAME_VARIABLE talontrim_deploy_script
                                      NO_UNSUPPORTED_PLATFORM_ERROR)
    endif()
    install(SCRIPT ${talontrim_deploy_script})
elseif(UNIX AND NOT APPLE)
    # Desktop integration: menu entry, icons in the hicolor theme, AppStream metainfo.
    configure_file(${TALONTRIM_PACKAGING_SOURCE_DIR}/${TALONTRIM_APP_ID}.metainfo.xml.in
                   ${TALONTRIM_PACKAGING_BINARY_DIR}/${TALONTRIM_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${TALONTRIM_PACKAGING_SOURCE_DIR}/${TALONTRIM_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${TALONTRIM_PACKAGING_BINARY_DIR}/${TALONTRIM_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

    set(icon_svg ${TALONTRIM_PACKAGING_SOURCE_DIR}/${TALONTRIM_APP_ID}.svg)
    install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

    # The PNG sizes are rendered from the SVG at build time.
    find_program(TALONTRIM_RSVG_CONVERT rsvg-convert)
    find_program(TALONTRIM_IMAGEMAGICK_CONVERT NAMES convert-im6.q16 convert)
    set(icon_pngs)
    foreach(size IN LISTS TALONTRIM_ICON_SIZES)
        set(png ${TALONTRIM_PACKAGING_BINARY_DIR}/icons/${size}x${size}/${TALONTRIM_APP_ID}.png)
        if(TALONTRIM_RSVG_CONVERT)
            set(render ${TALONTRIM_RSVG_CONVERT} --width=${size} --height=${size} --format=png
                       --output=${png} ${icon_svg})
        elseif(TALONTRIM_IMAGEMAGICK_CONVERT)
            math(EXPR density "${size} * 96 / 256 * 4")
            set(render ${TALONTRIM_IMAGEMAGICK_CONVERT} -background none -density ${density} ${icon_svg}
                       -resize ${size}x${size} PNG32:${png})
        else()
            continue()
        endif()
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${TALONTRIM_PACKAGING_BINARY_DIR}/icons/${size}x${size}
            COMMAND ${render}
            DEPENDS ${icon_svg}
            COMMENT "Rendering the ${size}x${size} application icon"
            VERBATIM)
        list(APPEND icon_pngs ${png})
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    if(icon_pngs)
        add_custom_target(talontrim_icons ALL DEPENDS ${icon_pngs})
    else()
        message(WARNING "Neither rsvg-convert (librsvg2-bin) nor ImageMagick found: "
                        "only the scalable icon is installed")
    endif()
endif()

# Release packages.
set(CPACK_PACKAGE_NAME talontrim)
set(CPACK_PACKAGE_VENDOR "TALONTRIM")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TALONTRIM_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TALONTRIM_SITE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cut, crop and export one part of a video")
set(CPACK_PACKAGE_DESCRIPTION
    "TALONTRIM cuts one piece out of one video: mark the start and the end on a timeline, "
    "draw a crop rectangle over the picture and export the span, cropped, as MP4 "
    "(H.264 and AAC) through FFmpeg. Korean interface, dark theme.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "TALONTRIM")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" talontrim_platform)
set(CPACK_PACKAGE_FILE_NAME "talontrim-${PROJECT_VERSION}-${talontrim_platform}")
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
    set(CPACK_GENERATOR ZIP)
elseif(TALONTRIM_FFMPEG_BUNDLE_DIR)
    # FFmpeg beside the program: a tree to unpack anywhere; a .deb must leave ffmpeg to Debian's package.
    set(CPACK_GENERATOR TGZ)
else()
    set(CPACK_GENERATOR DEB TGZ)
endif()

# The .deb uses Debian's own Qt 6, GStreamer plugins, FFmpeg and CJK fonts instead of bundling them.
# The summary becomes its first line; this is the long description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "TALONTRIM cuts one piece out of one video: mark the start and the end on\n"
    "a timeline, draw a crop rectangle over the picture and export the span,\n"
    "cropped, as MP4 (H.264 and AAC) through FFmpeg. Korean interface, dark theme.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
find_program(TALONTRIM_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TALONTRIM_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(talontrim_qt_depends "")
else()
    # Without dpkg-dev the shared libraries are named by hand.
    set(talontrim_qt_depends
        "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), "
        "libqt6multimedia6 (>= 6.4), libqt6multimediawidgets6 (>= 6.4), "
        "libqt6webenginecore6 (>= 6.4), libqt6webenginewidgets6 (>= 6.4), "
        "libavformat59, libavcodec59, libavutil57, libswscale6, ")
    string(JOIN "" talontrim_qt_depends ${talontrim_qt_depends})
endif()
# Parts loaded at run time that no shared-library scan sees: WebEngine's helper process, the
# media backends' GStreamer plugins, the FFmpeg executables and the fonts for the Korean texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "${talontrim_qt_depends}libqt6webenginecore6-bin, gstreamer1.0-plugins-base, "
    "gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, ffmpeg, fonts-noto-cjk")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DEPENDS ${CPACK_DEBIAN_PACKAGE_DEPENDS})

# Packages hold the installed flavour only: cpack stops on a development build.
if(NOT TALONTRIM_PACKAGED)
    file(WRITE ${PROJECT_BINARY_DIR}/TalontrimCPackGuard.cmake
         "message(FATAL_ERROR \"This is a development build; make the packages with scripts/release.sh "
         "(TALONTRIM_PACKAGED=ON)\")\n")
else()
    file(WRITE ${PROJECT_BINARY_DIR}/TalontrimCPackGuard.cmake "")
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/TalontrimCPackGuard.cmake)

include(CPack)
