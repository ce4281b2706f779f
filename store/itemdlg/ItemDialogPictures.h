// The pictures of the item dialogs and the main program's item panes, drawn by
// code rather than kept as files:
//   bitmap 687  the attribute-state tree's node pictures, a strip of seven 16 x 16
//               images on magenta (transparent): 0 a closed and 1 an open folder,
//               2 a page, 3 an attribute (a folder of states), 4 a state (a blue
//               dot), 5 one of the user's own states (a yellow star), 6 a grey dot
//   bitmap 682  the tree's check boxes, three 16 x 16 images on red (transparent):
//               none, unchecked, checked
//   bitmap 686  the data sheet's audio button, a loudspeaker on magenta
//   bitmap 684  the export and import dialogs' Browse button, an open folder on
//               magenta
//   bitmap 610  the main program's item tree bar, a strip of six 16 x 16 images on
//               magenta (transparent): 0 to 4 as bitmap 687, 5 a favourites folder
//               (a folder with a red heart)
//   bitmap 619  the hold-tray panes, one 16 x 16 image on magenta (transparent): a
//               tray holding three vials
//   icon 551    the item data sheet (a page with lines)
//   icon 552    the multiple item edit dialog (a stack of pages)
// Drawing needs a QGuiApplication. An unknown ID gives a null picture.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/UiTypes.h"

#include <QIcon>
#include <QPixmap>

inline constexpr UINT IDB_ITEM_TREE = 687;
inline constexpr UINT IDB_ITEM_SHORTCUT_TREE = 610;
inline constexpr UINT IDB_HOLD_TRAYS = 619;
inline constexpr UINT IDB_ITEM_TREE_STATES = 682;
inline constexpr UINT IDB_AUDIO = 686;
inline constexpr UINT IDB_BROWSE = 684;
inline constexpr UINT IDI_ITEM_VIEW = 551;
inline constexpr UINT IDI_ITEM_EDIT = 552;

inline constexpr COLORREF kItemTreeMask = RGB(255, 0, 255);
inline constexpr COLORREF kItemShortcutTreeMask = RGB(255, 0, 255);
inline constexpr COLORREF kHoldTraysMask = RGB(255, 0, 255);
inline constexpr COLORREF kItemTreeStatesMask = RGB(255, 0, 0);
inline constexpr COLORREF kAudioMask = RGB(255, 0, 255);
inline constexpr COLORREF kBrowseMask = RGB(255, 0, 255);

QPixmap LoadItemBitmap(UINT id);
QIcon LoadItemIcon(UINT id);
