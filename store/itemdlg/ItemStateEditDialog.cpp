#include "store/itemdlg/ItemStateEditDialog.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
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

QPushButton* Button(QWidget* parent, const char* text, int id) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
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
    connect(close, &QPushButton::clicked, this, [this] { OnOK(); });

    connect(m_items, &CItemSelectListCtrl::CountsChanged, this, [this] { UpdateStatus(); });
    connect(m_items, &CListCtrl::RClick, this, [this](NMITEMACTIVATE* hit, LRESULT*) { OnRclickListItems(hit); });
    connect(m_items, &CListCtrl::DblClk, this, [this](NMITEMACTIVATE* hit, LRESULT*) { OnDblclkListItems(hit); });

    // Menu 453: the popup "Item" with "Properties".
    m_itemMenu = m_menu->addMenu(tr("Item"));
    QAction* properties = m_itemMenu->addAction(tr("Properties"));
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
    if (m_pDatabase != nullptr)
        m_pDatabase->m_pCharList->ClearAllStates();
    m_tree->Initialize(m_pDatabase, this, 1);
    LoadItemsList();
    SelectAllItems();
    return true;
}

// Nothing ends the dialog while a run is under way: its loop still works on it.
void CItemStateEditDialog::OnOK() {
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
    m_tree->UncheckAll();
    if (m_pDatabase != nullptr)
        m_pDatabase->m_pCharList->ClearAllStates();
}

// --- the list ----------------------------------------------------------------------

void CItemStateEditDialog::UpdateStatus() {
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
    SelectItemsUsingAttributeTree();
    SelectUsedItems();
}

void CItemStateEditDialog::OnBtnSelectunused() {
    SelectItemsUsingAttributeTree();
    SelectUnusedItems();
}

void CItemStateEditDialog::SelectItemsUsingAttributeTree() {
    CWaitCursor wait;
    SelectNoItems();
    if (m_pDatabase == nullptr)
        return;
    MarkItemsWithChosenStates(m_pDatabase);
}

int CItemStateEditDialog::BuildIIDString(std::string& list) {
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

void CItemStateEditDialog::RunBulk(Bulk bulk) {
    const bool marking = bulk == Bulk::Mark;
    if (m_pDatabase == nullptr || m_bRunning)
        return;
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
    if (count > kMaxMarkItems) {
        AfxMessageBox(marking ? "Marking is limited to 10,000 items at a time. Please select fewer items."
                              : "Unmarking is limited to 10,000 items at a time. Please select fewer items.",
                      MB_OK);
        return;
    }

    CRunningFlag running(m_bRunning);
    CInputBlock block(this);
    auto progress = std::make_unique<CDataLoadDialog>(1, this);
    const std::string line0 = StrFormat(marking ? "Marking %d items..." : "Unmarking %d items...", count);
    SendMessage(progress.get(), WM_DATALOAD_SETTEXT, 0, reinterpret_cast<LPARAM>(line0.c_str()));
    SendMessage(progress.get(), WM_DATALOAD_SETTEXT, 1, reinterpret_cast<LPARAM>(""));

    // Unmark: one statement per state (the IIDs are the program's own numbers,
    // the states travel as parameters). Mark: through the one writer of links,
    // which links only items and states the file holds (ReferringRows.h).
    const std::string unmarkSql = "DELETE FROM tblDESCR WHERE((CID=?)AND(CSID=?)AND(IID IN(" + iids + ")));";
    std::vector<long> selected;
    for (int row : m_items->GetSelectedRows())
        if (const long iid = static_cast<long>(m_items->GetItemData(row)); iid != 0)
            selected.push_back(iid);
    // Written in the file's order of the items (the list's is by name): each
    // item's links then go next to the last one's, on the pages it just wrote.
    std::sort(selected.begin(), selected.end());
    CSession session;
    HRESULT hr = session.Open(m_pDatabase->m_dataSource);
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);

    int done = 0;
    int duplicates = 0;
    int errors = 0;
    std::vector<std::string> statesGone;   // states another program deleted since they were shown
    std::vector<long> itemsGone;           // items likewise
    bool stopped = false;
    for (POSITION pos = m_pDatabase->m_pCharList->GetHeadPosition(); SUCCEEDED(hr) && pos != nullptr && !stopped;) {
        const CChar* attribute = m_pDatabase->m_pCharList->GetNext(pos);
        const std::vector<long> chosen = attribute->m_ChosenStates;
        for (long csid : chosen) {
            if (csid == 0)
                continue;   // the root node: no state to write
            const std::string name = attribute->GetCharStateName(csid);
            const std::string line1 = StrFormat("Char: %s  State: %s", attribute->m_CharName.c_str(), name.c_str());
            SendMessage(progress.get(), WM_DATALOAD_SETTEXT, 1, reinterpret_cast<LPARAM>(line1.c_str()));
            if (marking) {
                const LinksWritten written = InsertItemLinks(session, selected, attribute->m_CID, csid,
                                                             {CDBValue(), CDBValue(), CDBValue(), CDBValue::Integer(0)});
                if (FAILED(written.hr)) {
                    ++errors;
                    DisplayOLEDBErrorRecords(written.hr);
                } else if (written.stateGone) {
                    statesGone.push_back(name);
                } else {
                    ++done;
                    if (!written.inserted.empty())
                        m_bModified = true;
                    duplicates += static_cast<int>(written.held.size());
                    for (long iid : written.gone)
                        if (std::find(itemsGone.begin(), itemsGone.end(), iid) == itemsGone.end())
                            itemsGone.push_back(iid);
                }
            } else {
                CCommand command;
                if (SUCCEEDED(command.Execute(session, unmarkSql,
                                              {CDBValue::Integer(attribute->m_CID), CDBValue::Integer(csid)}))) {
                    ++done;
                    m_bModified = true;
                } else {
                    ++errors;
                }
            }
            PumpMessages();
            if (progress->m_bStopLoad) {
                stopped = true;
                break;
            }
        }
    }
    progress->DestroyWindow();
    progress.reset();

    ShowMarkRefusals(statesGone, itemsGone);
    if (marking)
        AfxMessageBox(StrFormat("%d items processed.\n\n  %d state(s) added successfully\n  %d possible duplicates "
                                "ignored\n  %d other insertion errors",
                                count, done, duplicates, errors),
                      MB_OK | MB_ICONINFORMATION);
    else
        AfxMessageBox(StrFormat("%d items processed.\n\n  %d state(s) deleted successfully\n  %d state deletion errors",
                                count, done, errors),
                      MB_OK | MB_ICONINFORMATION);
    // What is stored: the tree without the states that are gone, the list without
    // the items that are gone.
    if (!statesGone.empty()) {
        m_pDatabase->m_pCharList->ClearAllStates();
        m_tree->PopulateTree(0);
    }
    if (!itemsGone.empty()) {
        m_pDatabase->ReadAgainIfChanged();
        LoadItemsList();
    }
    SelectUsedItems();
}

void CItemStateEditDialog::ShowMarkRefusals(const std::vector<std::string>& statesGone,
                                            const std::vector<long>& itemsGone) {
    std::string text;
    for (const std::string& state : statesGone)
        text += (text.empty() ? "" : "\n\n") +
                DeletedMeanwhileText("the attribute state '" + state + "'",
                                     "it was not added to the selected items");
    if (!itemsGone.empty()) {
        std::string names;
        for (long iid : itemsGone) {
            const CItem* item = m_pDatabase->FindItem(iid);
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
    return row >= 0 && row < m_items->GetItemCount() && hit.flags == LVHT_ONITEMLABEL ? row : -1;
}

void CItemStateEditDialog::OnRclickListItems(NMITEMACTIVATE* info) {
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
    CRemedyViewDlg sheet(m_pDatabase, item->m_IID, this);
    sheet.DoModal();
}
