// CLookupDlg: "Tovric Item Lookup" - finds items by narrowing attribute states step
// by step. The user picks an attribute (top left), then one of its states (top
// right); each picked state becomes a search step (bottom left) and a search
// condition of the item database, and the item list (bottom right) shows the items
// that carry every step's state. A double click on an item opens its data sheet.
// Two splitter bars divide the four lists and can be dragged.
//
// Contract:
//  - The listed steps and the database's search conditions stay equal, whatever
//    the order of adding and clearing (LookupListCtrls.h); a state already marked
//    "*" in the state list is not added again, and a state without links is refused
//    with a message. Reset All removes every step and every condition; closing the
//    dialog (its destruction) removes every condition too.
//  - A bar is dragged with the left button; while it moves a grey band shows where
//    it will go, and on release the lists are laid out anew. Both bars stay inside
//    the window with at least kMinListSize pixels for each list beside them, also
//    when the window shrinks; a click without moving changes nothing.
//  - The window's placement comes from and goes to the host program's profile,
//    section "LookupWindow" (DialogPlacement.h), written when the dialog closes; a
//    missing or malformed value keeps the placement the dialog starts with.
#pragma once

#include "platform/base/Types.h"
#include "platform/profile/WindowPlacement.h"
#include "platform/ui/Dialog.h"

#include <string>

class CCharacterListCtrl;
class CItemDatabase;
class CItemListCtrl;
class CStateListCtrl;
class CStepsListCtrl;
class QPushButton;
struct NMLISTVIEW;

class CLookupDlg : public CDialog {
    Q_OBJECT
public:
    enum {
        IDD = 1406,
        IDC_LIST_CHARS = 4001,
        IDC_BTN_CLEARSTEP = 4002,
        IDC_LIST_STATES = 4004,
        IDC_LIST_STEPS = 4005,
        IDC_LIST_ITEMS = 4007,
        IDC_BTN_RESETALL = 4008,
    };
    static constexpr const char* kProfileSection = "LookupWindow";
    static constexpr int kMinListSize = 24;
    static constexpr const char* kNoItemsMessage =
        "Invalid selection since there are no items using this attribute state.";

    explicit CLookupDlg(CItemDatabase* db, QWidget* parent = nullptr);
    ~CLookupDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnItemchangedListChars(const NMLISTVIEW* info);
    void OnItemchangedListStates(const NMLISTVIEW* info);
    void OnItemchangedListSteps(const NMLISTVIEW* info);
    void OnBtnClearstep();
    void OnBtnResetall();

    // Places the four lists and the two buttons around the bars.
    void ArrangeWindows();

    CCharacterListCtrl* GetCharList() const { return m_chars; }
    CStateListCtrl* GetStateList() const { return m_states; }
    CStepsListCtrl* GetStepList() const { return m_steps; }
    CItemListCtrl* GetItemList() const { return m_items; }
    // The bars in client coordinates.
    const RECT& GetVerticalBar() const { return m_rcVertical; }
    const RECT& GetHorizontalBar() const { return m_rcHorizontal; }
    bool IsDragging() const { return m_bDragVertical || m_bDragHorizontal; }

protected:
    // Keeps the window's placement; runs as the dialog closes.
    void OnDestroy();
    void OnSize(int cx, int cy);

    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ReloadItems();
    void UpdateButtons();
    // The bar's position moved by `delta` (x for the vertical bar, y for the
    // horizontal one), kept where each list keeps its room.
    RECT MovedBar(bool vertical, int delta) const;
    void KeepBarsInside();
    void ShowBand(const RECT& band);

    CItemDatabase* m_pDatabase;   // not owned
    CCharacterListCtrl* m_chars;
    CStateListCtrl* m_states;
    CStepsListCtrl* m_steps;
    CItemListCtrl* m_items;
    QPushButton* m_btnResetAll;
    QPushButton* m_btnClearStep;
    QWidget* m_band;

    RECT m_rcVertical{};
    RECT m_rcHorizontal{};
    RECT m_rcVerticalBand{};
    RECT m_rcHorizontalBand{};
    bool m_bBarsSet = false;
    bool m_bDragVertical = false;
    bool m_bDragHorizontal = false;
    POINT m_ptPress{};

    long m_lCurrentCID = 0;
    std::string m_strCurrentCharName;
    bool m_bAlwaysOnTop = false;
};
