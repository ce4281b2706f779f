#include "app/items/Favorites.h"

#include "anatomy/TestKeys.h"
#include "app/items/AttributeTreeItems.h"
#include "app/items/HoldTrayCommands.h"
#include "app/items/HoldTraySession.h"
#include "app/items/ItemDisplayModel.h"
#include "platform/base/AppFolder.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Command.h"
#include "platform/data/DBTypes.h"
#include "platform/data/ErrorInfo.h"
#include "platform/data/Session.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "store/core/NewNameDlg.h"
#include "store/core/OleDbErrors.h"
#include "store/core/References.h"
#include "store/core/TextWidths.h"
#include "store/item/AttributeDelete.h"
#include "store/item/AttributeTreeNode.h"
#include "store/item/ReferringRows.h"
#include "store/itemdlg/ItemDialogPictures.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "widgets/ListCtrlEx.h"
#include "widgets/TextLimit.h"
#include "widgets/TreeCtrl.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

// Pictures of the item dialogs' tree strip.
constexpr int kAttributeImage = 3;
constexpr int kItemImage = 2;
constexpr int kFolderImage = 5;

constexpr int kCidRole = Qt::UserRole;
constexpr int kCsidRole = Qt::UserRole + 1;

constexpr const char* kNoFavoritesAttribute = "This item database has no favourites attribute (30).";

constexpr const char* kFolderItemsSql =
    "SELECT DISTINCT tblDESCR.IID, tblITEM.ItemName FROM tblDESCR INNER JOIN tblITEM ON tblDESCR.IID = tblITEM.IID "
    "WHERE tblDESCR.CID = ? AND tblDESCR.CSID = ? ORDER BY tblITEM.ItemName COLLATE NOCASEU;";
constexpr const char* kDeleteLinkSql = "DELETE FROM tblDESCR WHERE IID = ? AND CID = ? AND CSID = ?;";

std::vector<CDBValue> Link(long iid, long cid, long csid) {
    return {CDBValue::Integer(iid), CDBValue::Integer(cid), CDBValue::Integer(csid)};
}

// The favourites attribute of the database; null when it has none.
CChar* FavoritesAttribute(const CItemModel& model) {
    return model.m_pCharList ? model.m_pCharList->GetCharFromId(kFavoritesCID) : nullptr;
}

// Asks for a folder name ("Enter new folder name:"); the trimmed name, empty on
// Cancel or for a blank one.
std::string AskFolderName(QWidget* parent) {
    CTestKeysOff keysOff;
    CNewNameDlg dialog(parent);
    dialog.LimitName(widths::tblCS::CharStateName, "A folder name");
    dialog.m_strPrompt = "Enter new folder name:";
    if (dialog.DoModal() != IDOK)
        return {};
    return Trim(dialog.m_strName);
}

// A new folder, or null after telling why there is none.
CCharState* CreateFolder(CItemDisplayModel& items, MvcDefObserver* sender, QWidget* parent) {
    if (FavoritesAttribute(items) == nullptr) {
        CTestKeysOff keysOff;
        AfxMessageBox(kNoFavoritesAttribute, MB_OK | MB_ICONINFORMATION);
        return nullptr;
    }
    const std::string name = AskFolderName(parent);
    if (name.empty())
        return nullptr;
    CCharState* folder = items.AddAttributeState(sender, kFavoritesCID, name);
    if (folder != nullptr)
        return folder;
    // A state goes in only under its attribute (ReferringRows.h): say so when
    // another program deleted the favourites attribute meanwhile.
    CSession session;
    HRESULT hr = session.Open(items.m_dataSource);
    if (SUCCEEDED(hr) && MissingParentOfState(session, kFavoritesCID, 0, hr) != MissingParent::None) {
        CTestKeysOff keysOff;
        AfxMessageBox(DeletedMeanwhileText("the favourites attribute (30)", "the folder '" + name + "' was not stored",
                                           "the folders were shown here"),
                      MB_OK | MB_ICONEXCLAMATION);
    }
    return nullptr;
}

// Runs the add dialog with the test keys off; the chosen folder's CSID, 0 for none.
// `ok` tells whether the dialog ended with OK.
long AskFolder(CItemDisplayModel& items, QWidget* parent, bool* ok = nullptr, long* cid = nullptr) {
    CTestKeysOff keysOff;
    CFavoriteAddDialog dialog(items, parent);
    const bool accepted = dialog.DoModal() == IDOK;
    if (ok != nullptr)
        *ok = accepted;
    if (cid != nullptr)
        *cid = accepted ? dialog.m_nCID : 0;
    return accepted && dialog.m_nCID != 0 ? dialog.m_nCSID : 0;
}

}  // namespace

// --- the item display model's favourites ----------------------------------------------------

bool CItemDisplayModel::AddSelectedItemsToFavorites(QWidget* parent) {
    // The items selected when the command was given: while the folder dialog is
    // open measuring goes on, and the probe button steps the selection.
    std::vector<long> itemIds = DisplayedItemIds(*this, true);
    bool ok = false;
    long cid = 0;
    const long csid = AskFolder(*this, parent, &ok, &cid);
    if (!ok)
        return true;
    if (cid == 0 || csid == 0)
        return false;
    if (m_pHoldTraySession != nullptr)
        m_pHoldTraySession->LogAndExecuteCommand(std::make_unique<CAddItemsToFavoritesCmd>(
            *this, *m_pHoldTraySession, cid, csid, true, std::move(itemIds)));
    return true;
}

bool CItemDisplayModel::AddItemToFavorites(long iid, QWidget* parent) {
    long cid = 0;
    const long csid = iid != 0 ? AskFolder(*this, parent, nullptr, &cid) : 0;
    if (csid == 0)
        return false;
    // A link that could not be stored says so: another program holding the file, or
    // one that deleted the folder meanwhile.
    return AddFavoriteLinks(*this, cid, csid, {iid}).has_value();
}

void CItemDisplayModel::EditFavorites(QWidget* parent) {
    CTestKeysOff keysOff;
    CFavoritesEditorDialog editor(*this, parent);
    editor.DoModal();
}

bool CItemDisplayModel::ClearSessionForMerge() { return !m_links.clearSession || m_links.clearSession(); }

bool CItemDisplayModel::RefuseDuringProbeContact() {
    return m_links.refuseDuringContact && m_links.refuseDuringContact();
}

int CItemDisplayModel::MergeItems(CItemModel* source, CItemModel* target, CItemList* items, bool isExport,
                                  bool mergeAttributes) {
    if (!ClearSessionForMerge())
        return 0;
    return MergeItemsIntoCleared(source, target, items, isExport, mergeAttributes);
}

int CItemDisplayModel::MergeItemsIntoCleared(CItemModel* source, CItemModel* target, CItemList* items,
                                             bool isExport, bool mergeAttributes) {
    if (isExport)
        return MergeDatabase(source, target, items, true, mergeAttributes, true, false) ? 1 : 0;
    // A colleague's favourites bring the items the user lacks, the folders and who
    // is in them; the items the user has stay as the user keeps them.
    const bool merged = MergeDatabase(source, target, items, false, mergeAttributes, true, true, true);
    if (target != nullptr) {
        // Read again from its own file, so that memory holds exactly what the file
        // does. Opening the file anew replaces the open one only once it is read.
        const std::string path = target->m_strPath;
        target->InitModel(path);
    }
    if (target == this)
        AnnounceNewDatabase();
    return merged ? 1 : 0;
}

// --- the add dialog ---------------------------------------------------------------------------

CFavoriteAddDialog::CFavoriteAddDialog(CItemDisplayModel& items, QWidget* parent)
    : CDialog(IDD, parent), m_items(items), m_pTree(new CTreeWidget(this)) {
    setWindowTitle(tr("Add to Favorites"));
    auto* prompt = new QLabel(tr("Add currently selected items to the folder checked below:"), this);
    auto* newFolder = new QPushButton(tr("New Folder..."), this);
    SetControlId(prompt, IDC_PROMPT);
    SetControlId(m_pTree, IDC_TREE);
    SetControlId(newFolder, IDC_NEW_FOLDER);
    m_pTree->setHeaderHidden(true);
    m_pTree->setIndentation(12);
    m_pTree->setDragDropMode(QAbstractItemView::NoDragDrop);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setWeight(QFont::ExtraBold);
    m_pTree->setFont(font);
    m_images.Create(LoadItemBitmap(IDB_ITEM_TREE), 16, 0, kItemTreeMask);

    connect(newFolder, &QPushButton::clicked, this, [this] { OnNewFolder(); });
    // A folder below a folder may lead to an attribute shown elsewhere in the tree:
    // its states are built and shown when it is opened.
    m_makeItem = [this](QTreeWidgetItem* below, CAttributeTreeNode* node) { return NewItem(below, node); };
    connect(m_pTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        const bool filling = std::exchange(m_bFilling, true);
        FillOpenedItem(m_items, item, m_makeItem);
        m_bFilling = filling;
    });
    // A click on an item, or its check box, leaves no other item checked.
    connect(m_pTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { UncheckAllBut(item); });
    connect(m_pTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_bFilling && item->checkState(0) == Qt::Checked)
            UncheckAllBut(item);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_pTree, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(newFolder);
    buttons->addStretch(1);
    buttons->addWidget(CreateOkCancelButtons());
    layout->addLayout(buttons);
    resize(320, 360);
}

bool CFavoriteAddDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    FillTree();
    return true;
}

QTreeWidgetItem* CFavoriteAddDialog::NewItem(QTreeWidgetItem* parent, const CAttributeTreeNode* node) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_pTree);
    item->setText(0, QString::fromStdString(node->m_strText));
    item->setData(0, kCidRole, static_cast<qlonglong>(node->m_CID));
    item->setData(0, kCsidRole, static_cast<qlonglong>(node->m_CSID));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setIcon(0, m_images.GetIcon(node->m_LinkChar != 0 ? kAttributeImage : kFolderImage));
    return item;
}

void CFavoriteAddDialog::FillTree() {
    m_bFilling = true;
    ClearTreeWidget(m_pTree);
    CAttributeTreeNode* root = m_items.GetAttributeTree();
    CAttributeTreeNode* favourites = nullptr;
    for (CAttributeTreeNode* node = root ? root->GetFirstChildNode() : nullptr; node && !favourites;
         node = node->GetNextSiblingNode())
        if (node->m_LinkChar == kFavoritesCID)
            favourites = node;
    if (favourites) {
        m_items.ExpandAttributeNode(favourites);
        AddNodeItems(nullptr, favourites, m_makeItem);
    }
    for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
        m_pTree->topLevelItem(i)->setExpanded(true);
    m_bFilling = false;
}

void CFavoriteAddDialog::UncheckAllBut(const QTreeWidgetItem* keep) {
    m_bFilling = true;
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it)
        if (*it != keep)
            (*it)->setCheckState(0, Qt::Unchecked);
    m_bFilling = false;
}

void CFavoriteAddDialog::OnNewFolder() {
    const CCharState* state = CreateFolder(m_items, nullptr, this);
    if (state == nullptr)
        return;
    const long cid = state->m_CID;
    const long csid = state->m_CSID;
    FillTree();
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it) {
        if ((*it)->data(0, kCidRole).toLongLong() == cid && (*it)->data(0, kCsidRole).toLongLong() == csid) {
            (*it)->setCheckState(0, Qt::Checked);
            m_pTree->scrollToItem(*it);
            break;
        }
    }
}

void CFavoriteAddDialog::OnOK() {
    m_nCID = m_nCSID = 0;
    for (QTreeWidgetItemIterator it(m_pTree); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked) {
            m_nCID = static_cast<long>((*it)->data(0, kCidRole).toLongLong());
            m_nCSID = static_cast<long>((*it)->data(0, kCsidRole).toLongLong());
            break;
        }
    }
    CDialog::OnOK();
}

// --- the editor -------------------------------------------------------------------------------

CFavoritesEditorDialog::CFavoritesEditorDialog(CItemDisplayModel& items, QWidget* parent)
    : CDialog(IDD, parent), m_pModel(&items), m_pFolders(new CListCtrlEx(this)), m_pItems(new CListCtrlEx(this)),
      m_pDelete(new QPushButton(tr("&Delete Folder"), this)),
      m_pRename(new QPushButton(tr("&Rename Folder..."), this)), m_pAdd(new QPushButton(tr("Add Folder..."), this)),
      m_pRemove(new QPushButton(tr("&Remove Selected Items"), this)),
      m_pMove(new QPushButton(tr("&Move Selected Items..."), this)),
      m_pImport(new QPushButton(tr("&Import Favorites..."), this)),
      m_pExport(new QPushButton(tr("&Export Folder..."), this)) {
    setWindowTitle(tr("Favorites Editor"));
    setSizeGripEnabled(true);
    auto* foldersLabel = new QLabel(tr("Select current folder:"), this);
    auto* itemsLabel = new QLabel(tr("Items in folder:"), this);
    auto* icon = new QLabel(this);
    icon->setPixmap(LoadItemIcon(IDI_ITEM_VIEW).pixmap(32, 32));
    auto* close = new QPushButton(tr("Close"), this);
    m_pAdd->setToolTip(tr("Click to add folder"));

    SetControlId(m_pFolders, IDC_FOLDERS);
    SetControlId(m_pItems, IDC_ITEMS);
    SetControlId(icon, IDC_ICON);
    SetControlId(itemsLabel, IDC_ITEMS_LABEL);
    SetControlId(foldersLabel, IDC_FOLDERS_LABEL);
    SetControlId(m_pDelete, IDC_DELETE_FOLDER);
    SetControlId(m_pRename, IDC_RENAME_FOLDER);
    SetControlId(m_pMove, IDC_MOVE_ITEMS);
    SetControlId(m_pRemove, IDC_REMOVE_ITEMS);
    SetControlId(m_pImport, IDC_IMPORT);
    SetControlId(m_pExport, IDC_EXPORT);
    SetControlId(m_pAdd, IDC_ADD_FOLDER);
    SetControlId(close, IDOK);
    // Enter closes the editor, whichever button had the focus last.
    for (QPushButton* button : {m_pDelete, m_pRename, m_pAdd, m_pRemove, m_pMove, m_pImport, m_pExport})
        button->setAutoDefault(false);
    close->setDefault(true);

    m_images.Create(LoadItemBitmap(IDB_ITEM_TREE), 16, 0, kItemTreeMask);
    m_pFolders->ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    m_pFolders->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_pFolders->SetImageList(&m_images, LVSIL_SMALL);
    m_pFolders->InsertColumn(0, "Folder Name", LVCFMT_LEFT, 200);
    m_pItems->ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER);
    m_pItems->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_pItems->SetImageList(&m_images, LVSIL_SMALL);
    m_pItems->InsertColumn(0, "Item Name", LVCFMT_LEFT, LVSCW_AUTOSIZE_USEHEADER);

    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDeleteFolder(); });
    connect(m_pRename, &QPushButton::clicked, this, [this] { OnRenameFolder(); });
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAddFolder(); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] { OnRemoveItems(); });
    connect(m_pMove, &QPushButton::clicked, this, [this] { OnMoveItems(); });
    connect(m_pImport, &QPushButton::clicked, this, [this] { OnImportFavorites(); });
    connect(m_pExport, &QPushButton::clicked, this, [this] { OnExportFolder(); });
    connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pFolders, &CListCtrl::ItemChanged, this, [this](NMLISTVIEW* info, LRESULT*) {
        if ((info->uChanged & LVIF_STATE) && (info->uNewState & LVIS_SELECTED) && !(info->uOldState & LVIS_SELECTED))
            OnFolderSelected();
    });
    connect(m_pItems, &CListCtrl::ItemChanged, this, [this](NMLISTVIEW*, LRESULT*) { UpdateItemButtons(); });
    connect(m_pItems, &CListCtrl::DblClk, this, [this](NMITEMACTIVATE* info, LRESULT*) {
        const long iid = info->iItem >= 0 ? static_cast<long>(m_pItems->GetItemData(info->iItem)) : 0;
        if (iid == 0 || m_pModel == nullptr)
            return;
        CTestKeysOff keysOff;
        CRemedyViewDlg sheet(m_pModel, iid, this);
        sheet.DoModal();
    });
    connect(m_pFolders, &CListCtrl::KeyDown, this, [this](NMLVKEYDOWN* info, LRESULT*) {
        if (info->wVKey == VK_DELETE)
            OnDeleteFolder();
    });
    connect(m_pItems, &CListCtrl::KeyDown, this, [this](NMLVKEYDOWN* info, LRESULT*) {
        if (info->wVKey == VK_DELETE)
            OnRemoveItems();
    });

    // Folders on the left, the current folder's items on the right; both lists grow
    // with the dialog.
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(foldersLabel);
    left->addWidget(m_pFolders, 1);
    left->addWidget(m_pDelete);
    left->addWidget(m_pRename);
    left->addWidget(m_pAdd);
    auto* right = new QVBoxLayout;
    right->addWidget(itemsLabel);
    right->addWidget(m_pItems, 1);
    right->addWidget(m_pRemove);
    right->addWidget(m_pMove);
    columns->addLayout(left, 1);
    columns->addLayout(right, 2);
    layout->addLayout(columns, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(icon);
    bottom->addWidget(m_pImport);
    bottom->addWidget(m_pExport);
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(560, 420);
    SetWindowHelpTopic(this, kHelpTopic);
}

CFavoritesEditorDialog::~CFavoritesEditorDialog() {
    Detach();
    // An export that never ran leaves no work file behind.
    for (CItemModel* model : {m_pImportModel.get(), m_pExportModel.get()})
        if (model && model->IsOpen())
            model->CloseDatabase(false);
}

void CFavoritesEditorDialog::Detach() {
    if (m_pModel)
        m_pModel->DetachObserver(this);
}

void CFavoritesEditorDialog::OnModelDestroyed(MvcModel* model) {
    if (model == static_cast<MvcModel*>(m_pModel))
        m_pModel = nullptr;
}

bool CFavoritesEditorDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pImportModel = std::make_unique<CItemModel>();
    m_pExportModel = std::make_unique<CItemModel>();
    if (m_pModel == nullptr)
        return true;
    if (m_pModel->m_pCharList)
        m_pModel->m_pCharList->ClearAllStates();
    if (!RefreshFolders())
        FillFolders();
    m_pMove->setEnabled(false);
    m_pRemove->setEnabled(false);
    m_pExport->setEnabled(m_nItems > 0);
    m_pModel->AttachObserver(this);
    return true;
}

void CFavoritesEditorDialog::AppendFolder(const CCharState& state) {
    const int row = m_pFolders->AddItem(m_pFolders->GetItemCount(), 0, state.m_CharStateName.c_str(), kFolderImage);
    m_pFolders->SetItemData(row, static_cast<DWORD_PTR>(state.m_CSID));
    ++m_nFolders;
}

void CFavoritesEditorDialog::FillFolders(bool chooseFirst) {
    m_pFolders->DeleteAllItems();
    m_pItems->DeleteAllItems();
    m_nFolders = m_nItems = 0;
    m_nCurrentCSID = 0;
    m_strCurrentFolder.clear();
    m_pExport->setEnabled(false);
    const CChar* favourites = m_pModel ? FavoritesAttribute(*m_pModel) : nullptr;
    if (favourites == nullptr)
        return;
    for (const CCharState* state : favourites->m_States)
        AppendFolder(*state);
    if (chooseFirst && m_nFolders > 0)
        m_pFolders->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

bool CFavoritesEditorDialog::RefreshFolders() {
    if (m_pModel == nullptr || !m_folderWatch.Changed(m_pModel->m_dataSource) ||
        !m_pModel->ReadAttributeStatesAgain(this, kFavoritesCID))
        return false;
    // The folder chosen stays chosen while it is stored; none takes the place of one
    // that went (a selection follows its row, not its place).
    const long selected = SelectedFolder();
    FillFolders(selected == 0);
    for (int row = 0; selected != 0 && row < m_pFolders->GetItemCount(); ++row)
        if (static_cast<long>(m_pFolders->GetItemData(row)) == selected)
            m_pFolders->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    return true;
}

bool CFavoritesEditorDialog::FolderStillStored(long csid, const std::string& shown, const std::string& notDone) {
    std::vector<long> chosen;
    for (int row : m_pItems->GetSelectedRows())
        chosen.push_back(static_cast<long>(m_pItems->GetItemData(row)));
    if (RefreshFolders())
        for (int row = 0; row < m_pItems->GetItemCount(); ++row)
            if (std::find(chosen.begin(), chosen.end(), static_cast<long>(m_pItems->GetItemData(row))) != chosen.end())
                m_pItems->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    const CChar* favourites = m_pModel ? FavoritesAttribute(*m_pModel) : nullptr;
    if (csid != 0 && favourites && favourites->m_States.GetCharStateFromId(csid))
        return true;
    CTestKeysOff keysOff;
    AfxMessageBox("Another program deleted the favourites folder '" + shown + "' since it was shown here, so " +
                      notDone + ".",
                  MB_OK | MB_ICONINFORMATION);
    return false;
}

long CFavoritesEditorDialog::SelectedFolder() const {
    const int row = m_pFolders->GetNextItem(-1, LVNI_SELECTED);
    return row >= 0 ? static_cast<long>(m_pFolders->GetItemData(row)) : 0;
}

long CFavoritesEditorDialog::WorkingFolder() const { return m_nCurrentCSID != 0 ? m_nCurrentCSID : SelectedFolder(); }

void CFavoritesEditorDialog::OnFolderSelected() {
    // Another program may have deleted the folder, or added others, since the list
    // was filled: the refill selects again and so shows the folder's items.
    if (RefreshFolders())
        return;
    const long csid = SelectedFolder();
    const CChar* favourites = m_pModel ? FavoritesAttribute(*m_pModel) : nullptr;
    const CCharState* state = favourites ? favourites->m_States.GetCharStateFromId(csid) : nullptr;
    m_nCurrentCSID = 0;
    if (state == nullptr)
        return;
    FillItems(state->m_CID, state->m_CSID);
    m_strCurrentFolder = state->m_CharStateName;
    m_nCurrentCSID = state->m_CSID;
}

void CFavoritesEditorDialog::FillItems(long cid, long csid) {
    m_pItems->DeleteAllItems();
    m_nItems = 0;
    m_pExport->setEnabled(false);
    if (m_pModel == nullptr)
        return;
    CSession session;
    CCommand command;
    HRESULT hr = session.Open(m_pModel->m_dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, kFolderItemsSql, {CDBValue::Integer(cid), CDBValue::Integer(csid)});
    if (SUCCEEDED(hr))
        hr = command.MoveFirst();
    for (; hr == S_OK; hr = command.MoveNext()) {
        std::int32_t iid = 0;
        std::string name;
        command.GetInt32(1, iid);
        command.GetString(2, name);
        const int row = m_pItems->AddItem(m_nItems, 0, name.c_str(), kItemImage);
        m_pItems->SetItemData(row, static_cast<DWORD_PTR>(iid));
        ++m_nItems;
    }
    if (FAILED(hr))
        DisplayOLEDBErrorRecords(hr);
    if (m_nItems > 0) {
        m_pExport->setEnabled(true);
    } else {
        const int row = m_pItems->AddItem(0, 0, kNoItemsText);
        m_pItems->SetItemData(row, 0);
    }
    m_pItems->SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
    UpdateItemButtons();
}

void CFavoritesEditorDialog::UpdateItemButtons() {
    const bool any = m_nItems > 0 && m_pItems->GetSelectedCount() > 0;
    m_pMove->setEnabled(any);
    m_pRemove->setEnabled(any);
}

void CFavoritesEditorDialog::OnAddFolder() {
    if (m_pModel == nullptr)
        return;
    const CCharState* state = CreateFolder(*m_pModel, this, this);
    if (state == nullptr)
        return;
    AppendFolder(*state);
    m_pFolders->SetItemState(m_nFolders - 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CFavoritesEditorDialog::OnDeleteFolder() {
    int row = m_pFolders->GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || m_pModel == nullptr)
        return;
    const long csid = static_cast<long>(m_pFolders->GetItemData(row));
    if (!FolderStillStored(csid, m_pFolders->GetItemText(row, 0), "there is nothing to remove"))
        return;
    row = m_pFolders->GetNextItem(-1, LVNI_SELECTED);   // the list may have been filled again
    const std::string name = m_pFolders->GetItemText(row, 0);
    // The folder goes with its items' places in it and, where it leads to an
    // attribute that no other state leads to, with that attribute and all that
    // hangs on it: the rule of every state's delete (AttributeDelete.h). The
    // question names all of it, the items stay.
    StateDeletion asked;
    StateDeletionWords words;
    {
        CSession session;
        HRESULT hr = session.Open(m_pModel->m_dataSource);
        if (SUCCEEDED(hr))
            hr = FindStateDeletion(session, kFavoritesCID, csid, name, asked);
        if (SUCCEEDED(hr) && asked.refusal.empty())
            hr = DescribeStateDeletion(session, asked, words);
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            return;
        }
    }
    if (!asked.refusal.empty()) {
        CTestKeysOff keysOff;
        AfxMessageBox(asked.refusal, MB_OK | MB_ICONERROR);
        return;
    }
    const std::int64_t held = asked.state.Count("tblDESCR");
    {
        CTestKeysOff keysOff;
        std::string question = StrFormat("Are you sure you want to remove the folder '%s'", name.c_str());
        if (held > 0)
            question += StrFormat(" with the %lld %s in it", static_cast<long long>(held), held == 1 ? "item" : "items");
        question += words.leads + "?" + words.after;
        if (held > 0)
            question += " The items themselves stay.";
        if (AfxMessageBox(question, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
            return;
    }
    // The list changes once the file took the delete of what the question named.
    const StateDeleted deleted = m_pModel->DeleteStateAsAsked(this, kFavoritesCID, csid, name, asked);
    if (!deleted.Deleted()) {
        if (!deleted.refusal.empty()) {
            CTestKeysOff keysOff;
            AfxMessageBox(deleted.refusal, MB_OK | MB_ICONERROR);
            return;
        }
        // A folder another program deleted meanwhile is said to be gone, and the
        // list shows what is stored.
        if (deleted.changed && !FolderStillStored(csid, name, "nothing was deleted"))
            return;
        if (deleted.changed) {
            CTestKeysOff keysOff;
            AfxMessageBox("Another program changed what goes with the folder '" + name +
                              "' since you were asked, so nothing was deleted.",
                          MB_OK | MB_ICONINFORMATION);
            if (m_nCurrentCSID == csid)
                FillItems(kFavoritesCID, csid);   // the items it holds now
            return;
        }
        std::vector<ErrorRecord> records;
        GetErrorInfo(records);   // the reason, kept past the look
        const bool stored = StateStored(csid);
        SetErrorRecords(std::move(records));
        if (stored) {
            DisplayOLEDBErrorRecords(E_FAIL);
            return;
        }
        m_pModel->DeleteAttributeState(this, kFavoritesCID, csid);   // gone here too
    }
    m_pFolders->DeleteItem(row);
    --m_nFolders;
    m_pItems->DeleteAllItems();
    m_nItems = 0;
    m_nCurrentCSID = 0;
    m_strCurrentFolder.clear();
    UpdateItemButtons();
    m_pExport->setEnabled(false);
}

bool CFavoritesEditorDialog::StateStored(long csid) const {
    CSession session;
    CCommand query;
    HRESULT hr = session.Open(m_pModel->m_dataSource);
    if (SUCCEEDED(hr))
        hr = query.Open(session, "SELECT 1 FROM tblCS WHERE CID = ? AND CSID = ?;",
                        {CDBValue::Integer(kFavoritesCID), CDBValue::Integer(csid)});
    if (SUCCEEDED(hr))
        hr = query.MoveFirst();
    return hr != DB_S_ENDOFROWSET;   // a failure to look counts as stored
}

void CFavoritesEditorDialog::OnRenameFolder() {
    int row = m_pFolders->GetNextItem(-1, LVNI_SELECTED);
    if (row < 0 || m_pLabelEdit != nullptr)
        return;
    // The edit starts from the name the folder has now.
    if (!FolderStillStored(static_cast<long>(m_pFolders->GetItemData(row)), m_pFolders->GetItemText(row, 0),
                           "it cannot be renamed"))
        return;
    row = m_pFolders->GetNextItem(-1, LVNI_SELECTED);
    RECT rect{};
    m_pFolders->GetItemRect(row, &rect, LVIR_LABEL);
    m_strLabelBefore = m_pFolders->GetItemText(row, 0);
    m_bEditingLabel = true;
    EnableTestKeys(false);
    m_pLabelEdit = new QLineEdit(QString::fromStdString(m_strLabelBefore), m_pFolders);
    LimitCellEditor(m_pLabelEdit, widths::tblCS::CharStateName, "A folder name");
    m_pLabelEdit->setGeometry(rect.left, rect.top, std::max<int>(rect.right - rect.left, 120),
                              std::max<int>(rect.bottom - rect.top, m_pLabelEdit->sizeHint().height()));
    m_pLabelEdit->selectAll();
    m_pLabelEdit->show();
    m_pLabelEdit->setFocus();
    m_pLabelEdit->installEventFilter(this);
    connect(m_pLabelEdit, &QLineEdit::editingFinished, this, [this] {
        if (m_pLabelEdit == nullptr)
            return;
        const std::string text = m_pLabelEdit->text().toStdString();
        OnEndLabelEdit(&text);
    });
}

bool CFavoritesEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    // The keys that end the edit end there: Enter must not reach the dialog's
    // default button, nor Escape close the dialog.
    if (watched == m_pLabelEdit && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Escape:
            OnEndLabelEdit(nullptr);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const std::string text = m_pLabelEdit->text().toStdString();
            OnEndLabelEdit(&text);
            return true;
        }
        default:
            break;
        }
    }
    return CDialog::eventFilter(watched, event);
}

void CFavoritesEditorDialog::OnEndLabelEdit(const std::string* text) {
    if (!m_bEditingLabel)
        return;
    m_bEditingLabel = false;
    if (m_pLabelEdit != nullptr) {
        m_pLabelEdit->removeEventFilter(this);
        m_pLabelEdit->hide();
        m_pLabelEdit->deleteLater();
        m_pLabelEdit = nullptr;
    }
    const int row = m_pFolders->GetNextItem(-1, LVNI_SELECTED);
    if (text == nullptr || row < 0 || m_pModel == nullptr)
        return;
    const std::string name = Trim(*text);
    const long csid = static_cast<long>(m_pFolders->GetItemData(row));
    const CChar* favourites = FavoritesAttribute(*m_pModel);
    const CCharState* state = favourites ? favourites->m_States.GetCharStateFromId(csid) : nullptr;
    if (state == nullptr || name.empty() || name == state->m_CharStateName)
        return;
    const std::string seen = state->m_CharStateName;
    if (m_pModel->RenameAttributeState(this, state->m_CID, csid, name)) {
        m_pFolders->SetItemText(row, 0, name.c_str());
        if (csid == m_nCurrentCSID)
            m_strCurrentFolder = name;
        return;
    }
    // Refused because another program renamed or deleted the folder: the model said
    // so and holds the folder as it is now; so does the list.
    if (favourites->m_States.GetCharStateFromId(csid) != state) {
        FillFolders();
        return;
    }
    if (state->m_CharStateName != seen) {
        m_pFolders->SetItemText(row, 0, state->m_CharStateName.c_str());
        if (csid == m_nCurrentCSID)
            m_strCurrentFolder = state->m_CharStateName;
        return;
    }
    CTestKeysOff keysOff;
    AfxMessageBox("Error in renaming folder.", MB_OK | MB_ICONINFORMATION);
}

void CFavoritesEditorDialog::OnRemoveItems() {
    if (m_pModel == nullptr || m_nItems == 0 || m_pItems->GetSelectedCount() == 0)
        return;
    if (!FolderStillStored(WorkingFolder(), m_strCurrentFolder, "no items were removed from it") ||
        m_nItems == 0 || m_pItems->GetSelectedCount() == 0)
        return;
    {
        CTestKeysOff keysOff;
        if (AfxMessageBox(StrFormat("Delete selected items from folder '%s'?", m_strCurrentFolder.c_str()),
                          MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES)
            return;
    }
    CWaitCursor wait;
    const long csid = WorkingFolder();
    const std::vector<int> rows = m_pItems->GetSelectedRows();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const long iid = static_cast<long>(m_pItems->GetItemData(*row));
        if (iid == 0)
            continue;
        m_pModel->ExecuteSQL(kDeleteLinkSql, Link(iid, kFavoritesCID, csid), false);
        m_pItems->DeleteItem(*row);
        --m_nItems;
    }
    if (m_nItems == 0)
        FillItems(kFavoritesCID, csid);
    UpdateItemButtons();
}

void CFavoritesEditorDialog::OnMoveItems() {
    if (m_pModel == nullptr || m_nItems == 0 || m_pItems->GetSelectedCount() == 0)
        return;
    if (!FolderStillStored(WorkingFolder(), m_strCurrentFolder, "no items were moved") || m_nItems == 0 ||
        m_pItems->GetSelectedCount() == 0)
        return;
    long targetCid = 0;
    const long target = AskFolder(*m_pModel, this, nullptr, &targetCid);
    if (target == 0)
        return;
    const long current = WorkingFolder();
    if (targetCid == kFavoritesCID && target == current) {
        CTestKeysOff keysOff;
        AfxMessageBox("You can't copy a folder to itself.", MB_OK | MB_ICONINFORMATION);
        return;
    }
    CWaitCursor wait;
    std::vector<long> iids;
    for (int row : m_pItems->GetSelectedRows())
        if (const long iid = static_cast<long>(m_pItems->GetItemData(row)); iid != 0)
            iids.push_back(iid);
    // Through the one writer of links, in one transaction: an item moves only into
    // a folder, and only while it is an item, that the file holds, and its old link
    // goes only with the new one in, so an item is never lost between two folders.
    CSession session;
    HRESULT hr = session.Open(m_pModel->m_dataSource);
    LinksWritten moved;
    if (SUCCEEDED(hr)) {
        moved = MoveItemLinks(session, iids, kFavoritesCID, current, targetCid, target);
        hr = moved.hr;
    }
    CTestKeysOff keysOff;
    const CChar* targets = m_pModel->m_pCharList ? m_pModel->m_pCharList->GetCharFromId(targetCid) : nullptr;
    const std::string folder = targets != nullptr ? targets->GetCharStateName(target) : std::string();
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
    } else if (moved.stateGone) {
        AfxMessageBox(DeletedMeanwhileText("the folder '" + folder + "'", "the items were not moved to it", "it was chosen"),
                      MB_OK | MB_ICONEXCLAMATION);
    } else if (!moved.gone.empty()) {
        std::string names;
        for (long iid : moved.gone)
            for (int row = 0; row < m_pItems->GetItemCount(); ++row)
                if (static_cast<long>(m_pItems->GetItemData(row)) == iid)
                    names += (names.empty() ? "'" : ", '") + m_pItems->GetItemText(row, 0) + "'";
        const bool one = moved.gone.size() == 1;
        AfxMessageBox(DeletedMeanwhileText((one ? "the item " : "the items ") + names,
                                           (one ? "it was not moved to '" : "they were not moved to '") + folder + "'",
                                           one ? "it was shown here" : "they were shown here"),
                      MB_OK | MB_ICONEXCLAMATION);
        m_pModel->DropItemsDeletedMeanwhile(moved.gone);
    }
    // What is stored: the folders (without one that is gone) and the items of this one.
    if (!RefreshFolders())
        FillItems(kFavoritesCID, current);
}

void CFavoritesEditorDialog::OnExportFolder() {
    if (m_pModel == nullptr || m_nItems == 0)
        return;
    if (!FolderStillStored(WorkingFolder(), m_strCurrentFolder, "it was not exported") || m_nItems == 0)
        return;
    CTestKeysOff keysOff;
    // The session is cleared after the file is chosen: a probe on the skin, which
    // would refuse that, is said first, so that the choice is not made for nothing.
    if (m_pModel->RefuseDuringProbeContact())
        return;
    if (!CItemModel::CreateNewDatabase(m_pModel, m_pExportModel.get(), m_strCurrentFolder + ".mdb"))
        return;
    CItemList items;
    for (int row = 0; row < m_pItems->GetItemCount(); ++row)
        if (CItem* item = m_pModel->FindItem(static_cast<long>(m_pItems->GetItemData(row))))
            items.AddToEnd(item);
    if (m_pModel->MergeItems(m_pModel, m_pExportModel.get(), &items, true, true) == 0 && m_pExportModel->IsOpen())
        m_pExportModel->CloseDatabase(false);   // drops the work file of an export that did not run
}

void CFavoritesEditorDialog::OnImportFavorites() {
    if (m_pModel == nullptr)
        return;
    CTestKeysOff keysOff;
    if (m_pModel->RefuseDuringProbeContact())   // as for the export
        return;
    const std::string folder = GetApplicationFolder() + "import";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    CFileDialog dialog(true, ".mdb", m_strImportNotDone, OFN_HIDEREADONLY,
                       "Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*||", this);
    dialog.m_ofn.title = "Select source database:";
    dialog.m_ofn.initialFolder = folder;
    if (dialog.DoModal() != IDOK)
        return;
    const std::string path = dialog.GetPathName();
    m_strImportNotDone.clear();
    // The file is read and checked whole before the session is asked about: a file
    // that is refused is said in one box, and the session stays as it was.
    if (m_pImportModel->IsOpen())
        m_pImportModel->CloseDatabase(false);
    if (!m_pImportModel->InitOutsideModel(path, CItemModel::kNothingImportedText))
        return;
    // Cancelling the session's question changes nothing either. The session may
    // refuse now (a contact begun while the file was chosen, said again): the file
    // chosen waits for the next try.
    if (m_pModel->ClearSessionForMerge())
        // The file's whole list: so the rows it could not read count as refused too.
        m_pModel->MergeItemsIntoCleared(m_pImportModel.get(), m_pModel, &m_pImportModel->m_ItemList, false, true);
    else
        m_strImportNotDone = path;
    m_pImportModel->CloseDatabase(false);
}

void CFavoritesEditorDialog::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (cmd == nullptr)
        return;
    switch (cmd->GetMessageId()) {
    case CNewItemDatabaseCmd::kMessageId:
        FillFolders();
        break;
    case CAddNewAttributeStateCmd::kMessageId: {
        const CCharState* state = static_cast<CAddNewAttributeStateCmd*>(cmd)->m_pState;
        if (state != nullptr && state->m_CID == kFavoritesCID)
            AppendFolder(*state);
        break;
    }
    default:
        break;
    }
}
