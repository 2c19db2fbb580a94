# Values fixed when the program is built: addresses and codes that are not the program's own logic.
set(TALONTRIM_SITE_URL "https://talontrim.github.io/" CACHE STRING
    "Distribution site opened from the About tab")
set(TALONTRIM_SITE_SHORT "talontrim.github.io" CACHE STRING
    "Short form of the distribution site shown on the About tab's button")
set(TALONTRIM_AD_SCRIPT_URL "https://ads-partners.coupang.com/g.js" CACHE STRING
    "Address of the ad widget script (https, path /g.js)")
set(TALONTRIM_AD_WIDGET_ID "0" CACHE STRING "Ad widget id issued by the ad network")
set(TALONTRIM_AD_TRACKING_CODE "AF0000000" CACHE STRING "Affiliate tracking code")
set(TALONTRIM_FFMPEG_PATH "" CACHE STRING
    "Packaged mode: FFmpeg executable; empty means the one beside the program's executable")

# Escapes a value for a C++ string literal.
function(talontrim_c_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "\n" "\\n" value "${value}")
    string(REPLACE "\r" "\\r" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()
foreach(name SITE_URL SITE_SHORT AD_SCRIPT_URL AD_TRACKING_CODE FFMPEG_PATH)
    talontrim_c_string(TALONTRIM_${name}_C "${TALONTRIM_${name}}")
endforeach()
if(NOT TALONTRIM_AD_WIDGET_ID MATCHES "^[0-9]+$")
    message(FATAL_ERROR "TALONTRIM_AD_WIDGET_ID must be a whole number")
endif()
# The banner runs this script: it must come over https from a plain host, and be the widget script.
if(NOT TALONTRIM_AD_SCRIPT_URL MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/g\\.js$")
    message(FATAL_ERROR "TALONTRIM_AD_SCRIPT_URL must be an https address whose path is /g.js")
endif()
if(TALONTRIM_PACKAGED)
    set(TALONTRIM_PACKAGED_VALUE 1)
else()
    set(TALONTRIM_PACKAGED_VALUE 0)
endif()
if(TALONTRIM_BANNER)
    set(TALONTRIM_BANNER_VALUE 1)
else()
    set(TALONTRIM_BANNER_VALUE 0)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.h.in
               ${CMAKE_BINARY_DIR}/generated/build_config.h @ONLY)
# The version is written once, in project(VERSION); the program takes it from here.
configure_file(${CMAKE_CURRENT_LIST_DIR}/program_version.h.in
               ${CMAKE_BINARY_DIR}/generated/program_version.h @ONLY)
