// CListCtrlEx: the list control every program uses for its report lists, with
// one-call helpers for columns and rows, check boxes, selection iteration and the
// newer list-view features (view style, hot item and cursor, hover time, selection
// mark, work areas, background image, column order, sub-item rectangles).
//
// Contract:
//   - AddColumn inserts a column whose width, unless given, is its heading's text
//     width in the control's font plus 15 pixels; with LVCF_SUBITEM in the mask the
//     sub-item is the one given, or the column number for -1.
//   - AddItem with sub-item 0 inserts a row, otherwise sets that column's text of an
//     existing row; image, state and data of -1 are left out. A state applies the
//     state bits it contains (state 0 changes nothing).
//   - GetCheck answers 1 checked, 0 unchecked, -1 when the row has no check box.
//   - Selection positions are the selected row plus 1, 0 at the end.
//   - SetColumnOrderArray takes only a full permutation of the columns.
// The extended style, the header and the other list operations are CListCtrl's.
#pragma once

#include "widgets/ListCtrl.h"

#include <QSize>

class CListCtrlEx : public CListCtrl {
    Q_OBJECT
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    // Rows and columns.
    int AddColumn(const char* text, int column, int width = -1, int subItem = -1,
                  int mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM, int format = LVCFMT_LEFT);
    int AddItem(int row, int subItem, const char* text, int image = -1, UINT state = static_cast<UINT>(-1),
                LPARAM itemData = -1);
    bool SetCheck(int row, bool checked = true);
    int GetCheck(int row) const;
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& position) const;

    // View and style.
    DWORD GetViewStyle() const;
    // Returns the previous view (LVS_ICON, LVS_REPORT, LVS_SMALLICON or LVS_LIST).
    DWORD SetViewStyle(DWORD view);

    // Column order: count -1 takes the header's column count.
    bool GetColumnOrderArray(int* array, int count = -1) const;
    bool SetColumnOrderArray(int count, const int* array);

    // Hot tracking, hover and selection mark; each setter returns the previous value.
    int GetHotItem() const { return m_hotItem; }
    int SetHotItem(int row);
    HCURSOR GetHotCursor() const { return m_hotCursor; }
    HCURSOR SetHotCursor(HCURSOR cursor);
    DWORD GetHoverTime() const { return m_hoverTime; }
    DWORD SetHoverTime(DWORD milliseconds = HOVER_DEFAULT);
    int GetSelectionMark() const { return m_selectionMark; }
    int SetSelectionMark(int row);
    // The row under info->pt (or -1), with the sub-item and hit flags.
    int SubItemHitTest(LVHITTESTINFO* info) const;

    // Work areas (icon views), item count, spacing and size.
    UINT GetNumberOfWorkAreas() const { return static_cast<UINT>(m_workAreas.size()); }
    bool GetWorkAreas(int count, RECT* rects) const;
    bool SetWorkAreas(int count, const RECT* rects);
    bool SetItemCountEx(int count, DWORD flags = LVSICF_NOINVALIDATEALL);
    // Cell size of the icon view; -1 restores the default. Returns the previous spacing.
    QSize SetIconSpacing(int cx, int cy);
    // The size needed to show `count` rows (-1: all) in the current view.
    QSize ApproximateViewRect(int cx = -1, int cy = -1, int count = -1) const;
    // The rectangle of one cell (LVIR_BOUNDS, LVIR_ICON or LVIR_LABEL) in client
    // coordinates; `rect` is written only when the answer is true.
    bool GetSubItemRect(int row, int subItem, int area, RECT& rect) const;

    // Background image.
    bool GetBkImage(LVBKIMAGE* image) const;
    bool SetBkImage(const LVBKIMAGE* image);
    bool SetBkImage(HBITMAP bitmap, bool tile = true, int xOffsetPercent = 0, int yOffsetPercent = 0);
    bool SetBkImage(const char* url, bool tile = true, int xOffsetPercent = 0, int yOffsetPercent = 0);
};
