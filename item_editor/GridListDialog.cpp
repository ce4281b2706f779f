/*
 * Shared base for the grid list dialogs. The constructor lays out the menu bar, the grid and the
 * hidden navigator, and ties the grid's after-write signals to m_bChanged. OnInitDialog calls
 * OpenRecordset, which asks the subclass for Query and Columns; TovricNewSourceMsg runs it again.
 * RowKey and RowText read the current grid row for subclasses. done refuses to close while the
 * pending row cannot be stored.
 */
#include "item_editor/GridListDialog.h"

#include "item_editor/EditorMessages.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/Session.h"
#include "store/core/TextWidths.h"
#include "store/item/ItemModel.h"
#include "widgets/DataControl.h"

#include <QMenuBar>
#include <QVBoxLayout>

CGridListDialog::CGridListDialog(UINT templateId, CItemModel& model, int gridId, int navigatorId,
                                 const char* pageHead, QWidget* parent)
    : CMessageTarget<CDialog>(templateId, parent),
      m_model(model),
      m_pMenu(new QMenuBar(this)),
      m_pGrid(new CRecordGrid(this)),
      m_pDataControl(new CDataControl(this)),
      m_print(m_pGrid, pageHead) {
    setSizeGripEnabled(true);
    SetControlId(m_pGrid, gridId);
    m_pGrid->SetColumnWidths(ColumnWidth);   // a cell takes no more than its column keeps
    SetControlId(m_pDataControl, navigatorId);
    m_pDataControl->hide();
    // The grid fills the dialog less 7 on every side.
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(m_pMenu);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->addWidget(m_pGrid, 1);
    layout->addWidget(m_pDataControl);
    // A row deleted, inserted or updated through the grid raises m_bChanged.
    for (auto signal : {&CRecordGrid::AfterDelete, &CRecordGrid::AfterInsert, &CRecordGrid::AfterUpdate})
        connect(m_pGrid, signal, this, [this] { m_bChanged = true; });
}

// Detaches the grid from the recordset before the shared pointer is released with the other
// members.
CGridListDialog::~CGridListDialog() { m_pGrid->SetRecordset(nullptr); }

bool CGridListDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    OpenRecordset();
    return true;
}

void CGridListDialog::done(int result) {
    // Closed by Close or by the window's frame: the row being typed is kept, or the
    // dialog stays open while it is corrected.
    if (!m_pGrid->StorePendingRow())
        return;
    CMessageTarget<CDialog>::done(result);
}

QMenu* CGridListDialog::AddMenu(const char* title) { return m_pMenu->addMenu(QString::fromUtf8(title)); }

void CGridListDialog::AddRecordMenu() {
    QMenu* record = AddMenu("&Record");
    record->addAction(QStringLiteral("&First Record"), this, [this] { m_pGrid->MoveFirst(); })->setData(59648);
    record->addAction(QStringLiteral("&Previous Record"), this, [this] { m_pGrid->MovePrevious(); })->setData(59651);
    record->addAction(QStringLiteral("&Next Record"), this, [this] { m_pGrid->MoveNext(); })->setData(59650);
    record->addAction(QStringLiteral("&Last Record"), this, [this] { m_pGrid->MoveLast(); })->setData(59649);
}

void CGridListDialog::OnPageSetup() {
    m_print.m_pParent = this;
    m_print.PageSetup();
}

void CGridListDialog::OpenRecordset() {
    // The grid lets go of the old reading before it is reset. If the new open fails, the grid is
    // left with no recordset and m_pRecordset stays null.
    m_pGrid->SetRecordset(nullptr);
    m_pRecordset.reset();
    // A reading of the table of its own: what changes here reaches the list form
    // when it reads its rows again.
    CSession session;
    auto recordset = std::make_shared<CKeysetRecordset>();
    if (FAILED(session.Open(m_model.m_dataSource)) || FAILED(recordset->Open(session, Query())))
        return;
    m_pRecordset = recordset;
    m_pGrid->SetRecordset(m_pRecordset, Columns());
    // The navigator is tied to the grid only once a reading has opened.
    m_pDataControl->SetGrid(m_pGrid);
}

long CGridListDialog::RowKey() const {
    const int row = m_pGrid->Row();
    // Gives 0 with no reading, with no current row, or on the new-row line, whose index equals the
    // record count: with 5 records, row 5 gives 0.
    if (!m_pRecordset || row < 0 || row >= m_pRecordset->GetRecordCount())
        return 0;
    return static_cast<long>(m_pRecordset->GetKeyAt(row));
}

std::string CGridListDialog::RowText(int column) const {
    const int row = m_pGrid->Row();
    // A negative row (no current row) gives an empty string; otherwise the text comes from the
    // grid's model.
    return row < 0 ? std::string() : m_pGrid->Model()->Text(row, column).toStdString();
}

LRESULT CGridListDialog::OnWindowMessage(UINT message, WPARAM, LPARAM) {
    // Escape discards the grid's pending edits and a new source reopens the reading; every message
    // returns 0.
    if (message == TovricEscMsg)
        m_pGrid->DiscardChanges();
    else if (message == TovricNewSourceMsg)
        OpenRecordset();
    return 0;
}
