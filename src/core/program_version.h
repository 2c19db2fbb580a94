#pragma once
// The program's version: the window's title and --version show it.

inline constexpr char PROGRAM_VERSION[] = "0.96";
