/*
 * Multiple Item Edit dialog: a state tree on the left and a list of the database's items on the
 * right. Tree check marks become the attribute list's chosen states through TovricSaveCurRecMsg.
 * Mark and Unmark combine those states with the selected rows' IIDs to write or delete item-state
 * links. Each run sets m_bRunning and blocks input, and the dialog refuses to close while it runs.
 * Select Used and Select Unused first mark the items that carry the chosen states, then select
 * rows by those flags. m_bModified records any stored change. A right-click or double-click on an
 * item's name opens its data sheet.
 */
#include "store/itemdlg/ItemStateEditDialog.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Session.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "store/core/DataLoadDialog.h"
#include "store/core/OleDbErrors.h"
#include "store/item/ItemDatabase.h"
#include "store/item/ItemModel.h"
#include "store/item/ReferringRows.h"
#include "store/itemdlg/InputBlock.h"
#include "store/itemdlg/ItemAttributeTreeDialog.h"
#include "store/itemdlg/ItemDialogPictures.h"
#include "store/itemdlg/ItemNameRecord.h"
#include "store/itemdlg/ItemStateTree.h"
#include "store/itemdlg/RemedyViewDlg.h"

#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr const char* kInfoText =
    "Use this dialog to add or remove attribute states from more than one item at a time. Hold the 'Ctrl' key "
    "down to select more than one item in the list. Use the 'Shift' key to select a range of items.";

// "1 item link", "8 item links".
std::string Counted(long count, const char* one, const char* many) {
    // For example, Counted(8, "item link", "item links") gives "8 item links".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

QPushButton* Button(QWidget* parent, const char* text, int id) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    // Without auto-default a focused button does not take Enter; only Close is made the default.
    button->setAutoDefault(false);
    SetControlId(button, id);
    return button;
}

}  // namespace

CItemStateEditDialog::CItemStateEditDialog(CItemDatabase* db, QWidget* parent)
    : CMessageTarget<CDialog>(IDD, parent), m_tree(new CItemStateTree(this)), m_items(new CItemSelectListCtrl(this)),
      m_status(new QLabel(tr("Items:"), this)), m_menu(new QMenu(this)), m_itemMenu(nullptr), m_pDatabase(db) {
    setWindowTitle(tr("Multiple Item Edit"));
    setSizeGripEnabled(true);

    auto* info = new QLabel(QString::fromUtf8(kInfoText), this);
    info->setWordWrap(true);
    auto* checkLabel = new QLabel(tr("Check the desired item attribute states:"), this);
    auto* icon = new QLabel(this);
    icon->setPixmap(LoadItemIcon(IDI_ITEM_EDIT).pixmap(32, 32));
    SetControlId(info, IDC_INFO);
    SetControlId(checkLabel, IDC_CHECK_LABEL);
    SetControlId(icon, IDC_ICON);
    SetControlId(m_tree, IDC_TREE);
    SetControlId(m_status, IDC_STATUS);
    SetControlId(m_items, IDC_LIST_ITEMS);
    // The view bits are replaced as a whole, so the list shows in list mode.
    m_items->ModifyStyle(LVS_TYPEMASK, LVS_LIST);

    QPushButton* mark = Button(this, "Mark Selected Items", IDC_BTN_MARK);
    QPushButton* unmark = Button(this, "Unmark Selected Items", IDC_BTN_UNMARK);
    QPushButton* clear = Button(this, "Clear Tree", IDC_BTN_CLEAR);
    QPushButton* all = Button(this, "Select All", IDC_BTN_SELECTALL);
    QPushButton* none = Button(this, "Select None", IDC_BTN_SELECTNONE);
    QPushButton* used = Button(this, "Select Used", IDC_BTN_SELECTUSED);
    QPushButton* unused = Button(this, "Select Unused", IDC_BTN_SELECTUNUSED);
    QPushButton* invert = Button(this, "Invert Selection", IDC_BTN_INVERTSELECTION);
    QPushButton* close = Button(this, "Close", IDOK);
    close->setDefault(true);
    connect(mark, &QPushButton::clicked, this, [this] { OnBtnMark(); });
    connect(unmark, &QPushButton::clicked, this, [this] { OnBtnUnmark(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnBtnClear(); });
    connect(all, &QPushButton::clicked, this, [this] { OnBtnSelectall(); });
    connect(none, &QPushButton::clicked, this, [this] { OnBtnSelectnone(); });
    connect(used, &QPushButton::clicked, this, [this] { OnBtnSelectused(); });
    connect(unused, &QPushButton::clicked, this, [this] { OnBtnSelectunused(); });
    connect(invert, &QPushButton::clicked, this, [this] { OnBtnInvertselection(); });
    // Close goes through OnOK, so it too is refused while a run is under way.
    connect(close, &QPushButton::clicked, this, [this] { OnOK(); });

    // The status line is rebuilt on every selection or count change the list reports.
    connect(m_items, &CItemSelectListCtrl::CountsChanged, this, [this] { UpdateStatus(); });
    connect(m_items, &CListCtrl::RClick, this, [this](NMITEMACTIVATE* hit, LRESULT*) { OnRclickListItems(hit); });
    connect(m_items, &CListCtrl::DblClk, this, [this](NMITEMACTIVATE* hit, LRESULT*) { OnDblclkListItems(hit); });

    // Menu 453: the popup "Item" with "Properties".
    m_itemMenu = m_menu->addMenu(tr("Item"));
    QAction* properties = m_itemMenu->addAction(tr("Properties"));
    // The action carries its command ID as data; only the "Item" submenu is ever popped up.
    properties->setData(static_cast<int>(ID_ITEM_PROPERTIES));
    connect(properties, &QAction::triggered, this, [this] { OnItemProperties(); });

    // The tree and the list grow both ways, the texts widen, buttons keep their size.
    auto* layout = new QGridLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(info, 1);
    layout->addLayout(top, 0, 0, 1, 2);
    layout->addWidget(checkLabel, 1, 0);
    layout->addWidget(m_status, 1, 1);
    layout->addWidget(m_tree, 2, 0);
    layout->addWidget(m_items, 2, 1);
    auto* treeButtons = new QHBoxLayout;
    treeButtons->addWidget(mark);
    treeButtons->addWidget(unmark);
    treeButtons->addWidget(clear);
    treeButtons->addStretch(1);
    layout->addLayout(treeButtons, 3, 0);
    auto* listButtons = new QGridLayout;
    listButtons->addWidget(all, 0, 0);
    listButtons->addWidget(none, 0, 1);
    listButtons->addWidget(invert, 0, 2);
    listButtons->addWidget(used, 1, 0);
    listButtons->addWidget(unused, 1, 1);
    listButtons->setColumnStretch(3, 1);
    layout->addLayout(listButtons, 3, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom, 4, 0, 1, 2);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    m_tree->setMinimumSize(260, 300);
    m_items->setMinimumSize(260, 300);
}

CItemStateEditDialog::~CItemStateEditDialog() = default;

bool CItemStateEditDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CWaitCursor wait;
    // Chosen states are emptied before the tree is built, so a new dialog starts with nothing
    // chosen.
    if (m_pDatabase != nullptr)
        m_pDatabase->m_pCharList->ClearAllStates();
    m_tree->Initialize(m_pDatabase, this, 1);
    LoadItemsList();
    // Select All also clears every listed item's marked flag.
    SelectAllItems();
    return true;
}

// Nothing ends the dialog while a run is under way: its loop still works on it.
void CItemStateEditDialog::OnOK() {
    // m_bRunning is set by CRunningFlag for the length of Mark and of Unmark's delete.
    if (!m_bRunning)
        CDialog::OnOK();
}

void CItemStateEditDialog::OnCancel() {
    if (!m_bRunning)
        CDialog::OnCancel();
}

LRESULT CItemStateEditDialog::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TovricSaveCurRecMsg)
        return OnSaveCurRecMsg(wParam, lParam);
    return 0;
}

LRESULT CItemStateEditDialog::OnSaveCurRecMsg(WPARAM wParam, LPARAM lParam) {
    return CItemStateTree::RecordChosenState(m_pDatabase, wParam, lParam);
}

void CItemStateEditDialog::OnBtnClear() {
    // Both the check marks and the attribute list's chosen states are emptied, so a later Mark or
    // Unmark finds nothing chosen.
    m_tree->UncheckAll();
    if (m_pDatabase != nullptr)
        m_pDatabase->m_pCharList->ClearAllStates();
}

// --- the list ----------------------------------------------------------------------

void CItemStateEditDialog::UpdateStatus() {
    // No unlisted items are counted here, so the total is the number of rows.
    m_status->setText(QString::fromStdString(m_items->CountText()));
}

void CItemStateEditDialog::LoadItemsList() {
    m_items->LoadItems(m_pDatabase);
}

void CItemStateEditDialog::SelectAllItems() {
    m_items->SelectAll();
}

void CItemStateEditDialog::SelectNoItems() {
    m_items->SelectNone();
}

void CItemStateEditDialog::InvertSelectItems() {
    m_items->InvertSelection();
}

void CItemStateEditDialog::SelectUsedItems() {
    m_items->SelectMarked();
}

void CItemStateEditDialog::SelectUnusedItems() {
    m_items->SelectUnmarked();
}

void CItemStateEditDialog::OnBtnSelectused() {
    // After the search the selection is empty, so adding the marked rows selects exactly the items
    // that carry every chosen state.
    SelectItemsUsingAttributeTree();
    SelectUsedItems();
}

void CItemStateEditDialog::OnBtnSelectunused() {
    // The rows selected are those whose items the search did not mark, or whose items are gone.
    SelectItemsUsingAttributeTree();
    SelectUnusedItems();
}

void CItemStateEditDialog::SelectItemsUsingAttributeTree() {
    CWaitCursor wait;
    // Clearing the selection also clears the listed items' marked flags, so only this search's
    // results are marked. With no database the step ends there.
    SelectNoItems();
    if (m_pDatabase == nullptr)
        return;
    MarkItemsWithChosenStates(m_pDatabase);
}

int CItemStateEditDialog::BuildIIDString(std::string& list) {
    // IIDs are appended comma-separated to `list`, which is not cleared first: rows with IIDs 5, 0
    // and 9 add "5,9" and return 2.
    int count = 0;
    for (int row : m_items->GetSelectedRows()) {
        const long iid = static_cast<long>(m_items->GetItemData(row));
        if (iid == 0)
            continue;
        list += StrFormat(count == 0 ? "%ld" : ",%ld", iid);
        ++count;
    }
    return count;
}

// --- Mark and Unmark ---------------------------------------------------------------

void CItemStateEditDialog::OnBtnMark() {
    RunBulk(Bulk::Mark);
}

void CItemStateEditDialog::OnBtnUnmark() {
    RunBulk(Bulk::Unmark);
}

std::vector<CItemStateEditDialog::ChosenState> CItemStateEditDialog::ChosenStates() const {
    std::vector<ChosenState> states;
    // Callers have already checked m_pDatabase. States come in list order, with each attribute's
    // states in the order they were chosen.
    for (POSITION pos = m_pDatabase->m_pCharList->GetHeadPosition(); pos != nullptr;) {
        const CChar* attribute = m_pDatabase->m_pCharList->GetNext(pos);
        for (long csid : attribute->m_ChosenStates)
            if (csid != 0)   // the root node: no state to write
                states.push_back({attribute->m_CID, csid, attribute->m_CharName, attribute->GetCharStateName(csid)});
    }
    return states;
}

std::vector<long> CItemStateEditDialog::SelectedItems() const {
    std::vector<long> selected;
    for (int row : m_items->GetSelectedRows())
        if (const long iid = static_cast<long>(m_items->GetItemData(row)); iid != 0)
            selected.push_back(iid);
    // Written in the file's order of the items (the list's is by name): each
    // item's links then go next to the last one's, on the pages it just wrote.
    std::sort(selected.begin(), selected.end());
    return selected;
}

void CItemStateEditDialog::RunBulk(Bulk bulk) {
    const bool marking = bulk == Bulk::Mark;
    // Without a database, or while a run is under way, nothing happens.
    if (m_pDatabase == nullptr || m_bRunning)
        return;
    // Each refusal below shows a message and changes nothing.
    if (!m_tree->IsAnyNodeChecked()) {
        AfxMessageBox("No states are checked.", MB_OK);
        return;
    }
    std::string iids;
    const int count = BuildIIDString(iids);
    if (count == 0) {
        AfxMessageBox("No items are selected.", MB_OK);
        return;
    }
    // A selection over the limit is refused whole rather than cut down.
    if (count > kMaxMarkItems) {
        AfxMessageBox(marking ? "Marking is limited to 10,000 items at a time. Please select fewer items."
                              : "Unmarking is limited to 10,000 items at a time. Please select fewer items.",
                      MB_OK);
        return;
    }
    if (marking)
        Mark(count);
    else
        Unmark(count);
    // SelectMarked keeps whatever selection remains and adds the rows of items whose marked flags
    // are set.
    SelectUsedItems();
}

std::unique_ptr<CDataLoadDialog> CItemStateEditDialog::OpenProgress(const std::string& line0) {
    auto progress = std::make_unique<CDataLoadDialog>(1, this);
    SendMessage(progress.get(), WM_DATALOAD_SETTEXT, 0, reinterpret_cast<LPARAM>(line0.c_str()));
    SendMessage(progress.get(), WM_DATALOAD_SETTEXT, 1, reinterpret_cast<LPARAM>(""));
    return progress;
}

void CItemStateEditDialog::Mark(int count) {
    // The three objects die in reverse order on return. Because the progress window is closed by
    // hand earlier, the refusal and summary boxes appear while controls are still blocked and the
    // flag is still set.
    CRunningFlag running(m_bRunning);
    CInputBlock block(this);
    std::unique_ptr<CDataLoadDialog> progress = OpenProgress(StrFormat("Marking %d items...", count));

    // Each state one statement over all the items, through the one writer of
    // links, which links only items and states the file holds (ReferringRows.h).
    const std::vector<long> selected = SelectedItems();
    const std::vector<ChosenState> states = ChosenStates();
    CSession session;
    HRESULT hr = session.Open(m_pDatabase->m_dataSource);
    // When the session cannot open, the progress window is closed before the error is shown, and
    // nothing is counted.
    if (FAILED(hr)) {
        progress->DestroyWindow();
        progress.reset();
        DisplayOLEDBErrorRecords(hr);
        return;
    }

    long added = 0;
    long held = 0;
    long errors = 0;
    std::vector<std::string> statesGone;   // states another program deleted since they were shown
    std::vector<long> itemsGone;           // items likewise
    std::size_t next = 0;
    bool stopped = false;
    // The stop request is read after each state, so a run stops between states. `next` counts the
    // states tried: with 5 states and a stop after the second, next is 2 and the summary reports 3
    // not marked.
    while (!stopped && next < states.size()) {
        const ChosenState& state = states[next++];
        const std::string line1 = StrFormat("Char: %s  State: %s", state.attribute.c_str(), state.name.c_str());
        SendMessage(progress.get(), WM_DATALOAD_SETTEXT, 1, reinterpret_cast<LPARAM>(line1.c_str()));
        const StateLinksWritten result = InsertStateLinks(session, selected, state.cid, state.csid,
                                                          {CDBValue(), CDBValue(), CDBValue(), CDBValue::Integer(0)});
        // An error is counted and shown. A state that is gone is noted by name and none of its
        // counts are added. Otherwise the counts are added, and m_bModified is set only when a
        // link was actually inserted.
        if (FAILED(result.hr)) {
            ++errors;
            DisplayOLEDBErrorRecords(result.hr);
        } else if (result.stateGone) {
            statesGone.push_back(state.name);
        } else {
            added += result.inserted;
            held += result.held;
            if (result.inserted > 0)
                m_bModified = true;
            for (long iid : result.gone)
                if (std::find(itemsGone.begin(), itemsGone.end(), iid) == itemsGone.end())
                    itemsGone.push_back(iid);
        }
        // Pumping lets the progress window repaint and take its Stop request; the dialog's own
        // controls stay disabled by the block.
        PumpMessages();
        stopped = progress->m_bStopLoad;
    }
    progress->DestroyWindow();
    progress.reset();

    ShowMarkRefusals(statesGone, itemsGone);
    // For 3 items with 5 links added and 1 already there, this gives "3 items processed." followed
    // by "5 item links added" and "1 link was there already".
    std::string summary = StrFormat("%d items processed.\n\n  %s added\n  %s", count,
                                    Counted(added, "item link", "item links").c_str(),
                                    held == 1 ? "1 link was there already"
                                              : StrFormat("%ld links were there already", held).c_str());
    if (errors > 0)
        summary += "\n  " + Counted(errors, "state", "states") + " not marked for an error of the database";
    if (next < states.size())
        summary += "\n  " + Counted(static_cast<long>(states.size() - next), "state", "states") +
                   " not marked: the run was stopped";
    AfxMessageBox(summary, MB_OK | MB_ICONINFORMATION);
    // What is stored: the tree without the states that are gone, the list without
    // the items that are gone.
    if (!statesGone.empty()) {
        // The tree is rebuilt from the stored states, and the user's check marks go with it.
        m_pDatabase->m_pCharList->ClearAllStates();
        m_tree->PopulateTree(0);
    }
    if (!itemsGone.empty()) {
        // Reloading the list rebuilds every row, so the earlier selection is lost.
        m_pDatabase->ReadAgainIfChanged();
        LoadItemsList();
    }
}

void CItemStateEditDialog::Unmark(int count) {
    // The question names every link that goes, as the file holds them now, and the
    // delete takes exactly those or nothing.
    const std::vector<long> selected = SelectedItems();
    const std::vector<ChosenState> states = ChosenStates();
    std::vector<StateLinks> asked;
    for (const ChosenState& state : states)
        asked.push_back({state.cid, state.csid, {}});
    CSession session;
    HRESULT hr = session.Open(m_pDatabase->m_dataSource);
    if (SUCCEEDED(hr))
        hr = FindStateLinks(session, selected, asked);
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return;
    }
    long links = 0;
    std::vector<long> carrying;
    std::string lines;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        if (asked[i].iids.empty())
            continue;
        // `links` counts every link found; `carrying` collects each state's IIDs, to count the
        // distinct items later.
        links += static_cast<long>(asked[i].iids.size());
        carrying.insert(carrying.end(), asked[i].iids.begin(), asked[i].iids.end());
        long items = 0;   // in key order: a link another tool wrote twice side by side
        for (std::size_t k = 0; k < asked[i].iids.size(); ++k)
            items += k == 0 || asked[i].iids[k] != asked[i].iids[k - 1] ? 1 : 0;
        lines += StrFormat("\n  '%s' of %s: %s", states[i].name.c_str(), states[i].attribute.c_str(),
                           Counted(items, "item", "items").c_str());
    }
    const char* const itemsWord = count == 1 ? "item" : "items";
    // With no links found, nothing is asked or blocked, and m_bRunning is never set.
    if (links == 0) {
        AfxMessageBox(count == 1 ? std::string("The selected item carries none of the checked states, so nothing "
                                               "was removed.")
                                 : StrFormat("The %d selected items carry none of the checked states, so nothing "
                                             "was removed.",
                                             count),
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::sort(carrying.begin(), carrying.end());
    // The distinct items that carry at least one link: state A on {4, 9} and state B on {9} give 3
    // links on 2 items.
    const long items = static_cast<long>(std::unique(carrying.begin(), carrying.end()) - carrying.begin());
    // When every selected item carries a link this reads "all 3 selected items", otherwise for
    // example "2 of the 3 selected items".
    const std::string from = items == count ? (count == 1 ? std::string("the selected item")
                                                          : StrFormat("all %d selected items", count))
                                            : StrFormat("%ld of the %d selected %s", items, count, itemsWord);
    // Any answer but Yes returns with nothing deleted.
    if (AfxMessageBox(StrFormat("Remove %s from %s?\n%s\n\nThe items and the attribute states stay. There is no "
                                "way to undo the removal.",
                                Counted(links, "item link", "item links").c_str(), from.c_str(), lines.c_str()),
                      MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    // The run flag and the block start only after the question, and the delete is a single call
    // with no pumping between.
    CRunningFlag running(m_bRunning);
    CInputBlock block(this);
    std::unique_ptr<CDataLoadDialog> progress = OpenProgress(StrFormat("Unmarking %d items...", count));
    // One transaction for all the states: what the question named goes whole.
    const StateLinksDeleted deleted = DeleteStateLinks(session, selected, asked);
    progress->DestroyWindow();
    progress.reset();
    if (FAILED(deleted.hr)) {
        DisplayOLEDBErrorRecords(deleted.hr);
        return;
    }
    // A change found by the delete leaves the file and m_bModified as they were.
    if (deleted.changed) {
        AfxMessageBox("Another program changed the links of the selected items to the checked states since you were "
                      "asked, so nothing was removed.",
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_bModified = true;
    // The removed count comes from the delete, and the item count from the question.
    AfxMessageBox(StrFormat("%d items processed.\n\n  %s removed from %s", count,
                            Counted(deleted.deleted, "item link", "item links").c_str(),
                            Counted(items, "item", "items").c_str()),
                  MB_OK | MB_ICONINFORMATION);
}

void CItemStateEditDialog::ShowMarkRefusals(const std::vector<std::string>& statesGone,
                                            const std::vector<long>& itemsGone) {
    std::string text;
    // Each state that is gone gets its own paragraph, separated by a blank line.
    for (const std::string& state : statesGone)
        text += (text.empty() ? "" : "\n\n") +
                DeletedMeanwhileText("the attribute state '" + state + "'",
                                     "it was not added to the selected items");
    if (!itemsGone.empty()) {
        std::string names;
        for (long iid : itemsGone) {
            const CItem* item = m_pDatabase->FindItem(iid);
            // An item no longer in memory is named by its IID, as in "'Bolt', '#17'".
            names += (names.empty() ? "'" : ", '") + (item != nullptr ? item->m_ItemName : StrFormat("#%ld", iid)) + "'";
        }
        text += (text.empty() ? "" : "\n\n") +
                DeletedMeanwhileText((itemsGone.size() == 1 ? "the item " : "the items ") + names,
                                     itemsGone.size() == 1 ? "it was not marked" : "they were not marked",
                                     itemsGone.size() == 1 ? "it was shown here" : "they were shown here");
    }
    if (!text.empty())
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// --- the item data sheet -----------------------------------------------------------

int CItemStateEditDialog::LabelHit(const NMITEMACTIVATE* info) {
    LVHITTESTINFO hit;
    hit.pt = info->ptAction;
    const int row = m_items->HitTest(&hit);
    m_nClickedItem = row;
    // m_nClickedItem is set even when the click misses a name; the result is a row only for a hit
    // on the row's label.
    return row >= 0 && row < m_items->GetItemCount() && hit.flags == LVHT_ONITEMLABEL ? row : -1;
}

void CItemStateEditDialog::OnRclickListItems(NMITEMACTIVATE* info) {
    // The menu's Properties action reads the row that LabelHit stored.
    if (LabelHit(info) >= 0)
        m_itemMenu->popup(QCursor::pos());
}

void CItemStateEditDialog::OnDblclkListItems(NMITEMACTIVATE* info) {
    if (LabelHit(info) >= 0)
        OnItemProperties();
}

void CItemStateEditDialog::OnItemProperties() {
    const CItem* item = m_items->ItemAt(m_nClickedItem);
    m_nClickedItem = 0;
    if (item == nullptr)
        return;
    // The sheet runs modally on the item's IID; the item pointer is not used after this.
    CRemedyViewDlg sheet(m_pDatabase, item->m_IID, this);
    sheet.DoModal();
}
