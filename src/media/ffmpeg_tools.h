#pragma once
// Where the FFmpeg executables are: the one published by packaged start-up, else the PATH.
#include <QString>

// Environment variable through which packaged start-up publishes the FFmpeg executable.
inline constexpr char FFMPEG_ENV_VAR[] = "TALONTRIM_FFMPEG";

// "ffmpeg" -> "ffmpeg.exe" on Windows, unchanged elsewhere.
QString executable_file_name(const QString &base);

// Full path of ffmpeg, or an empty string when none is found.
QString ffmpeg_executable();
// ffprobe beside the ffmpeg named in TALONTRIM_FFMPEG, else on the PATH; empty when none is found.
QString ffprobe_executable();
// A local path as FFmpeg must see it: a plain file, never an option or a protocol.
QString ffmpeg_file_argument(const QString &path);
