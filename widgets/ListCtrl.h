// CListCtrl: the framework's list-view control on Qt item views. One control shows
// its rows in any of the four views - report (a QTreeView with a header), list,
// small icon and icon (a QListView) - over one model and one selection, so switching
// the view keeps rows, columns and selection.
//
// Rows are 0-based; sub-item 0 is the row's first column. A row holds one text per
// column, an image index (0 when none was given), item data, an indent and the
// state bits LVIS_CUT, LVIS_DROPHILITED, the overlay and the state-image index
// (LVIS_STATEIMAGEMASK: 1 unchecked, 2 checked with LVS_EX_CHECKBOXES). LVIS_SELECTED
// and LVIS_FOCUSED live in the shared selection (LVS_SINGLESEL keeps one row).
//
// With LVS_OWNERDATA the control keeps only a row count (SetItemCount, InsertItem and
// DeleteItem change it); every text (and image, when an image list is set) is asked
// for when it is shown, through OnGetDispInfo, whose default emits GetDispInfo.
// Changing LVS_OWNERDATA drops every row.
//
// Columns: inserting a column moves the texts of the later columns along with their
// columns; the first column inserted into an empty header takes the rows' item text.
// Texts are UTF-8; text buffers are filled with at most size - 1 bytes and a zero.
//
// Notifications are Qt signals carrying the framework's records: LVN_ITEMCHANGED for
// every change of a row's state (selection, focus, check box, stored states, by the
// user or by code), NM_CLICK, NM_DBLCLK, NM_RCLICK and LVN_KEYDOWN (sent before the
// control reacts to the key). Client coordinates are relative to the inside of the
// frame; in report view the header is part of the client area, as the framework has it.
#pragma once

#include "platform/base/Types.h"
#include "widgets/CommonControls.h"

#include <QPixmap>
#include <QSize>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

class CImageList;
class CListModel;
class CListReportView;
class CListIconView;
class QAbstractItemView;
class QHeaderView;
class QItemSelectionModel;
class QModelIndex;
class QStackedLayout;

// Window styles.
constexpr DWORD LVS_ICON = 0x0000;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SMALLICON = 0x0002;
constexpr DWORD LVS_LIST = 0x0003;
constexpr DWORD LVS_TYPEMASK = 0x0003;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_SORTASCENDING = 0x0010;
constexpr DWORD LVS_SORTDESCENDING = 0x0020;
constexpr DWORD LVS_SHAREIMAGELISTS = 0x0040;
constexpr DWORD LVS_NOLABELWRAP = 0x0080;
constexpr DWORD LVS_AUTOARRANGE = 0x0100;
constexpr DWORD LVS_EDITLABELS = 0x0200;
constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
constexpr DWORD LVS_ALIGNLEFT = 0x0800;
constexpr DWORD LVS_OWNERDATA = 0x1000;
constexpr DWORD LVS_NOSCROLL = 0x2000;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;

// Extended styles.
constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
constexpr DWORD LVS_EX_SUBITEMIMAGES = 0x00000002;
constexpr DWORD LVS_EX_CHECKBOXES = 0x00000004;
constexpr DWORD LVS_EX_TRACKSELECT = 0x00000008;
constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x00000010;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;
constexpr DWORD LVS_EX_ONECLICKACTIVATE = 0x00000040;
constexpr DWORD LVS_EX_TWOCLICKACTIVATE = 0x00000080;
constexpr DWORD LVS_EX_FLATSB = 0x00000100;
constexpr DWORD LVS_EX_REGIONAL = 0x00000200;
constexpr DWORD LVS_EX_INFOTIP = 0x00000400;
constexpr DWORD LVS_EX_UNDERLINEHOT = 0x00000800;
constexpr DWORD LVS_EX_UNDERLINECOLD = 0x00001000;
constexpr DWORD LVS_EX_MULTIWORKAREAS = 0x00002000;

// Item masks and states.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIF_INDENT = 0x0010;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_CUT = 0x0004;
constexpr UINT LVIS_DROPHILITED = 0x0008;
constexpr UINT LVIS_OVERLAYMASK = 0x0F00;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;

// GetNextItem flags.
constexpr int LVNI_ALL = 0x0000;
constexpr int LVNI_FOCUSED = 0x0001;
constexpr int LVNI_SELECTED = 0x0002;
constexpr int LVNI_CUT = 0x0004;
constexpr int LVNI_DROPHILITED = 0x0008;

// Columns.
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr UINT LVCF_IMAGE = 0x0010;
constexpr UINT LVCF_ORDER = 0x0020;
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;
constexpr int LVCFMT_JUSTIFYMASK = 0x0003;
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

// Image lists.
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr int LVSIL_STATE = 2;

// Hit testing and rectangles.
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
constexpr UINT LVHT_ABOVE = 0x0008;
constexpr UINT LVHT_BELOW = 0x0010;
constexpr UINT LVHT_TORIGHT = 0x0020;
constexpr UINT LVHT_TOLEFT = 0x0040;
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr int LVIR_SELECTBOUNDS = 3;

// Item count, work areas, background image, hover time.
constexpr DWORD LVSICF_NOINVALIDATEALL = 0x0001;
constexpr DWORD LVSICF_NOSCROLL = 0x0002;
constexpr UINT LV_MAX_WORKAREAS = 16;
constexpr UINT LVBKIF_SOURCE_NONE = 0x00000000;
constexpr UINT LVBKIF_SOURCE_HBITMAP = 0x00000001;
constexpr UINT LVBKIF_SOURCE_URL = 0x00000002;
constexpr UINT LVBKIF_SOURCE_MASK = 0x00000003;
constexpr UINT LVBKIF_STYLE_NORMAL = 0x00000000;
constexpr UINT LVBKIF_STYLE_TILE = 0x00000010;
constexpr UINT LVBKIF_STYLE_MASK = 0x00000010;
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

// Key flags of NMITEMACTIVATE.
constexpr UINT LVKF_ALT = 0x0001;
constexpr UINT LVKF_CONTROL = 0x0002;
constexpr UINT LVKF_SHIFT = 0x0004;

struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    char* pszText = nullptr;  // set: the text; get and display requests: a buffer of cchTextMax bytes
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
    int iIndent = 0;
};

struct LVCOLUMN {
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    char* pszText = nullptr;  // set: the heading; get: a buffer of cchTextMax bytes
    int cchTextMax = 0;
    int iSubItem = 0;
    int iImage = 0;
    int iOrder = 0;
};

struct LVHITTESTINFO {
    POINT pt;  // client coordinates
    UINT flags = 0;
    int iItem = -1;
    int iSubItem = 0;
};

struct LVBKIMAGE {
    UINT ulFlags = 0;
    HBITMAP hbm = nullptr;
    char* pszImage = nullptr;  // set: the URL or file path; get: a buffer of cchImageMax bytes
    UINT cchImageMax = 0;
    int xOffsetPercent = 0;
    int yOffsetPercent = 0;
};

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
};

struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
};

class CListCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CListCtrl(QWidget* parent = nullptr);
    ~CListCtrl() override;
    CListCtrl(const CListCtrl&) = delete;
    CListCtrl& operator=(const CListCtrl&) = delete;

    // Window style (LVS_*) and extended style (LVS_EX_*).
    DWORD GetStyle() const { return m_style; }
    bool ModifyStyle(DWORD remove, DWORD add);
    DWORD GetExtendedStyle() const { return m_exStyle; }
    // Returns the previous extended style.
    DWORD SetExtendedStyle(DWORD exStyle);
    // The header of the report view (it exists in every view).
    QHeaderView* GetHeaderCtrl() const;

    // Borrows the list (LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE); returns the previous one.
    CImageList* SetImageList(CImageList* list, int type);
    CImageList* GetImageList(int type) const;

    // Columns. InsertColumn answers the new column's index or -1; a position past the
    // end appends. Width LVSCW_AUTOSIZE fits the texts, LVSCW_AUTOSIZE_USEHEADER fits
    // texts and heading (the last column then fills the rest of the control).
    int InsertColumn(int column, const LVCOLUMN* info);
    int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    bool DeleteColumn(int column);
    bool GetColumn(int column, LVCOLUMN* info) const;
    bool SetColumn(int column, const LVCOLUMN* info);
    int GetColumnWidth(int column) const;
    bool SetColumnWidth(int column, int width);
    int GetColumnCount() const;
    // Width of the text in the control's font.
    int GetStringWidth(const char* text) const;

    // Rows. InsertItem answers the new row's index or -1 (it takes sub-item 0 only;
    // a row past the end appends; the sort styles place it by text, ignoring case).
    int InsertItem(const LVITEM* item);
    int InsertItem(int row, const char* text);
    int InsertItem(int row, const char* text, int image);
    bool SetItem(const LVITEM* item);
    bool GetItem(LVITEM* item) const;
    bool SetItemText(int row, int subItem, const char* text);
    std::string GetItemText(int row, int subItem) const;
    int GetItemText(int row, int subItem, char* buffer, int size) const;
    bool SetItemData(int row, DWORD_PTR itemData);
    DWORD_PTR GetItemData(int row) const;
    // Row -1 applies the state to every row.
    bool SetItemState(int row, UINT state, UINT mask);
    UINT GetItemState(int row, UINT mask) const;
    bool DeleteItem(int row);
    // Deletes these rows (any order; rows out of range and repeats are left out) as
    // DeleteItem deletes each, but every run of neighbouring rows in one step, so
    // that taking thousands of rows out costs no more than a pass over the list.
    // Answers the number of rows deleted.
    int DeleteItems(std::vector<int> rows);
    bool DeleteAllItems();
    int GetItemCount() const;
    // Owner data: the number of rows; otherwise a hint that changes nothing.
    void SetItemCount(int count);
    // The next row after `start` (-1: from the first) with every state LVNI_* names; -1 when none.
    int GetNextItem(int start, int flags) const;
    UINT GetSelectedCount() const;
    // Every selected row in ascending order, read in one pass over the selection;
    // asking row by row costs a pass over the selection per row, which a list of
    // thousands of separate selected rows cannot afford.
    std::vector<int> GetSelectedRows() const;
    // Makes exactly these rows (any order; rows out of range are left out) the
    // selection in one step; LVN_ITEMCHANGED comes for each row whose selection
    // changed, first the deselected, then the selected, each in row order.
    void SetSelectedRows(const std::vector<int>& rows);

    // Viewing.
    bool EnsureVisible(int row, bool partialOK);
    int GetTopIndex() const;
    int GetCountPerPage() const;
    bool GetItemRect(int row, RECT* rect, int code) const;
    int HitTest(POINT point, UINT* flags = nullptr) const;
    int HitTest(LVHITTESTINFO* info) const;
    bool RedrawItems(int first, int last);
    void SetRedraw(bool redraw);

signals:
    void ItemChanged(NMLISTVIEW* info, LRESULT* result);
    void Click(NMITEMACTIVATE* info, LRESULT* result);
    void DblClk(NMITEMACTIVATE* info, LRESULT* result);
    void RClick(NMITEMACTIVATE* info, LRESULT* result);
    void KeyDown(NMLVKEYDOWN* info, LRESULT* result);
    void GetDispInfo(NMLVDISPINFO* info, LRESULT* result);

protected:
    // Owner data: fill info->item as its mask asks (the text into its buffer).
    virtual void OnGetDispInfo(NMLVDISPINFO* info);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // For the extended control: the views and the window state the list-view
    // messages of newer controls read and write.
    QAbstractItemView* ActiveView() const;
    std::array<QAbstractItemView*, 2> Views() const;
    CListReportView* ReportView() const { return m_report; }
    CListIconView* IconView() const { return m_icons; }
    QRect SubItemRectInViewport(int row, int subItem, int area) const;
    QPoint ClientToViewport(POINT p) const;
    RECT ViewportToClient(const QRect& r) const;
    POINT ViewportToClient(const QPoint& p) const;
    int RowHeight() const;
    bool ChangeItemCount(int count, DWORD flags);
    void ApplyIconSpacing();
    void ApplyHotCursor(bool overItem);

    struct BackgroundImage {
        UINT flags = LVBKIF_SOURCE_NONE;
        HBITMAP bitmap = nullptr;
        std::string url;
        QPixmap picture;
        int xOffsetPercent = 0;
        int yOffsetPercent = 0;
    };

    int m_hotItem = -1;
    HCURSOR m_hotCursor = nullptr;
    DWORD m_hoverTime = HOVER_DEFAULT;
    int m_selectionMark = -1;
    std::vector<RECT> m_workAreas;
    QSize m_iconSpacing;
    BackgroundImage m_background;

private:
    friend class CListModel;
    friend class CListReportView;
    friend class CListIconView;

    void ApplyStyle();
    void AttachIconView(bool attach);
    void NotifyStateChange(int row, UINT oldState, UINT newState);
    NMITEMACTIVATE MakeActivate(UINT code, const QPoint& viewportPoint, Qt::KeyboardModifiers modifiers) const;
    int SetItemStateOne(int row, UINT state, UINT mask);
    int FitColumnWidth(int column, bool withHeader) const;
    QModelIndex IndexOf(int row, int column) const;

    DWORD m_style = LVS_ICON;
    DWORD m_exStyle = 0;
    CImageList* m_normalImages = nullptr;
    CImageList* m_smallImages = nullptr;
    CImageList* m_stateImages = nullptr;
    CListModel* m_model = nullptr;
    QItemSelectionModel* m_selection = nullptr;
    QStackedLayout* m_stack = nullptr;
    CListReportView* m_report = nullptr;
    CListIconView* m_icons = nullptr;
    bool m_quiet = false;  // no LVN_ITEMCHANGED while rows are being removed
};
