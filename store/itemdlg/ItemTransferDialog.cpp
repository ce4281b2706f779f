#include "store/itemdlg/ItemTransferDialog.h"

#include "platform/base/AppFolder.h"
#include "platform/base/Strings.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "store/item/ItemModel.h"
#include "store/itemdlg/InputBlock.h"
#include "store/itemdlg/ItemAttributeTreeDialog.h"
#include "store/itemdlg/ItemDialogPictures.h"
#include "widgets/SXButton.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <new>

namespace {

// Said after the refusal of a source file chosen for an export.
constexpr const char* kNothingExported = "Nothing was exported.";
constexpr const char* kDatabaseFilter = "Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*||";
constexpr const char* kSourceTitle = "Select source database:";

QPushButton* Button(QWidget* parent, const char* text, int id) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setAutoDefault(false);
    SetControlId(button, id);
    return button;
}

// The source file dialog of both dialogs; the import's starts in its own folder.
std::string AskSourceFile(QWidget* parent, const std::string& initialFolder) {
    CFileDialog dialog(true, ".mdb", {}, OFN_HIDEREADONLY, kDatabaseFilter, parent);
    dialog.m_ofn.title = kSourceTitle;
    dialog.m_ofn.initialFolder = initialFolder;
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : std::string();
}

}  // namespace

// --- what both dialogs share -----------------------------------------------------------

CItemTransferDialog::CItemTransferDialog(UINT templateId, CItemModel* model, int showOptions, const char* listLabel,
                                         const char* allText, int allId, const char* selectedText, int selectedId,
                                         const char* treeOptionText, bool withClearOption,
                                         const char* unchangedText, QWidget* parent)
    : CDialog(templateId, parent), m_pModel(model), m_showOptions(showOptions), m_unchangedText(unchangedText),
      m_list(new CItemSelectListCtrl(this)),
      m_count(new QLabel(QString::fromUtf8(listLabel), this)), m_path(new QLineEdit(this)),
      m_browse(new CSXButton(this)), m_all(Button(this, allText, allId)),
      m_selected(Button(this, selectedText, selectedId)),
      m_treeOption(new QCheckBox(QString::fromUtf8(treeOptionText), this)) {
    setSizeGripEnabled(true);
    auto* sourceLabel = new QLabel(tr("Source database:"), this);
    SetControlId(sourceLabel, IDC_SOURCE_LABEL);
    SetControlId(m_path, IDC_SOURCE_PATH);
    m_path->setReadOnly(true);
    SetControlId(m_browse, IDC_BROWSE);
    m_browse->setText(tr("Browse..."));
    m_browse->setAutoDefault(false);
    SetControlId(m_count, IDC_COUNT);
    SetControlId(m_list, IDC_LIST_ITEMS);
    SetControlId(m_treeOption, IDC_TREE_OPTION);
    if (withClearOption) {
        m_clearOption =
            new QCheckBox(tr("Clear existing attribute-states when updating duplicate items."), this);
        SetControlId(m_clearOption, IDC_CLEAR_OPTION);
    }

    QPushButton* all = Button(this, "Select All", IDC_SELECT_ALL);
    QPushButton* none = Button(this, "Select None", IDC_SELECT_NONE);
    QPushButton* invert = Button(this, "Invert Selection", IDC_INVERT_SELECTION);
    QPushButton* attributes = Button(this, "Select Attributes...", IDC_SELECT_ATTRIBUTES);
    QPushButton* close = Button(this, "Close", IDOK);
    close->setDefault(true);
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(all, &QPushButton::clicked, this, [this] { SelectAllItems(); });
    connect(none, &QPushButton::clicked, this, [this] { SelectNoItems(); });
    connect(invert, &QPushButton::clicked, this, [this] { InvertSelectItems(); });
    connect(attributes, &QPushButton::clicked, this, [this] { OnSelectAttributes(); });
    connect(close, &QPushButton::clicked, this, [this] { OnOK(); });

    connect(m_list, &CItemSelectListCtrl::CountsChanged, this, [this] { UpdateCount(); });
    // Here an item's marked flag follows its row's selection.
    connect(m_list, &CListCtrl::ItemChanged, this, [this](NMLISTVIEW* info, LRESULT*) {
        if ((info->uChanged & LVIF_STATE) == 0 || ((info->uNewState ^ info->uOldState) & LVIS_SELECTED) == 0)
            return;
        if (CItem* item = m_list->ItemAt(info->iItem))
            item->m_bMarked = (info->uNewState & LVIS_SELECTED) != 0;
    });

    // The path widens beside Browse; the list grows both ways with the buttons to
    // its right; the check boxes sit under the list.
    auto* layout = new QGridLayout(this);
    layout->addWidget(sourceLabel, 0, 0, 1, 2);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_browse);
    layout->addLayout(pathRow, 1, 0, 1, 2);
    layout->addWidget(m_count, 2, 0, 1, 2);
    layout->addWidget(m_list, 3, 0);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_all, m_selected, all, none, invert, attributes})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons, 3, 1);
    layout->addWidget(m_treeOption, 4, 0, 1, 2);
    if (m_clearOption != nullptr)
        layout->addWidget(m_clearOption, 5, 0, 1, 2);
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(0, 1);
    m_list->setMinimumSize(360, 260);
}

CItemTransferDialog::~CItemTransferDialog() {
    // The list outlives the source model it reads.
    m_list->LoadItems(nullptr);
}

void CItemTransferDialog::InitCommon(const char* caption) {
    setWindowTitle(QString::fromUtf8(caption));
    m_treeOption->setChecked(false);
    if (m_clearOption != nullptr)
        m_clearOption->setChecked(true);
    m_browse->SetMaskedBitmap(LoadItemBitmap(IDB_BROWSE), 16, 16, kBrowseMask);
    m_list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_list->ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    if (m_list->GetColumnCount() == 0) {
        m_list->InsertColumn(0, "Item Name");
        m_list->SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
    }
    m_treeOption->setVisible(m_showOptions != 0);
}

bool CItemTransferDialog::CreateSourceModel(const char* what) {
    m_pSource.reset(new (std::nothrow) CItemModel);
    m_list->LoadItems(m_pSource.get());
    if (m_pSource != nullptr)
        return true;
    AfxMessageBox(StrFormat("Not enough memory available for %s.", what), MB_OK | MB_ICONERROR);
    return false;
}

void CItemTransferDialog::EndAtStart() {
    // The dialog is being shown: it can end only once that is over.
    QMetaObject::invokeMethod(this, [this] { EndDialog(IDCANCEL); }, Qt::QueuedConnection);
}

bool CItemTransferDialog::OpenSource(const std::string& path) {
    // A file from outside: read once, for reading only, into a model of its own,
    // and refused at once in one box when it is no item database or cannot be read
    // whole. The source listed until then stays, list and all, until the new one
    // has been read.
    std::unique_ptr<CItemModel> opened(new (std::nothrow) CItemModel);
    if (opened == nullptr || !opened->InitOutsideModel(path, m_unchangedText))
        return false;
    m_list->LoadItems(opened.get());   // lets go of the source of before
    m_pSource = std::move(opened);
    m_path->setText(QString::fromStdString(path));
    return true;
}

void CItemTransferDialog::BrowseTo(const std::string& path) {
    if (path.empty() || m_pSource == nullptr)
        return;
    if (path == m_pSource->m_strPath && m_pSource->IsOpen())
        return;
    OpenSource(path);
}

void CItemTransferDialog::UpdateCount() {
    // Rows of the file that no item stands for are not listed, yet a merge of the
    // whole list counts them (as refused): the total counts them too.
    const int unlisted = m_pSource != nullptr && m_pSource->IsOpen() ? m_pSource->m_nRowsWithoutIdentifier : 0;
    m_count->setText(QString::fromStdString(m_list->CountText(unlisted)));
}

void CItemTransferDialog::LoadItemsList() {
    m_list->LoadItems(m_pSource.get());
}

void CItemTransferDialog::SelectAllItems() {
    m_list->SelectAll();
}

void CItemTransferDialog::SelectNoItems() {
    m_list->SelectNone();
}

void CItemTransferDialog::InvertSelectItems() {
    m_list->InvertSelection();
}

void CItemTransferDialog::SelectUsedItems() {
    m_list->SelectMarked();
}

void CItemTransferDialog::OnSelectAttributes() {
    if (m_pSource == nullptr || !m_pSource->IsOpen())
        return;
    CItemAttributeTreeDialog chooser(m_pSource.get(), this);
    if (chooser.DoModal() != IDOK)
        return;
    CWaitCursor wait;
    SelectNoItems();
    if (MarkItemsWithChosenStates(m_pSource.get()) > 0)
        SelectUsedItems();
}

void CItemTransferDialog::CollectSelected(CItemList& items) const {
    for (int row : m_list->GetSelectedRows())
        if (CItem* item = m_list->ItemAt(row))
            items.AddTail(item);
}

bool CItemTransferDialog::MergesTree() const {
    return m_showOptions != 0 ? m_treeOption->isChecked() : true;
}

bool CItemTransferDialog::RunMerge(CItemModel* dest, CItemList* items, bool isExport, bool clearLinks) {
    CRunningFlag running(m_bRunning);
    CInputBlock block(this);
    return CItemModel::MergeDatabase(m_pSource.get(), dest, items, isExport, MergesTree(), clearLinks, false);
}

// Nothing ends the dialog while a merge works on its models.
void CItemTransferDialog::OnOK() {
    if (!m_bRunning)
        CDialog::OnOK();
}

void CItemTransferDialog::OnCancel() {
    if (!m_bRunning)
        CDialog::OnCancel();
}

// --- export ----------------------------------------------------------------------------

CItemExportDialog::CItemExportDialog(CItemModel* model, int showOptions, QWidget* parent)
    : CItemTransferDialog(IDD, model, showOptions, "Items available for export:", "Export All Items...",
                          IDC_EXPORT_ALL, "Export Selected Items...", IDC_EXPORT_SELECTED,
                          "Export attribute-state tree.", false, kNothingExported, parent) {
    connect(m_all, &QPushButton::clicked, this, [this] { OnExportAll(); });
    connect(m_selected, &QPushButton::clicked, this, [this] { OnExportSelected(); });
}

CItemExportDialog::~CItemExportDialog() = default;

bool CItemExportDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    InitCommon("Tovric Item Export");
    if (!CreateSourceModel("export")) {
        EndAtStart();
        return true;
    }
    m_pDest.reset(new (std::nothrow) CItemModel);
    if (m_pDest == nullptr) {
        AfxMessageBox("Not enough memory available for export.", MB_OK | MB_ICONERROR);
        EndAtStart();
        return true;
    }
    const std::string path = m_pModel != nullptr ? m_pModel->m_strPath : std::string();
    m_path->setText(QString::fromStdString(path));
    OpenSource(path);
    return true;
}

void CItemExportDialog::OnBrowse() {
    BrowseTo(AskSourceFile(this, {}));
}

void CItemExportDialog::Export(CItemList* items) {
    if (m_pDest == nullptr || !CItemModel::CreateNewDatabase(m_pModel, m_pDest.get(), {}))
        return;
    RunMerge(m_pDest.get(), items, true, true);
}

void CItemExportDialog::OnExportAll() {
    if (m_list->GetItemCount() == 0 || m_pSource == nullptr)
        return;
    Export(&m_pSource->m_ItemList);
}

void CItemExportDialog::OnExportSelected() {
    if (m_list->GetItemCount() == 0 || m_list->GetSelectedCount() == 0)
        return;
    CItemList items;
    CollectSelected(items);
    Export(&items);
}

// --- import ----------------------------------------------------------------------------

CItemImportDialog::CItemImportDialog(CItemModel* model, int showOptions, QWidget* parent)
    : CItemTransferDialog(IDD, model, showOptions, "Items available for import:", "Import All Items...",
                          IDC_IMPORT_ALL, "Import Selected Items...", IDC_IMPORT_SELECTED,
                          "Import and update main attribute-state tree.", true, CItemModel::kNothingImportedText,
                          parent) {
    connect(m_all, &QPushButton::clicked, this, [this] { OnImportAll(); });
    connect(m_selected, &QPushButton::clicked, this, [this] { OnImportSelected(); });
    // F1 and What's This tell how the items are matched before anything is merged.
    SetWindowHelpTopic(this, kImportHelpTopic);
}

CItemImportDialog::~CItemImportDialog() = default;

bool CItemImportDialog::OpenStartSource() {
    if (!CreateSourceModel("import"))
        return false;
    const std::string path = FileOpenDialog();
    return !path.empty() && OpenSource(path);
}

bool CItemImportDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    InitCommon("Tovric Item Import");
    // The source has been chosen and read before the dialog is shown (OpenStartSource).
    LoadItemsList();
    UpdateCount();
    return true;
}

std::string CItemImportDialog::FileOpenDialog() {
    const std::string folder = GetApplicationFolder() + "import";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);   // without it the dialog starts elsewhere
    // At the start this dialog has no place on the screen yet: the file dialog is
    // placed over the window the import came from, not at the screen's corner.
    return AskSourceFile(isVisible() ? this : parentWidget(), folder);
}

bool CItemImportDialog::OpenSourceDatabase() {
    const std::string path = FileOpenDialog();
    return !path.empty() && OpenSource(path);
}

void CItemImportDialog::OnBrowse() {
    BrowseTo(FileOpenDialog());
}

void CItemImportDialog::OnImportAll() {
    if (m_pSource == nullptr || (!m_pSource->IsOpen() && !OpenSourceDatabase()))
        return;
    if (RunMerge(m_pModel, &m_pSource->m_ItemList, false, m_clearOption->isChecked()))
        m_nImportResult = 1;
}

void CItemImportDialog::OnImportSelected() {
    // Rows are selected only while the source is open.
    if (m_pSource == nullptr || !m_pSource->IsOpen() || m_list->GetSelectedCount() == 0)
        return;
    CItemList items;
    CollectSelected(items);
    if (RunMerge(m_pModel, &items, false, m_clearOption->isChecked()))
        m_nImportResult = 1;
}
