# One place for the compile settings every target of the project shares.
add_library(talontrim_compile_settings INTERFACE)
target_compile_features(talontrim_compile_settings INTERFACE cxx_std_17)
target_compile_definitions(talontrim_compile_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_DISABLE_DEPRECATED_UP_TO=0x060400)
if(WIN32)
    # windows.h without its min/max macros (they break std::min and std::numeric_limits) and
    # without the rarely used parts that slow every build.
    target_compile_definitions(talontrim_compile_settings INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN)
endif()
if(MSVC)
    target_compile_options(talontrim_compile_settings INTERFACE /W4 /utf-8 /permissive-)
else()
    target_compile_options(talontrim_compile_settings INTERFACE -Wall -Wextra)
endif()

# Address and undefined-behaviour sanitizers for the whole build (program, tests, benchmarks).
option(TALONTRIM_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TALONTRIM_SANITIZE)
    if(MSVC)
        target_compile_options(talontrim_compile_settings INTERFACE /fsanitize=address)
    else()
        target_compile_options(talontrim_compile_settings INTERFACE
            -fsanitize=address,undefined -fno-omit-frame-pointer)
        target_link_options(talontrim_compile_settings INTERFACE -fsanitize=address,undefined)
    endif()
endif()

# FFmpeg's deprecated calls are errors in the code that calls its libraries (the media sources):
# what one release deprecates, a later one removes. Qt's deprecations elsewhere stay warnings.
if(MSVC)
    set(TALONTRIM_FFMPEG_STRICT_OPTIONS /we4996)
else()
    set(TALONTRIM_FFMPEG_STRICT_OPTIONS -Werror=deprecated-declarations)
endif()
function(talontrim_ffmpeg_strict target)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "/media/[^/]+\\.cpp$")
    set_property(SOURCE ${sources} TARGET_DIRECTORY ${target}
                 APPEND PROPERTY COMPILE_OPTIONS ${TALONTRIM_FFMPEG_STRICT_OPTIONS})
endfunction()
