// A window's placement (show state, minimised and maximised positions, normal
// rectangle) and its text form in the profile: ten integers
// "flags:showCmd:minX:minY:maxX:maxY:left:top:right:bottom".
//
// ParseWindowPlacement accepts exactly ten 32-bit decimal integers (optional sign,
// blanks allowed before each number and at the end) separated by ':'; nine or
// eleven numbers, empty text, letters or anything else after the tenth number are
// refused and leave the output untouched. Applying a placement to a window belongs
// to the user-interface layer.
#pragma once

#include "platform/base/Types.h"

#include <cstdint>
#include <string>

struct POINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct WINDOWPLACEMENT {
    UINT flags = 0;
    UINT showCmd = 0;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

constexpr UINT WPF_SETMINPOSITION = 1;
constexpr UINT WPF_RESTORETOMAXIMIZED = 2;

constexpr UINT SW_HIDE = 0;
constexpr UINT SW_SHOWNORMAL = 1;
constexpr UINT SW_SHOWMINIMIZED = 2;
constexpr UINT SW_SHOWMAXIMIZED = 3;
constexpr UINT SW_SHOW = 5;
constexpr UINT SW_MINIMIZE = 6;
constexpr UINT SW_RESTORE = 9;

std::string FormatWindowPlacement(const WINDOWPLACEMENT& placement);
bool ParseWindowPlacement(const std::string& text, WINDOWPLACEMENT& placement);
