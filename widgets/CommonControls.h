// The vocabulary the list, tree and bar controls share: handle stand-ins, the
// notification header every control notification starts with, the notification
// codes in the framework's numbering, and virtual-key codes for key notifications.
//
// Contract: numbers are the framework's own, so code written against them keeps its
// meaning. Handles that were kernel objects there are plain pointers to the Qt object
// here and are never owned by the control they are handed to. Client coordinates of
// a control are relative to the top-left corner inside its frame.
#pragma once

#include "platform/base/Types.h"
#include "platform/profile/WindowPlacement.h"  // POINT, RECT

#include <cstdint>

class QCursor;
class QPixmap;
class QWidget;

using DWORD_PTR = std::uintptr_t;
using WORD = std::uint16_t;
using HCURSOR = const QCursor*;
using HBITMAP = const QPixmap*;

// The start of every notification a control sends.
struct NMHDR {
    QWidget* hwndFrom = nullptr;  // the control
    UINT idFrom = 0;              // its control ID
    UINT code = 0;                // NM_* / LVN_* / TVN_*
};

constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);

constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_GETDISPINFO = LVN_FIRST - 50;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;

constexpr UINT TVN_FIRST = static_cast<UINT>(-400);
constexpr UINT TVN_SELCHANGED = TVN_FIRST - 2;
constexpr UINT TVN_ITEMEXPANDED = TVN_FIRST - 6;
constexpr UINT TVN_KEYDOWN = TVN_FIRST - 12;

// The state bits that select state image i (check boxes: 1 unchecked, 2 checked).
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }

// Virtual-key codes of the keys a control reports.
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_F1 = 0x70;

// The virtual-key code of a Qt key (Qt::Key), 0 for a key without one. Letters map
// to their upper-case code and digits to theirs, as the framework reports them.
WORD VirtualKeyFromQtKey(int qtKey);

// Fills a notification header for `control`: its control ID and the code.
NMHDR MakeNotifyHeader(QWidget* control, UINT code);
