/*
 * Runs the window that tests one item at a time. The view paints the current item name with its
 * potency and dosage text in large type, and the frame (a tool window) holds the Item, Potency and
 * Dosage menus, two button bands and a field for a new item's name. A menu action, button or
 * shortcut calls OnCommand(id), which first runs the id's update handler and then OnCmdMsg; the
 * frame asks the view before its own command map. The view watches the items and session models to
 * keep its name, potency and dosage text current, and the frame watches the session to rebuild its
 * menus. Create must run before anything else, and it calls the view's OnInitialUpdate. Closing
 * saves the placement and restores the test keys; if the session model is destroyed, the frame
 * deletes itself without saving.
 */
#include "app/items/windows/SingleItemWindow.h"

#include "anatomy/TestKeys.h"
#include "app/core/Accelerators.h"
#include "app/items/ItemEntryBar.h"
#include "app/session/SessionCommands.h"
#include "app/session/SessionModel.h"
#include "store/itemdlg/DialogPlacement.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "store/session/Dosage.h"
#include "store/session/HoldTray.h"
#include "widgets/SysColor.h"

#include <QAction>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QShortcut>
#include <QToolBar>

namespace {

// Caps how many potency and dosage entries FillMenu adds, so ids run at most from a first id to
// that id plus 999.
constexpr int kMaxListEntries = 1000;
constexpr int kMaxTrays = 100;
// Another message id that refills the tray menu, handled in OnModelNotify the same way as
// CUpdateHoldTraysCmd.
constexpr UINT kUpdateHoldTrayMsg = 0x4072;

// A menu entry or button as a command's update sees it.
class CActionCmdUI : public CCmdUI {
public:
    // The action is not owned. OnCommand passes a throwaway action only to read the result of an
    // update.
    explicit CActionCmdUI(QAction* action) : m_action(action) {}

protected:
    // Only the enabled state is forwarded to the action.
    void OnEnable(bool on) override { m_action->setEnabled(on); }

private:
    QAction* m_action;
};

// Both ends are inclusive, so InRange(5, 5, 5) is true.
bool InRange(UINT id, UINT first, UINT last) { return id >= first && id <= last; }

// The text is read from across the room: as large as the display font allows, but
// whole, broken into lines at its blanks, and smaller only when it would not fit
// the window otherwise.
constexpr int kTextMargin = 10;
// The shrinking loop in FittedFont stops at this size. Below it, wrapping anywhere takes over
// instead.
constexpr int kSmallestPixelSize = 10;

// The largest size, up to `font`'s, at which `text` fits `area` with `flags`; at
// the smallest size a word wider than the area is broken where it must be.
QFont FittedFont(QFont font, const QRect& area, const QString& text, int& flags) {
    // The text is measured inside `area` with the same flags used for drawing, so word wrapping is
    // measured against the area's width.
    const auto fits = [&](const QFont& f) {
        const QRect needed = QFontMetrics(f).boundingRect(area, flags, text);
        return needed.width() <= area.width() && needed.height() <= area.height();
    };
    // QFont::pixelSize() is -1 when a font was sized in points. In that case the resolved pixel
    // size from QFontInfo is the starting point.
    const int largest = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    // Tries each size from the largest down to 11. For example, from 48 it returns the first of
    // 48, 47 and so on that fits.
    for (int size = largest; size > kSmallestPixelSize; --size) {
        font.setPixelSize(size);
        if (fits(font))
            return font;
    }
    font.setPixelSize(kSmallestPixelSize);
    // Even at 10 px the text may still be too tall; it is then drawn clipped at that size.
    if (!fits(font))
        flags = (flags & ~Qt::TextWordWrap) | Qt::TextWrapAnywhere;
    return font;
}

}  // namespace

// --- the view ----------------------------------------------------------------------------

CSingleItemView::CSingleItemView(CItemDisplayModel& items, CSessionModel& session, QWidget* parent)
    : QWidget(parent), m_pItems(&items), m_pSession(&session) {
    // Lets the view take the focus, so focusInEvent can switch the test keys off.
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With every part still empty, the window text is just the two separating blanks.
    UpdateWindowText();

    using Frame = CSingleItemTestFrame;
    MapCommand(Frame::ID_SHOW_ITEM_INFO, [this] { ShowItemInfo(); });
    MapUpdateCommandUI(Frame::ID_SHOW_ITEM_INFO, [this](CCmdUI* ui) { ui->Enable(m_pItem != nullptr); });
    MapCommand(Frame::ID_NEW_ITEM_WIZARD, [this] {
        // Passes the wizard to the frame's owner as ID_NEW_ITEM_WIZARD_MAIN. If the owner is not a
        // CCmdTarget, nothing happens.
        if (auto* owner = dynamic_cast<CCmdTarget*>(window()->parentWidget()))
            owner->OnCmdMsg(Frame::ID_NEW_ITEM_WIZARD_MAIN, CN_COMMAND, nullptr);
    });
    // One item named as the window shows it; a failure has said so already.
    MapCommand(Frame::ID_TRANSMIT_ITEM, [this] {
        if (!m_pItems)
            return;
        // A temporary item carrying only a name. That name is the whole window text, with the
        // potency and dosage text and the blanks. The pointer to it lives only for the call.
        CItem item;
        item.m_ItemName = m_strWindowText;
        m_pItems->TransmitItems({&item});
    });
    // Enabled for a typed name as well as for a selected item.
    MapUpdateCommandUI(Frame::ID_TRANSMIT_ITEM,
                       [this](CCmdUI* ui) { ui->Enable(!m_strItemName.empty() || m_pItem != nullptr); });
    MapCommand(Frame::ID_ADD_TO_FAVORITES, [this] {
        if (m_pItems && m_pItem)
            m_pItems->AddItemToFavorites(m_pItem->GetId(), window());
    });
    MapUpdateCommandUI(Frame::ID_ADD_TO_FAVORITES, [this](CCmdUI* ui) { ui->Enable(m_pItem != nullptr); });

    // Index -1 means nothing is chosen, and it disables the potency commands. dosageChosen does
    // the same for dosage.
    const auto potencyChosen = [this](CCmdUI* ui) { ui->Enable(m_pSession && m_pSession->m_nPotencyIndex != -1); };
    const auto dosageChosen = [this](CCmdUI* ui) { ui->Enable(m_pSession && m_pSession->m_nDosageIndex != -1); };
    // Eight session commands. `potency` picks which update rule enables each one. Cancel and
    // disable both select index -1.
    const struct {
        UINT id;
        std::function<void(CSessionModel&)> run;
        bool potency;
    } steps[] = {
        {Frame::ID_INCREASE_POTENCY, [](CSessionModel& s) { s.SelectNextPotency(nullptr); }, true},
        {Frame::ID_DECREASE_POTENCY, [](CSessionModel& s) { s.SelectPreviousPotency(nullptr); }, true},
        {Frame::ID_CANCEL_POTENCY, [](CSessionModel& s) { s.SelectPotency(nullptr, -1); }, true},
        {Frame::ID_DISABLE_POTENCY, [](CSessionModel& s) { s.SelectPotency(nullptr, -1); }, true},
        {Frame::ID_INCREASE_DOSAGE, [](CSessionModel& s) { s.SelectNextDosage(nullptr); }, false},
        {Frame::ID_DECREASE_DOSAGE, [](CSessionModel& s) { s.SelectPreviousDosage(nullptr); }, false},
        {Frame::ID_CANCEL_DOSAGE, [](CSessionModel& s) { s.SelectDosage(nullptr, -1); }, false},
        {Frame::ID_DISABLE_DOSAGE, [](CSessionModel& s) { s.SelectDosage(nullptr, -1); }, false},
    };
    for (const auto& step : steps) {
        // `run` is copied into the lambda because `steps` lives only during the constructor.
        MapCommand(step.id, [this, run = step.run] {
            if (m_pSession)
                run(*m_pSession);
        });
        // The two lambdas have different types, so both are wrapped in std::function to give the
        // conditional one type.
        MapUpdateCommandUI(step.id, step.potency ? std::function<void(CCmdUI*)>(potencyChosen)
                                                 : std::function<void(CCmdUI*)>(dosageChosen));
    }
}

// The potency, dosage and tray entries that FillMenu builds use id ranges instead of the command
// map. Every other id goes to the base class.
bool CSingleItemView::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) {
    using Frame = CSingleItemTestFrame;
    const bool potency = InRange(id, Frame::ID_POTENCY_FIRST, Frame::ID_POTENCY_LAST);
    const bool dosage = InRange(id, Frame::ID_DOSAGE_FIRST, Frame::ID_DOSAGE_LAST);
    const bool tray = InRange(id, Frame::ID_COPY_TO_TRAY_FIRST, Frame::ID_COPY_TO_TRAY_LAST);
    if (!potency && !dosage && !tray)
        return CCmdTarget::OnCmdMsg(id, code, cmdUI, probeOnly);
    // A probe only reports that these ids are handled and does nothing.
    if (probeOnly)
        return true;
    if (code == CN_UPDATE_COMMAND_UI) {
        // Potency and dosage entries are always enabled. Tray entries are enabled only while an
        // item is shown.
        if (cmdUI != nullptr)
            cmdUI->Enable(!tray || m_pItem != nullptr);
        return true;
    }
    // With a model gone, the command is swallowed: it returns true, so the frame does not try it.
    if (m_pSession == nullptr || m_pItems == nullptr)
        return true;
    if (potency) {
        // The offset is the menu position. For example, ID_POTENCY_FIRST + 3 gives index 3, the
        // fourth list entry as FillMenu numbered it.
        const int index = static_cast<int>(id - Frame::ID_POTENCY_FIRST);
        m_pItems->m_nSingleWindowPotencyIndex = index;
        m_pSession->SelectPotency(nullptr, index);
        // Remembers which list was chosen last, so StepPotencyOrDosage advances that list.
        m_nSteppingMode = kStepPotency;
    } else if (dosage) {
        const int index = static_cast<int>(id - Frame::ID_DOSAGE_FIRST);
        m_pItems->m_nSingleWindowDosageIndex = index;
        m_pSession->SelectDosage(nullptr, index);
        m_nSteppingMode = kStepDosage;
    } else if (m_pItem != nullptr) {
        // The tray index comes the same way. CopyToHoldTray relies on the m_pItem check made here.
        CopyToHoldTray(static_cast<int>(id - Frame::ID_COPY_TO_TRAY_FIRST));
    }
    return true;
}

// The 48 px black font from the session's item font name is the upper bound FittedFont shrinks
// from. Observers are attached here, so this must run once; Create does that.
void CSingleItemView::OnInitialUpdate() {
    QFont font(QString::fromStdString(m_pSession->m_strItemFontName));
    font.setWeight(QFont::Black);
    font.setPixelSize(48);
    m_displayFont = font;
    m_pItems->AttachObserver(this);
    m_pSession->AttachObserver(this);
}

// Nulling the pointers makes later commands and notifications skip the destroyed model.
void CSingleItemView::OnModelDestroyed(MvcModel* model) {
    if (model == static_cast<MvcModel*>(m_pItems))
        m_pItems = nullptr;
    if (model == static_cast<MvcModel*>(m_pSession))
        m_pSession = nullptr;
}

void CSingleItemView::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (cmd == nullptr) {   // everything may have changed: the colours too
        update();
        return;
    }
    switch (cmd->GetMessageId()) {
    case CSelectPotencyCmd::kMessageId: {
        const CPotency* potency = static_cast<CSelectPotencyCmd*>(cmd)->m_pPotency;
        // Id 0 and empty text stand for no potency; the dosage case below does the same.
        m_nPotencyId = potency != nullptr ? potency->GetId() : 0;
        m_strPotencyText = potency != nullptr ? potency->m_DisplayName : std::string();
        break;
    }
    case CSelectDosageCmd::kMessageId: {
        const CDosage* dosage = static_cast<CSelectDosageCmd*>(cmd)->m_pDosage;
        m_nDosageId = dosage != nullptr ? dosage->GetId() : 0;
        m_strDosageText = dosage != nullptr ? dosage->m_DisplayName : std::string();
        break;
    }
    // This returns without rebuilding the text or repainting, so the name shown stays as it was.
    case CNewItemDatabaseCmd::kMessageId:
        // The item of before is looked up again: the database that held it is gone.
        m_pItem = m_nItemId != 0 && m_pItems != nullptr ? m_pItems->FindItem(m_nItemId) : nullptr;
        if (m_pItem == nullptr)
            m_nItemId = 0;
        return;
    case CSelectItemCmd::kMessageId:
        // Marks that the name came from a selection, so the next manual text drops this item
        // together with its potency and dosage.
        m_bFromSelection = true;
        m_pItem = static_cast<CSelectItemCmd*>(cmd)->m_pItem;
        m_nItemId = m_pItem != nullptr ? m_pItem->GetId() : 0;
        if (m_pItem != nullptr) {
            m_strItemName = m_pItem->m_ItemName;
        } else {
            // Deselecting clears the texts, but m_nPotencyId and m_nDosageId stay.
            m_strItemName.clear();
            m_strPotencyText.clear();
            m_strDosageText.clear();
        }
        break;
    case CUpdateManualItemTextCmd::kMessageId:
        // Only the first manual text after a selection resets everything. Later ones just replace
        // the name.
        if (m_bFromSelection) {
            m_strPotencyText.clear();
            m_strDosageText.clear();
            m_nPotencyId = 0;
            m_nDosageId = 0;
            m_pItem = nullptr;
            m_nItemId = 0;
            m_bFromSelection = false;
        }
        m_strItemName = static_cast<CUpdateManualItemTextCmd*>(cmd)->m_strText;
        break;
    // Other messages neither change the text nor repaint.
    default:
        return;
    }
    UpdateWindowText();
    update();
}

void CSingleItemView::UpdateWindowText() {
    // Empty parts still leave their blanks. For example, "Arnica", "30C" and "" give "Arnica 30C
    // ".
    m_strWindowText = m_strItemName + " " + m_strPotencyText + " " + m_strDosageText;
}

// Returns false while no potency or dosage has been chosen through a menu entry, or once the
// session is gone.
bool CSingleItemView::StepPotencyOrDosage() {
    if (m_pSession == nullptr)
        return false;
    switch (m_nSteppingMode) {
    case kStepPotency: m_pSession->SelectNextPotency(nullptr); return true;
    case kStepDosage: m_pSession->SelectNextDosage(nullptr); return true;
    default: return false;
    }
}

void CSingleItemView::ShowItemInfo() {
    if (m_pItem == nullptr || m_pItems == nullptr)
        return;
    // Holds the test keys off for the whole run of the modal sheet.
    CTestKeysOff keysOff;
    CRemedyViewDlg sheet(m_pItems, m_pItem->GetId(), window()->parentWidget());
    sheet.DoModal();
}

void CSingleItemView::CopyToHoldTray(int position) {
    if (m_pSession == nullptr || !m_pSession->m_pHoldTrayList)
        return;
    CHoldTrayList& trays = *m_pSession->m_pHoldTrayList;
    // A negative position, or one that finds no tray, adds nothing.
    const POSITION at = position >= 0 ? trays.FindIndex(position) : nullptr;
    CHoldTray* tray = at ? trays.GetAt(at) : nullptr;
    if (tray == nullptr)
        return;
    // The item gets the current potency and dosage ids, which are 0 when none is chosen.
    auto* held = new CHoldTrayItem;
    held->m_ItemID = m_pItem->GetId();
    held->m_TrayID = tray->GetId();
    held->m_SessionID = m_pSession->m_TestSession.m_SessionID;
    held->m_ItemName = m_pItem->m_ItemName;
    held->m_PotencyID = m_nPotencyId;
    held->m_DosageID = m_nDosageId;
    tray->m_Items.AddToEnd(held);
    // The trays' lists show the new item.
    CUpdateHoldTraysCmd changed;
    m_pSession->NotifyObservers(nullptr, &changed);
}

void CSingleItemView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const CGraphDisplaySettings* settings = m_pSession != nullptr ? &m_pSession->m_MainTraceSettings : nullptr;
    // Uses the main trace's background and selected-item colours, or white and black once the
    // session model is gone.
    painter.fillRect(rect(), settings != nullptr ? ToQColor(settings->m_crBkgnd) : QColor(Qt::white));
    painter.setPen(settings != nullptr ? ToQColor(settings->m_crItemSelected) : QColor(Qt::black));
    const QRect area = rect().adjusted(kTextMargin, kTextMargin, -kTextMargin, -kTextMargin);
    const QString text = QString::fromStdString(m_strWindowText);
    // FittedFont may switch these flags to wrapping anywhere, and drawText must use the same
    // flags.
    int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    painter.setFont(FittedFont(m_displayFont, area, text, flags));
    painter.drawText(area, flags, text);
}

void CSingleItemView::focusInEvent(QFocusEvent* event) {
    EnableTestKeys(false);
    QWidget::focusInEvent(event);
}

// --- the frame -------------------------------------------------------------------------------

// An owned window on Windows stays above its owner. Here a tool window does: the
// window system is told it belongs to the main window (a transient of it), so a click
// on the main window cannot bury it. It keeps the buttons of a normal window.
CSingleItemTestFrame::CSingleItemTestFrame(CItemDisplayModel& items, CSessionModel& session, QWidget* owner,
                                           QPoint firstPosition)
    : QMainWindow(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                             Qt::WindowCloseButtonHint),
      m_pItems(&items),
      m_pSession(&session) {
    // Closing deletes the frame. The destructor then finds m_bClosed already set by closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    Create(firstPosition);
}

// Covers deletion without a close. A set m_bClosed means closeEvent or OnModelDestroyed has
// already dealt with the model.
CSingleItemTestFrame::~CSingleItemTestFrame() {
    if (!m_bClosed && m_pItems != nullptr && m_pItems->GetSingleItemWindow() == this)
        m_pItems->ClearSingleItemWindow();
}

// The returned frame deletes itself when closed, so a holder must not keep the pointer past that.
CSingleItemTestFrame* CSingleItemTestFrame::Open(CItemDisplayModel& items, CSessionModel& session, QWidget* owner,
                                                 QPoint firstPosition) {
    auto* frame = new CSingleItemTestFrame(items, session, owner, firstPosition);
    frame->show();
    return frame;
}

// A minimized window is restored first, otherwise show() would leave it minimized.
void CSingleItemTestFrame::BringToFront() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

QAction* CSingleItemTestFrame::AddCommand(QWidget* menuOrBar, UINT id, const QString& text) {
    auto* action = new QAction(text, menuOrBar);
    // UpdateCommands reads the id back from the action data, and actions without data are skipped.
    // A trigger goes through OnCommand, so the update check runs again first.
    action->setData(static_cast<uint>(id));
    menuOrBar->addAction(action);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    return action;
}

void CSingleItemTestFrame::Create(QPoint firstPosition) {
    m_labelFont = QFont("MS Sans Serif");
    m_labelFont.setPixelSize(12);
    m_labelFont.setWeight(QFont::ExtraBold);
    m_labelFont.setStyleHint(QFont::SansSerif);

    // The view exists before any menu, so OnCmdMsg can ask it first.
    m_pView = new CSingleItemView(*m_pItems, *m_pSession, this);
    setCentralWidget(m_pView);

    m_pItemMenu = menuBar()->addMenu("&Item");
    AddCommand(m_pItemMenu, ID_SHOW_ITEM_INFO, "&Show Item Info...");
    // The tray submenu sits in the Item menu between Show Item Info and Add to Favorites.
    m_pTrayMenu = m_pItemMenu->addMenu("C&opy Item to Hold Tray");
    AddCommand(m_pItemMenu, ID_ADD_TO_FAVORITES, "Add Item to &Favorites...");
    AddCommand(m_pItemMenu, ID_NEW_ITEM_WIZARD, "&New Item Wizard...");
    AddCommand(m_pItemMenu, ID_TRANSMIT_ITEM, "&Transmit Item");
    m_pItemMenu->addSeparator();
    AddCommand(m_pItemMenu, ID_CLOSE, "&Close");
    m_pPotencyMenu = menuBar()->addMenu("&Potency");
    m_pDosageMenu = menuBar()->addMenu("&Dosage");
    FillPotencyMenu();
    FillDosageMenu();
    FillTrayMenu();
    // Enabled states are refreshed just before each menu opens.
    for (QMenu* menu : {m_pItemMenu, m_pTrayMenu, m_pPotencyMenu, m_pDosageMenu})
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });

    // The three bands: potency and dosage buttons, the field for a new item's name.
    const auto band = [this](const char* caption) {
        // Each band is a toolbar whose first widget is its caption label.
        auto* bar = addToolBar(caption);
        auto* label = new QLabel(caption, bar);
        label->setFont(m_labelFont);
        bar->addWidget(label);
        bar->setMinimumWidth(160);
        return bar;
    };
    m_pPotencyBar = band("Potency:");
    AddCommand(m_pPotencyBar, ID_INCREASE_POTENCY, "+")->setToolTip("Increase Potency");
    AddCommand(m_pPotencyBar, ID_CANCEL_POTENCY, "x")->setToolTip("Cancel Potency");
    AddCommand(m_pPotencyBar, ID_DECREASE_POTENCY, "-")->setToolTip("Decrease Potency");
    m_pDosageBar = band("Dosage:");
    AddCommand(m_pDosageBar, ID_INCREASE_DOSAGE, "+")->setToolTip("Increase Dosage");
    AddCommand(m_pDosageBar, ID_CANCEL_DOSAGE, "x")->setToolTip("Cancel Dosage");
    AddCommand(m_pDosageBar, ID_DECREASE_DOSAGE, "-")->setToolTip("Decrease Dosage");
    QToolBar* entry = band("New Item:");
    m_pEntryBar = new CItemEntryDialogBar(m_pItems, entry);
    entry->addWidget(m_pEntryBar);

    // The edit commands belong to the entry field.
    QLineEdit* field = m_pEntryBar->GetEdit();
    // Watches the field's focus-out to save its selection; see eventFilter.
    field->installEventFilter(this);
    // Once the text changes, the saved selection no longer applies.
    connect(field, &QLineEdit::textChanged, this, [this] { m_nEntrySelStart = -1; });
    MapCommand(ID_EDIT_COPY, [this] {
        // A menu click has taken the focus and the field has dropped its selection, so the saved
        // selection is restored before copying.
        ReselectEntry();
        m_pEntryBar->GetEdit()->copy();
    });
    MapCommand(ID_EDIT_CUT, [this] {
        ReselectEntry();
        m_pEntryBar->GetEdit()->cut();
        // Cut and paste count as a finished entry when the field is not focused.
        EndEntryOutsideField();
    });
    MapCommand(ID_EDIT_PASTE, [this] {
        ReselectEntry();
        m_pEntryBar->GetEdit()->paste();
        EndEntryOutsideField();
    });
    // Undo works on the whole field without restoring the selection.
    MapCommand(ID_EDIT_UNDO, [this] {
        m_pEntryBar->GetEdit()->undo();
        EndEntryOutsideField();
    });
    MapCommand(ID_CLOSE, [this] { close(); });
    // Table 401's clipboard and undo keys reach the field whatever has the focus in
    // this window; the field itself, when focused, keeps them for its own editing.
    for (const AcceleratorKey& accelerator : kAcceleratorTable401) {
        const UINT id = accelerator.id;
        if (id != ID_EDIT_COPY && id != ID_EDIT_CUT && id != ID_EDIT_PASTE && id != ID_EDIT_UNDO)
            continue;
        // Only the four clipboard and undo ids get shortcuts. Each one still passes the update
        // check in OnCommand.
        auto* shortcut = new QShortcut(QKeySequence(accelerator.keys), this);
        connect(shortcut, &QShortcut::activated, this, [this, id] { OnCommand(id); });
    }

    // The default position and size apply unless LoadDialogPlacement restores saved ones. Its
    // result is the always-on-top flag that closeEvent saves back.
    move(firstPosition);
    resize(kDefaultWidth, kDefaultHeight);
    m_bAlwaysOnTop = LoadDialogPlacement(this, kSection);

    // Keeps the previous test-key state so closeEvent can restore it.
    m_bKeysBefore = EnableTestKeys(false);
    // Attached only after the menus exist, because notifications refill them.
    m_pSession->AttachObserver(this);
    m_pView->OnInitialUpdate();
    // Sets the initial enabled states of all menus and bands.
    UpdateCommands();
}

// Rebuilds a menu from a list in order, with ids firstId, firstId + 1, and so on, up to `limit`
// entries. For example, three potencies give FIRST to FIRST + 2. A null list leaves the menu
// empty.
template <class List>
void CSingleItemTestFrame::FillMenu(QMenu* menu, const List* list, UINT firstId, int limit) {
    menu->clear();
    if (list == nullptr)
        return;
    int index = 0;
    for (POSITION pos = list->GetHeadPosition(); pos && index < limit; ++index)
        AddCommand(menu, firstId + static_cast<UINT>(index), QString::fromStdString(list->GetNext(pos)->m_DisplayName));
}

void CSingleItemTestFrame::FillPotencyMenu() {
    FillMenu(m_pPotencyMenu, m_pSession->m_pPotencyList.get(), ID_POTENCY_FIRST, kMaxListEntries);
}

void CSingleItemTestFrame::FillDosageMenu() {
    FillMenu(m_pDosageMenu, m_pSession->m_pDosageList.get(), ID_DOSAGE_FIRST, kMaxListEntries);
}

void CSingleItemTestFrame::FillTrayMenu() {
    FillMenu(m_pTrayMenu, m_pSession->m_pHoldTrayList.get(), ID_COPY_TO_TRAY_FIRST, kMaxTrays);
}

bool CSingleItemTestFrame::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) {
    // The view returns true for its three ranges and for its own mapped ids, so the frame's map is
    // used only after it.
    if (m_pView != nullptr && m_pView->OnCmdMsg(id, code, cmdUI, probeOnly))
        return true;
    return CCmdTarget::OnCmdMsg(id, code, cmdUI, probeOnly);
}

bool CSingleItemTestFrame::OnCommand(UINT id) {
    // A new QAction starts enabled, so an id with no update handler still runs. An id whose
    // handler disables it never reaches OnCmdMsg.
    QAction probe;
    CActionCmdUI state(&probe);
    state.m_nID = id;
    state.DoUpdate(this, true);
    return probe.isEnabled() && OnCmdMsg(id, CN_COMMAND, nullptr);
}

void CSingleItemTestFrame::UpdateCommands() {
    const auto update = [this](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            // Skips separators, the tray submenu's own entry and any action without an id.
            if (action->isSeparator() || action->menu() || !action->data().isValid())
                continue;
            CActionCmdUI state(action);
            state.m_nID = action->data().toUInt();
            state.DoUpdate(this, true);
        }
    };
    for (QWidget* holder : std::initializer_list<QWidget*>{m_pItemMenu, m_pTrayMenu, m_pPotencyMenu, m_pDosageMenu,
                                                           m_pPotencyBar, m_pDosageBar})
        if (holder != nullptr)
            update(holder->actions());
}

void CSingleItemTestFrame::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    // A null command maps to 0 and rebuilds every menu.
    switch (cmd != nullptr ? cmd->GetMessageId() : 0) {
    case 0:   // no command: everything may have changed
        FillPotencyMenu();
        FillDosageMenu();
        FillTrayMenu();
        break;
    case CUpdatePotencyCmd::kMessageId:
        FillPotencyMenu();
        break;
    case CUpdateDosageCmd::kMessageId:
        FillDosageMenu();
        break;
    case kUpdateHoldTrayMsg:
    case CUpdateHoldTraysCmd::kMessageId:
        FillTrayMenu();
        break;
    // The menus stay as they are. Only the enabled states change, because they depend on the
    // chosen potency or dosage.
    case CSelectPotencyCmd::kMessageId:
    case CSelectDosageCmd::kMessageId:
        break;
    default:
        return;
    }
    UpdateCommands();
}

void CSingleItemTestFrame::OnModelDestroyed(MvcModel* model) {
    // Only the session's destruction closes the frame. The items model can go without that.
    if (model != static_cast<MvcModel*>(m_pSession))
        return;
    // The program ends: the window goes without writing anything.
    m_pSession = nullptr;
    // With m_bClosed set, closeEvent and the destructor skip saving the placement, restoring the
    // keys and clearing the model's window.
    m_bClosed = true;
    deleteLater();
}

void CSingleItemTestFrame::closeEvent(QCloseEvent* event) {
    // The work runs once, even if close events repeat.
    if (!m_bClosed) {
        m_bClosed = true;
        SaveDialogPlacement(this, kSection, m_bAlwaysOnTop);
        EnableTestKeys(m_bKeysBefore);
        if (m_pItems != nullptr && m_pItems->GetSingleItemWindow() == this)
            m_pItems->ClearSingleItemWindow();
    }
    QMainWindow::closeEvent(event);
}

void CSingleItemTestFrame::focusInEvent(QFocusEvent* event) {
    EnableTestKeys(false);
    QMainWindow::focusInEvent(event);
}

bool CSingleItemTestFrame::eventFilter(QObject* watched, QEvent* event) {
    // Seen before the field drops its selection on losing the focus.
    if (m_pEntryBar != nullptr && watched == m_pEntryBar->GetEdit() && event->type() == QEvent::FocusOut) {
        const QLineEdit* field = m_pEntryBar->GetEdit();
        // Saves the start and length, or -1 and 0 when nothing is selected.
        m_nEntrySelStart = field->hasSelectedText() ? field->selectionStart() : -1;
        m_nEntrySelLength = field->hasSelectedText() ? static_cast<int>(field->selectedText().size()) : 0;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CSingleItemTestFrame::EndEntryOutsideField() {
    // An edit made from the menu or a key while the field is not being typed in is
    // a whole entry; typed in the field, the name waits for Return or the focus
    // leaving.
    if (!m_pEntryBar->GetEdit()->hasFocus())
        m_pEntryBar->TakeEntry();
}

void CSingleItemTestFrame::ReselectEntry() {
    QLineEdit* field = m_pEntryBar->GetEdit();
    // Does nothing while the field is focused, already has a selection, or has nothing saved.
    if (field->hasFocus() || field->hasSelectedText() || m_nEntrySelStart < 0)
        return;
    const int length = static_cast<int>(field->text().size());
    // The saved selection is skipped if the text has become shorter. For example, start 2 and
    // length 3 need at least 5 characters.
    if (m_nEntrySelStart + m_nEntrySelLength <= length)
        field->setSelection(m_nEntrySelStart, m_nEntrySelLength);
}
