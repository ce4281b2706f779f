// The single-item test window: a small floating window in which the tester tests one
// item at a time, with a potency and a dosage, or a name typed for an item the
// database does not hold yet. While it is open, finished traces are labelled with
// its text (item name, potency, dosage) and carry no item, and the step after a
// trace advances the potency or the dosage picked last from its menus instead of
// the grid.
//
//   CSingleItemView        shows the text in large letters, whole: broken into
//                          lines, and smaller only when it would not fit; follows
//                          the current item, the typed text, the potency and the
//                          dosage.
//   CSingleItemTestFrame   the window: menus "&Item", "&Potency", "&Dosage", the
//                          potency and dosage buttons and the "New Item:" field.
//
// Contract:
//  - Menus: potencies as 7000 + index, dosages as 6000 + index (at most 1000 each),
//    hold trays as 10000 + position (at most 100); refilled on 0x2058, 0x2059 and
//    on 0x4072/0x4073. The item commands (33003, 10000+, 40068) need an item;
//    40017 sends 33002 to the owner (the main window); 40067 "&Transmit Item" needs
//    a name or an item and sends one item named as the window's text (item,
//    potency, dosage) to the transmit device, without a message of its own; 40068
//    links the item to a favourites folder the user picks.
//  - A new item database (0x2057) looks the window's item up again by identifier.
//  - Placement: profile section "SingleItemWindow", values "WindowPos" and
//    "AlwaysOnTop"; without a valid "WindowPos" the window opens 500 x 180 at the
//    first position it is given (the program gives one clear of the main window's
//    menus and tabs), else at (0, 0). Closing writes both, a maximised window as
//    such.
//  - Test keys: off while the window is open or has the focus; closing puts them back
//    as the window found them when it opened.
//  - The window deletes itself when closed and tells the item display model.
#pragma once

#include "app/items/ItemDisplayModel.h"
#include "platform/mvc/MvcDefObserver.h"
#include "widgets/CmdUI.h"

#include <QMainWindow>
#include <QWidget>

#include <functional>
#include <string>

class CItem;
class CItemEntryDialogBar;
class CSessionModel;
class QMenu;
class QToolBar;

class CSingleItemView : public QWidget, public MvcDefObserver, public CCmdTarget {
    Q_OBJECT
public:
    enum Stepping { kStepNone = 0, kStepPotency = 1, kStepDosage = 2 };

    CSingleItemView(CItemDisplayModel& items, CSessionModel& session, QWidget* parent = nullptr);

    // Makes the display font and observes the item display and session models.
    void OnInitialUpdate();
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    void OnModelDestroyed(MvcModel* model) override;
    bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly = false) override;

    // Item name, blank, potency, blank, dosage.
    const std::string& GetWindowText() const { return m_strWindowText; }
    CItem* GetItem() const { return m_pItem; }
    int GetSteppingMode() const { return m_nSteppingMode; }
    // Advances the potency or the dosage; false when neither is stepped.
    bool StepPotencyOrDosage();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void UpdateWindowText();
    void CopyToHoldTray(int position);
    void ShowItemInfo();

    CItemDisplayModel* m_pItems;
    CSessionModel* m_pSession;
    QFont m_displayFont;
    std::string m_strItemName = "ItemName";
    std::string m_strDosageText;
    std::string m_strPotencyText;
    std::string m_strWindowText;
    int m_nSteppingMode = kStepNone;
    bool m_bFromSelection = false;
    CItem* m_pItem = nullptr;
    // By identifier: the preference pages load the lists again, records and all.
    long m_nPotencyId = 0;
    long m_nDosageId = 0;
    long m_nItemId = 0;   // m_pItem's, to find it again in a reopened database
};

class CSingleItemTestFrame : public QMainWindow, public MvcDefObserver, public CCmdTarget, public ISingleItemWindow {
    Q_OBJECT
public:
    enum : UINT {
        ID_SHOW_ITEM_INFO = 33003,
        ID_NEW_ITEM_WIZARD_MAIN = 33002,
        ID_NEW_ITEM_WIZARD = 40017,
        ID_TRANSMIT_ITEM = 40067,
        ID_ADD_TO_FAVORITES = 40068,
        ID_INCREASE_POTENCY = 32911,
        ID_DECREASE_POTENCY = 32912,
        ID_CANCEL_POTENCY = 32913,
        ID_DISABLE_POTENCY = 40018,
        ID_DISABLE_DOSAGE = 40019,
        ID_INCREASE_DOSAGE = 40020,
        ID_CANCEL_DOSAGE = 40021,
        ID_DECREASE_DOSAGE = 40022,
        ID_POTENCY_FIRST = 7000,
        ID_POTENCY_LAST = 7999,
        ID_DOSAGE_FIRST = 6000,
        ID_DOSAGE_LAST = 6999,
        ID_COPY_TO_TRAY_FIRST = 10000,
        ID_COPY_TO_TRAY_LAST = 10099,
        ID_CLOSE = 57602,
        ID_EDIT_COPY = 57634,
        ID_EDIT_CUT = 57635,
        ID_EDIT_PASTE = 57637,
        ID_EDIT_UNDO = 57643,
    };
    static constexpr const char* kTitle = "Tovric Single Item Test Window";
    static constexpr const char* kSection = "SingleItemWindow";
    static constexpr int kDefaultWidth = 500;
    static constexpr int kDefaultHeight = 180;

    // `owner` is the main window: the window floats over it (the window system keeps
    // it above its owner) and sends it 33002.
    // `firstPosition`: the window's top left (screen coordinates) while no placement
    // of it is kept.
    CSingleItemTestFrame(CItemDisplayModel& items, CSessionModel& session, QWidget* owner = nullptr,
                         QPoint firstPosition = {});
    ~CSingleItemTestFrame() override;

    // Opens a new window (shown); the model's openSingleItemWindow link.
    static CSingleItemTestFrame* Open(CItemDisplayModel& items, CSessionModel& session, QWidget* owner,
                                      QPoint firstPosition = {});

    // ISingleItemWindow
    std::string GetItemText() const override { return m_pView != nullptr ? m_pView->GetWindowText() : std::string(); }
    bool StepPotencyOrDosage() override { return m_pView != nullptr && m_pView->StepPotencyOrDosage(); }
    void BringToFront() override;

    bool OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly = false) override;
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;
    void OnModelDestroyed(MvcModel* model) override;
    // Runs a command as its menu entry or button would: nothing when it is disabled.
    bool OnCommand(UINT id);
    // Brings the menus' and buttons' enabled states up to date.
    void UpdateCommands();

    CSingleItemView* GetView() const { return m_pView; }
    CItemEntryDialogBar* GetEntryBar() const { return m_pEntryBar; }
    QMenu* GetItemMenu() const { return m_pItemMenu; }
    QMenu* GetTrayMenu() const { return m_pTrayMenu; }
    QMenu* GetPotencyMenu() const { return m_pPotencyMenu; }
    QMenu* GetDosageMenu() const { return m_pDosageMenu; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Create(QPoint firstPosition);
    // The clipboard keys pressed elsewhere in the window act on the field's selection
    // as the focus left it (a Windows edit field keeps it; Qt's drops it).
    void ReselectEntry();
    // After an edit command: the field's text is taken when the field is not
    // being typed in.
    void EndEntryOutsideField();
    QAction* AddCommand(QWidget* menuOrBar, UINT id, const QString& text);
    // One entry per record of `list` with its display name, commands from `firstId`,
    // at most `limit`.
    template <class List>
    void FillMenu(QMenu* menu, const List* list, UINT firstId, int limit);
    void FillPotencyMenu();
    void FillDosageMenu();
    void FillTrayMenu();

    CItemDisplayModel* m_pItems;
    CSessionModel* m_pSession;
    CSingleItemView* m_pView = nullptr;
    CItemEntryDialogBar* m_pEntryBar = nullptr;
    int m_nEntrySelStart = -1;   // the field's selection as the focus left it
    int m_nEntrySelLength = 0;
    QMenu* m_pItemMenu = nullptr;
    QMenu* m_pTrayMenu = nullptr;
    QMenu* m_pPotencyMenu = nullptr;
    QMenu* m_pDosageMenu = nullptr;
    QToolBar* m_pPotencyBar = nullptr;
    QToolBar* m_pDosageBar = nullptr;
    QFont m_labelFont;
    bool m_bAlwaysOnTop = false;
    bool m_bKeysBefore = false;   // the test keys as the window found them
    bool m_bClosed = false;
};
