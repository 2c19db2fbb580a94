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

set(TALONTRIM_FFMPEG_LICENSE_FILES "" CACHE STRING
    "Licence texts of the FFmpeg in TALONTRIM_FFMPEG_BUNDLE_DIR (list); empty: found from the Debian package that owns it, or LICENSE* files beside it")
set(TALONTRIM_FFMPEG_SOURCE_NOTE "" CACHE STRING
    "Where the source of the bundled FFmpeg is; empty: the Debian source package that owns it")
set(TALONTRIM_DEB_RELEASE 1)
set(TALONTRIM_DEB_VERSION "${PROJECT_VERSION}-${TALONTRIM_DEB_RELEASE}")
set(TALONTRIM_CHANGELOG_DATE "Fri, 18 Dec 2026 12:00:00 +0000")

set(TALONTRIM_PACKAGING_SOURCE_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TALONTRIM_PACKAGING_BINARY_DIR ${PROJECT_BINARY_DIR}/packaging)
set(TALONTRIM_ICON_SIZES 16 24 32 48 64 128 256)

install(TARGETS talontrim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(TALONTRIM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/talontrim)
# Every artefact (.deb, .tar.gz, .zip) carries the README and the licence.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${TALONTRIM_DOC_DIR})
if(WIN32 AND TALONTRIM_PACKAGED)
    # The installed Windows build is a GUI program: no console window opens with it.
    set_target_properties(talontrim PROPERTIES WIN32_EXECUTABLE ON)
endif()

# The runtime packages of the .deb, named once for its Depends and the bundled archive's README.
set(TALONTRIM_RUNTIME_PACKAGES libmpv2 qt6-translations-l10n libqt6svg6 ffmpeg fonts-noto-cjk)
if(TALONTRIM_BANNER)
    list(PREPEND TALONTRIM_RUNTIME_PACKAGES libqt6webenginecore6-bin)
endif()

# FFmpeg beside the program: its licence texts, where its source is, and a README that says what
# the archive needs from the system.
function(talontrim_bundle_notes)
    file(REAL_PATH "${TALONTRIM_FFMPEG_BUNDLE_DIR}/ffmpeg${CMAKE_EXECUTABLE_SUFFIX}" ffmpeg_real)
    set(licenses "${TALONTRIM_FFMPEG_LICENSE_FILES}")
    set(source_note "${TALONTRIM_FFMPEG_SOURCE_NOTE}")
    set(built_on "${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}")
    find_program(TALONTRIM_DPKG_QUERY dpkg-query)
    if(TALONTRIM_DPKG_QUERY)
        execute_process(COMMAND ${TALONTRIM_DPKG_QUERY} -S "${ffmpeg_real}"
                        OUTPUT_VARIABLE owner RESULT_VARIABLE owner_rc ERROR_QUIET
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(owner_rc EQUAL 0 AND owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
            set(package "${CMAKE_MATCH_1}")
            execute_process(COMMAND ${TALONTRIM_DPKG_QUERY} -W
                                    "-f=\${source:Package} \${source:Version}" ${package}
                            OUTPUT_VARIABLE source ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
            if(NOT source_note AND source MATCHES "^([^ ]+) ([^ ]+)$")
                set(source_note
                    "the Debian source package \"${CMAKE_MATCH_1}\", version ${CMAKE_MATCH_2} (apt-get source ${CMAKE_MATCH_1}=${CMAKE_MATCH_2}; https://snapshot.debian.org/package/${CMAKE_MATCH_1}/)")
            endif()
            if(NOT licenses AND EXISTS /usr/share/doc/${package}/copyright)
                # Debian's copyright file names the licences; their texts are in common-licenses.
                set(licenses /usr/share/doc/${package}/copyright)
                foreach(common GPL-2 LGPL-2.1 GPL-3)
                    if(EXISTS /usr/share/common-licenses/${common})
                        list(APPEND licenses /usr/share/common-licenses/${common})
                    endif()
                endforeach()
            endif()
            if(EXISTS /etc/os-release)
                file(STRINGS /etc/os-release pretty REGEX "^PRETTY_NAME=")
                string(REGEX REPLACE "^PRETTY_NAME=\"?([^\"]*)\"?$" "\\1" built_on "${pretty}")
            endif()
        endif()
    endif()
    if(NOT licenses)
        file(GLOB licenses "${TALONTRIM_FFMPEG_BUNDLE_DIR}/LICENSE*"
                           "${TALONTRIM_FFMPEG_BUNDLE_DIR}/../LICENSE*")
    endif()
    if(NOT licenses)
        message(FATAL_ERROR "The FFmpeg in TALONTRIM_FFMPEG_BUNDLE_DIR comes without licence "
                            "texts: name them in TALONTRIM_FFMPEG_LICENSE_FILES")
    endif()
    if(NOT source_note)
        message(FATAL_ERROR "Say where the source of the bundled FFmpeg is in "
                            "TALONTRIM_FFMPEG_SOURCE_NOTE")
    endif()
    set(names)
    foreach(license IN LISTS licenses)
        get_filename_component(name "${license}" NAME)
        list(APPEND names "${name}")
    endforeach()
    install(FILES ${licenses} DESTINATION ${TALONTRIM_DOC_DIR}/ffmpeg)

    set(TALONTRIM_BUNDLE_BUILT_ON "${built_on}")
    string(JOIN ", " TALONTRIM_FFMPEG_LICENSE_NAMES ${names})
    set(TALONTRIM_FFMPEG_SOURCE_NOTE "${source_note}")
    list(REMOVE_ITEM TALONTRIM_RUNTIME_PACKAGES ffmpeg)
    set(qt_libraries libqt6widgets6)
    if(TALONTRIM_BANNER)
        list(APPEND qt_libraries libqt6webenginewidgets6)
    endif()
    string(JOIN " " TALONTRIM_BUNDLE_RUNTIME_PACKAGES ${qt_libraries} ${TALONTRIM_RUNTIME_PACKAGES})
    if(TALONTRIM_BANNER)
        set(TALONTRIM_BUNDLE_WEBENGINE_NOTE " and WebEngine")
    else()
        set(TALONTRIM_BUNDLE_WEBENGINE_NOTE "")
    endif()
    configure_file(${TALONTRIM_PACKAGING_SOURCE_DIR}/README.bundle.in
                   ${TALONTRIM_PACKAGING_BINARY_DIR}/README @ONLY)
    install(FILES ${TALONTRIM_PACKAGING_BINARY_DIR}/README DESTINATION .)
endfunction()

if(TALONTRIM_FFMPEG_BUNDLE_DIR)
    foreach(tool ffmpeg ffprobe)
        set(tool_path "${TALONTRIM_FFMPEG_BUNDLE_DIR}/${tool}${CMAKE_EXECUTABLE_SUFFIX}")
        if(NOT EXISTS "${tool_path}")
            message(FATAL_ERROR "TALONTRIM_FFMPEG_BUNDLE_DIR has no ${tool}${CMAKE_EXECUTABLE_SUFFIX}")
        endif()
        install(PROGRAMS "${tool_path}" DESTINATION ${CMAKE_INSTALL_BINDIR})
    endforeach()
    talontrim_bundle_notes()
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
    if(TALONTRIM_BANNER)
        # The header's banner is an affiliate product carousel loaded from the network.
        string(JOIN "\n" TALONTRIM_METAINFO_BANNER
            "  <supports>"
            "    <internet>always</internet>"
            "  </supports>"
            "  <content_rating type=\"oars-1.1\">"
            "    <content_attribute id=\"money-advertising\">intense</content_attribute>"
            "    <content_attribute id=\"social-info\">mild</content_attribute>"
            "  </content_rating>"
            "")
    else()
        set(TALONTRIM_METAINFO_BANNER "  <content_rating type=\"oars-1.1\"/>\n")
    endif()
    configure_file(${TALONTRIM_PACKAGING_SOURCE_DIR}/${TALONTRIM_APP_ID}.metainfo.xml.in
                   ${TALONTRIM_PACKAGING_BINARY_DIR}/${TALONTRIM_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${TALONTRIM_PACKAGING_SOURCE_DIR}/${TALONTRIM_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${TALONTRIM_PACKAGING_BINARY_DIR}/${TALONTRIM_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

    # The manual page and Debian's copyright and changelog, compressed as Debian wants them.
    configure_file(${TALONTRIM_PACKAGING_SOURCE_DIR}/talontrim.1
                   ${TALONTRIM_PACKAGING_BINARY_DIR}/talontrim.1 @ONLY)
    configure_file(${TALONTRIM_PACKAGING_SOURCE_DIR}/copyright
                   ${TALONTRIM_PACKAGING_BINARY_DIR}/copyright @ONLY)
    configure_file(${TALONTRIM_PACKAGING_SOURCE_DIR}/changelog.Debian
                   ${TALONTRIM_PACKAGING_BINARY_DIR}/changelog.Debian @ONLY)
    find_program(TALONTRIM_GZIP gzip REQUIRED)
    foreach(doc talontrim.1 changelog.Debian)
        execute_process(COMMAND ${TALONTRIM_GZIP} -9 -n -c ${TALONTRIM_PACKAGING_BINARY_DIR}/${doc}
                        OUTPUT_FILE ${TALONTRIM_PACKAGING_BINARY_DIR}/${doc}.gz
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    install(FILES ${TALONTRIM_PACKAGING_BINARY_DIR}/talontrim.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${TALONTRIM_PACKAGING_BINARY_DIR}/copyright
                  ${TALONTRIM_PACKAGING_BINARY_DIR}/changelog.Debian.gz
            DESTINATION ${TALONTRIM_DOC_DIR})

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
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TALONTRIM_DEB_RELEASE})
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
        "libavformat59, libavcodec59, libavutil57, libswscale6, libmpv2, ")
    if(TALONTRIM_BANNER)
        list(APPEND talontrim_qt_depends
             "libqt6webenginecore6 (>= 6.4), libqt6webenginewidgets6 (>= 6.4), ")
    endif()
    string(JOIN "" talontrim_qt_depends ${talontrim_qt_depends})
endif()
# Parts loaded at run time that no shared-library scan sees: WebEngine's helper process (with the
# banner), the player's GStreamer plugins, Qt's Korean translation, the SVG icon plugin, the
# FFmpeg executables and the fonts for the Korean texts. The emoji of the About tab need the
# emoji font, which is only recommended.
string(JOIN ", " talontrim_runtime_depends ${TALONTRIM_RUNTIME_PACKAGES})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${talontrim_qt_depends}${talontrim_runtime_depends}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")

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
