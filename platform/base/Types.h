// The few platform value types the rest of the system speaks in. Widths are fixed:
// a result code or a database identifier is 32 bits here, as on the Windows
// 32-bit platform, whatever `long` is on this machine.
#pragma once

#include <cstdint>

using HRESULT = std::int32_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// An opaque iteration position of the pointer lists and maps; null is "no position".
struct __POSITION;
using POSITION = __POSITION*;
