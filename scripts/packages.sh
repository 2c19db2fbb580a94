# Debian/Ubuntu packages TALONTRIM needs to build, test and run (sourced by the scripts).
PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-qpa-plugins libgl-dev
    nlohmann-json3-dev
    libmpv-dev
    ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev fonts-noto-cjk fonts-noto-color-emoji
    xvfb xauth x11-apps imagemagick
    desktop-file-utils appstream file clang-format librsvg2-bin
    libqt6svg6 x11-utils xdotool lintian dpkg-dev qt6-translations-l10n
    # Tests only: a second player's demuxer, parser and decoder read every fast-exported clip.
    gstreamer1.0-tools gstreamer1.0-plugins-good gstreamer1.0-libav
)
