// CComboBox: the framework's combo box on a QComboBox, with its style bits, its
// string and item-data operations by index, and owner drawing.
//
// Contract:
//   - Indexes are 0-based; operations on a missing index answer CB_ERR. Adding
//     strings never selects one (the framework's box has no selection until one is
//     made); SetCurSel(-1) and SetCurSel with a bad index clear the selection.
//     With CBS_SORT, AddString inserts in order, ignoring ASCII case; InsertString
//     never sorts. FindString (prefix) and FindStringExact ignore ASCII case, start
//     after `startAfter` (-1: at the top) and wrap around.
//   - CBS_DROPDOWNLIST gives a list without an edit field; CBS_DROPDOWN and
//     CBS_SIMPLE give an edit field. With CBS_OWNERDRAWFIXED or CBS_OWNERDRAWVARIABLE
//     the box draws nothing itself: every list entry, and the selection field of a
//     box without an edit field (item -1 when nothing is selected, with
//     ODS_COMBOBOXEDIT), is drawn by DrawItem with a QPainter as the device context.
//     Entry heights come from MeasureItem, asked once for a fixed-height box (item
//     0) and per entry for a variable one, unless SetItemHeight set them.
//   - The drop-down list opens at least as wide as the box and as the dropped width.
//   - Create sets the style, the control ID, the parent and the place, shows the box
//     and runs OnCreate (the framework's WM_CREATE); a box constructed directly (as a
//     dialog builds its controls) gets no OnCreate.
//   - Notifications are Qt signals: SelChange (CBN_SELCHANGE) when the user picks an
//     entry, DropDown (CBN_DROPDOWN) before the list opens, CloseUp (CBN_CLOSEUP)
//     after it closed. Window messages go to OnWindowMessage; the base ignores them.
#pragma once

#include "platform/base/Types.h"
#include "platform/profile/WindowPlacement.h"
#include "platform/ui/WindowMessages.h"
#include "widgets/CommonControls.h"

#include <QComboBox>

#include <string>

class QPainter;

// Styles.
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;

constexpr int CB_OKAY = 0;
constexpr int CB_ERR = -1;

constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT CBN_CLOSEUP = 8;

// Owner drawing.
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

struct DRAWITEMSTRUCT {
    UINT CtlType = ODT_COMBOBOX;
    UINT CtlID = 0;
    UINT itemID = 0;          // static_cast<UINT>(-1) for the empty selection field
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;
    QWidget* hwndItem = nullptr;
    QPainter* hDC = nullptr;
    RECT rcItem;
    DWORD_PTR itemData = 0;
};

struct MEASUREITEMSTRUCT {
    UINT CtlType = ODT_COMBOBOX;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    DWORD_PTR itemData = 0;
};

struct CREATESTRUCT {
    QWidget* hwndParent = nullptr;
    UINT id = 0;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    DWORD style = 0;
};

class CComboBox : public CMessageTarget<QComboBox> {
    Q_OBJECT
public:
    explicit CComboBox(QWidget* parent = nullptr, DWORD style = CBS_DROPDOWNLIST);
    ~CComboBox() override;

    bool Create(DWORD style, const RECT& rect, QWidget* parent, UINT id);
    DWORD GetStyle() const { return m_style; }

    int AddString(const std::string& text);
    int InsertString(int index, const std::string& text);  // -1: at the end
    int DeleteString(UINT index);                          // the count left
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetLBText(int index, std::string& text) const;  // its length
    std::string GetLBText(int index) const;
    int GetLBTextLen(int index) const;
    int FindString(int startAfter, const std::string& prefix) const;
    int FindStringExact(int startAfter, const std::string& text) const;
    int SelectString(int startAfter, const std::string& prefix);
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR value);
    int SetItemHeight(int index, UINT height);
    int GetItemHeight(int index) const;
    int SetDroppedWidth(UINT width);
    int GetDroppedWidth() const;
    void ShowDropDown(bool show = true);
    bool GetDroppedState() const { return m_dropped; }

    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Owner drawing; the base draws and measures nothing.
    virtual void DrawItem(DRAWITEMSTRUCT* info);
    virtual void MeasureItem(MEASUREITEMSTRUCT* info);

signals:
    void SelChange();
    void DropDown();
    void CloseUp();

protected:
    // WM_CREATE: 0 to go on, -1 to fail the creation.
    virtual int OnCreate(CREATESTRUCT* cs);

    bool IsOwnerDrawn() const { return (m_style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
    void paintEvent(QPaintEvent* event) override;
    void showPopup() override;
    void hidePopup() override;

private:
    friend class COwnerDrawDelegate;

    void ApplyStyle();
    int EntryHeight(int index);
    int Find(int startAfter, const std::string& text, bool exact) const;
    // Inserts without letting the box select the first entry by itself.
    int InsertAt(int index, const std::string& text);

    DWORD m_style;
    int m_droppedWidth = 0;
    int m_fixedHeight = -1;  // a fixed-height box's entry height once known
    bool m_dropped = false;
};
