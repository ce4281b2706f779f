/*
 * Implements the print-range dialog and the editor's grid print job. PrintItemGrid runs the dialog
 * modally and, only on OK, hands the chosen range to CEditorGridPrint::Print, which sets the
 * footer from the database path and then previews or prints.
 */
#include "item_editor/GridPrinting.h"

#include "item_editor/HelpTopics.h"
#include "platform/ui/HtmlHelp.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

CGridPrintOptionsDlg::CGridPrintOptionsDlg(QWidget* parent)
    : CDialog(IDD, parent),
      m_pAll(new QRadioButton(QStringLiteral("Print all rows"))),
      m_pSelected(new QRadioButton(QStringLiteral("Print selected rows"))) {
    setWindowTitle(QStringLiteral("Selection Options"));
    SetControlId(m_pAll, IDC_ALL_ROWS);
    SetControlId(m_pSelected, IDC_SELECTED_ROWS);
    auto* group = new QGroupBox(QStringLiteral("Print range"), this);
    auto* radios = new QVBoxLayout(group);
    radios->addWidget(m_pAll);
    radios->addWidget(m_pSelected);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(CreateOkCancelButtons());
    // The range follows the clicked button at once, so OK needs no reading of the radios; clicked
    // fires only on user clicks, not on setChecked.
    connect(m_pAll, &QRadioButton::clicked, this, [this] { m_nPrintRange = 0; });
    connect(m_pSelected, &QRadioButton::clicked, this, [this] { m_nPrintRange = 1; });
    SetWindowHelpTopic(this, kTovcatalogHelpTopic);
}

bool CGridPrintOptionsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    (m_nPrintRange == 1 ? m_pSelected : m_pAll)->setChecked(true);
    return true;
}

CEditorGridPrint::CEditorGridPrint(CRecordGrid* grid, const char* pageHead) {
    m_pGrid = grid;
    m_strPageHead = pageHead;
    // The page head also serves as the grid's title.
    m_strTitle = pageHead;
    m_strPreviewCaption = "Tovric Master Item List";
}

void CEditorGridPrint::Print(const std::string& databasePath, short range, bool preview) {
    // The path at the left, the page number at the right.
    m_strPageFooter = databasePath + "\t\tPage \\p";
    if (preview)
        PrintPreview(range);
    else
        PrintData(range);
}

bool PrintItemGrid(CEditorGridPrint& job, const std::string& databasePath, bool preview, QWidget* parent) {
    CGridPrintOptionsDlg options(parent);
    if (options.DoModal() != IDOK)
        return false;
    // The print job's parent is set only after OK, just before printing.
    job.m_pParent = parent;
    job.Print(databasePath, static_cast<short>(options.m_nPrintRange), preview);
    return true;
}
