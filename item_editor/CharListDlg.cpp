/*
 * The attribute list dialog builds on the shared grid dialog. Its constructor adds the Attribute
 * and Record menus, then hooks grid signals so that deleting, renaming and adding rows follow the
 * attribute rules of AttributeRows.h. Query and Columns supply the table read and the column set
 * the base class uses when it opens its recordset. OnInitDialog then adds one check of the
 * attribute tree after the rows are loaded. Deletions and grid changes raise m_bChanged for the
 * list form to read.
 */
#include "item_editor/CharListDlg.h"

#include "item_editor/AttributeRows.h"
#include "item_editor/HelpTopics.h"
#include "platform/com/Variant.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/Session.h"
#include "platform/ui/HtmlHelp.h"
#include "store/item/AttributeTree.h"
#include "store/item/ItemModel.h"


#include <QMenu>

CCharListDlg::CCharListDlg(CItemModel& model, QWidget* parent)
    : CGridListDialog(IDD, model, IDC_GRID, IDC_DATA_CONTROL, kAttributeListHeader, parent) {
    setWindowTitle(QStringLiteral("Attribute List"));
    QMenu* attribute = AddMenu("&Attribute");
    attribute->addAction(QStringLiteral("Page Set&up..."), this, [this] { OnPageSetup(); })->setData(ID_PAGE_SETUP);
    attribute->addAction(QStringLiteral("&Print..."), this, [this] { OnPrint(); })->setData(ID_PRINT);
    attribute->addAction(QStringLiteral("&Close"), this, [this] { EndDialog(IDOK); })->setData(ID_CLOSE);
    AddRecordMenu();
    resize(700, 420);
    SetWindowHelpTopic(this, kAttributesHelpTopic);

    // The grid's own delete is always cancelled. The attribute is removed by
    // ConfirmAndDeleteAttribute, and only when that returns true is the changed flag raised and
    // the grid read again, so the removed row leaves the view.
    connect(m_pGrid, &CRecordGrid::BeforeDelete, this, [this](bool* cancel) {
        // The grid never deletes the row itself (see AttributeRows.h).
        *cancel = true;
        const std::string name = RowText(1);
        // The prompt is built from the pieces the helper supplies: for an attribute named "Colour"
        // it reads "Delete Colour", then words.under, then "?", then words.stays.
        if (!ConfirmAndDeleteAttribute(m_model, RowKey(), name, [&](const AttributeDeletion& words) {
                return "Delete " + name + words.under + "?" + words.stays;
            }))
            return;
        m_bChanged = true;
        m_pGrid->Requery();
    });
    connect(m_pGrid, &CRecordGrid::BeforeColEdit, this, [this](int column, bool* cancel) {
        // Column 1 is CharName (Columns puts CID at 0 and CharName at 1), so only a rename is
        // checked against the protected name.
        if (column == 1 && RefuseProtectedRename(RowText(1)))
            *cancel = true;
    });
    connect(m_pGrid, &CRecordGrid::Change, this, [this] { m_bChanged = true; });
    connect(m_pGrid, &CRecordGrid::OnAddNew, this, [this] {
        // A new attribute hangs under the top unless the keeper chooses otherwise.
        if (const long top = NewRowParent(m_model); top != 0)
            m_pGrid->SetCellValue("ParentChar", CComVariant(static_cast<std::int32_t>(top)));
    });
    // A parent attribute is one the file holds.
    m_pGrid->SetRowWriter([this](CKeysetRecordset& recordset, RecordsetFailure& failure) {
        // Each row the grid stores is written by WriteAttributeRow with the same recordset and
        // failure record, and its result goes back to the grid as the outcome of the write.
        return WriteAttributeRow(m_model, recordset, failure);
    });
}

bool CCharListDlg::OnInitDialog() {
    // The base opens the recordset first, so the grid holds its rows before any tree faults are
    // reported.
    CGridListDialog::OnInitDialog();
    CSession session;
    // The tree check uses a session of its own; if that session cannot be opened, the check is
    // skipped without a message and the rows are still shown.
    if (SUCCEEDED(session.Open(m_model.m_dataSource)))
        TellTreeFaults(DescribeTreeFaults(session));
    return true;
}

std::string CCharListDlg::Query() const { return "SELECT * FROM tblCHAR;"; }

std::vector<GridColumn> CCharListDlg::Columns() const {
    // This order fixes the column indices that the delete and rename handlers read through
    // RowText(1).
    std::vector<GridColumn> columns = {GridColumn::Bound("CID"), GridColumn::Bound("CharName", "Attribute Name")};
    for (const char* field : {"Notes", "Required", "DeltaType", "MultistateType", "Availability", "Reliability",
                              "Units", "Tolerance", "TolerancePercent", "StatesUsed"})
        columns.push_back(GridColumn::Bound(field));
    // Maps a grid row to its record key, giving 0 when no recordset is open or the row is past the
    // last record; with 5 records, row 5 (the new-row line) gives 0.
    columns.push_back(ParentColumn(m_model, [this](int row) {
        return m_pRecordset && row < m_pRecordset->GetRecordCount() ? static_cast<long>(m_pRecordset->GetKeyAt(row))
                                                                    : 0L;
    }));
    return columns;
}

void CCharListDlg::OnPrint() {
    m_print.m_pParent = this;
    // Prints every row with no range dialog and no preview; the database path goes into the
    // footer.
    m_print.Print(m_model.m_strPath, CRecordGridPrint::kAllRows, false);
}
