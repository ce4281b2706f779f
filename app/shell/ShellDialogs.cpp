/*
 * Holds two small shell dialogs. The item-font dialog fills its font and size lists, selects the
 * session model's font and size (Arial 12 without a model), and rebuilds the sample on each
 * selection change or spin step. Each such change also goes straight to the session model. The
 * item-database page shows a file name and item count read-only, and ShowItemDatabaseProperties
 * puts it alone in a modal sheet without Apply or Help.
 */
#include "app/shell/ShellDialogs.h"

#include "app/session/SessionModel.h"
#include "widgets/FontCombo.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <iterator>
#include <tuple>
#include <utility>

namespace {

// Ascending, so a spin step of +1 moves to the next larger size.
constexpr int kItemFontSizes[] = {6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 42, 48, 54, 60};
// Used for the fallback sample weight; QtWeight maps zero or less to FW_NORMAL.
constexpr int FW_EXTRABOLD = 800;

// A Windows weight (100..900) as Qt's weight of the same scale.
QFont::Weight QtWeight(int weight) { return static_cast<QFont::Weight>(weight <= 0 ? FW_NORMAL : weight); }

}  // namespace

// --- item font ---

CItemFontDialog::CItemFontDialog(CSessionModel* sessionModel, QWidget* parent)
    : CDialog(IDD, parent), m_pSessionModel(sessionModel) {
    setWindowTitle(QStringLiteral("Item Font"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Font name:"), this), 0, 0);
    m_pFontCombo = new CFontCombo(this);
    SetControlId(m_pFontCombo, IDC_FONT);
    grid->addWidget(m_pFontCombo, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Font size:"), this), 0, 1);

    auto* sizeRow = new QHBoxLayout;
    m_pSizeCombo = new CComboBox(this, CBS_DROPDOWNLIST);
    SetControlId(m_pSizeCombo, IDC_SIZE);
    sizeRow->addWidget(m_pSizeCombo);
    // The spin is the size box's buddy: its arrows step through the box's list.
    auto* spin = new QWidget(this);
    SetControlId(spin, IDC_SPIN);
    auto* arrows = new QVBoxLayout(spin);
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    // Auto-repeat lets a held arrow keep stepping.
    for (const auto& [id, arrow, delta] : {std::tuple{IDC_SPIN_UP, Qt::UpArrow, 1},
                                            std::tuple{IDC_SPIN_DOWN, Qt::DownArrow, -1}}) {
        auto* button = new QToolButton(spin);
        SetControlId(button, id);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        arrows->addWidget(button);
        // Structured bindings cannot be captured by a C++17 lambda, so delta is copied into d.
        connect(button, &QToolButton::clicked, this, [this, d = delta] { OnDeltaposSpin(d); });
    }
    sizeRow->addWidget(spin);
    grid->addLayout(sizeRow, 1, 1);

    m_pSample = new QLineEdit(this);
    m_pSample->setReadOnly(true);
    m_pSample->setMinimumHeight(70);
    SetControlId(m_pSample, IDC_SAMPLE);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_pSample);
    layout->addWidget(CreateOkCancelButtons(true));

    connect(m_pFontCombo, &CComboBox::SelChange, this, [this] { OnSelChange(); });
    connect(m_pSizeCombo, &CComboBox::SelChange, this, [this] { OnSelChange(); });
}

bool CItemFontDialog::OnInitDialog() {
    // Arial and 12 are preselected as defaults; the model's values below replace them only when
    // found in the lists.
    m_pFontCombo->InitFonts();
    m_pFontCombo->SetCurSel(m_pFontCombo->FindStringExact(-1, "Arial"));
    m_pSizeCombo->ResetContent();
    for (int size : kItemFontSizes)
        m_pSizeCombo->AddString(std::to_string(size));
    m_pSizeCombo->SetCurSel(m_pSizeCombo->FindStringExact(-1, "12"));
    m_strSample = "Quillmar Tovric";
    m_pSample->setText(QString::fromStdString(m_strSample));

    // A null model gives Arial 12.
    const std::string name = m_pSessionModel ? m_pSessionModel->m_strItemFontName : std::string("Arial");
    const int size = m_pSessionModel ? m_pSessionModel->m_nItemFontSize : 12;
    const int fontIndex = m_pFontCombo->FindStringExact(-1, name);
    if (fontIndex >= 0)
        m_pFontCombo->SetCurSel(fontIndex);
    const int sizeIndex = m_pSizeCombo->FindStringExact(-1, std::to_string(size));
    // A size missing from the list, e.g. 13, leaves "12" selected, yet the sample below is drawn
    // 13 pixels high.
    if (sizeIndex >= 0)
        m_pSizeCombo->SetCurSel(sizeIndex);

    LOGFONT lf;
    // The sample here takes only the face and size, not the weight that OnSelChange applies.
    if (fontIndex >= 0 && m_pFontCombo->GetSelFont(lf) != CB_ERR) {
        m_SampleFont = QFont(QString::fromUtf8(lf.lfFaceName));
        m_SampleFont.setPixelSize(size > 0 ? size : 12);
    } else {
        // The item font is no longer installed.
        m_SampleFont = QFont(QStringLiteral("MS Sans Serif"));
        m_SampleFont.setPixelSize(16);
        m_SampleFont.setWeight(QtWeight(FW_EXTRABOLD));
    }
    ShowSample();
    return true;
}

void CItemFontDialog::ShowSample() {
    m_pSample->setFont(m_SampleFont);
    m_pSample->update();
}

void CItemFontDialog::OnSelChange() {
    // atoi yields 0 for empty or non-numeric text, so nothing changes.
    const int size = std::atoi(m_pSizeCombo->currentText().toStdString().c_str());
    LOGFONT lf;
    if (size <= 0 || m_pFontCombo->GetSelFont(lf) == CB_ERR)
        return;
    m_SampleFont = QFont(QString::fromUtf8(lf.lfFaceName));
    m_SampleFont.setPixelSize(size);
    m_SampleFont.setWeight(QtWeight(lf.lfWeight));
    ShowSample();
    // Face and size go as two separate calls with a null source.
    if (m_pSessionModel) {
        m_pSessionModel->SetItemFontName(nullptr, lf.lfFaceName);
        m_pSessionModel->SetItemFontSize(nullptr, size);
    }
}

void CItemFontDialog::OnDeltaposSpin(int delta) {
    // With no selection either arrow goes to index 0 (size 6); otherwise the index steps and
    // clamps, e.g. up from 60 at index 22 stays at 22.
    const int current = m_pSizeCombo->GetCurSel();
    const int last = m_pSizeCombo->GetCount() - 1;
    int next = current < 0 ? 0 : current + (delta > 0 ? 1 : -1);
    next = next < 0 ? 0 : next > last ? last : next;
    m_pSizeCombo->SetCurSel(next);
    // Runs even when the index did not move, so the same values are sent again.
    OnSelChange();
}

// --- item database page ---

CItemDbPropertyPage::CItemDbPropertyPage(QWidget* parent) : CPropertyPage(IDD, "General", parent) {
    // Cleared here and again in OnInitDialog.
    m_psp.dwFlags &= ~PSP_HASHELP;
    auto* form = new QFormLayout(this);
    for (const auto& [id, label] : {std::pair{IDC_DISK_FILE, "Disk file:"}, std::pair{IDC_NUMBER_OF_ITEMS, "Numer of items:"}}) {
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        SetControlId(edit, id);
        form->addRow(QString::fromUtf8(label), edit);
    }
}

bool CItemDbPropertyPage::UpdateData(bool saveAndValidate) {
    // Both values are shown only; nothing comes back from the page.
    if (!saveAndValidate) {
        // The edits carry the ids given in the constructor, so these writes land in them.
        SetDlgItemText(IDC_DISK_FILE, m_strDiskFile);
        SetDlgItemText(IDC_NUMBER_OF_ITEMS, std::to_string(m_nNumberOfItems));
    }
    return true;
}

bool CItemDbPropertyPage::OnInitDialog() {
    m_psp.dwFlags &= ~PSP_HASHELP;
    return CPropertyPage::OnInitDialog();
}

int ShowItemDatabaseProperties(const std::string& diskFile, int numberOfItems, QWidget* parent) {
    // Declared before the sheet, so the page outlives it.
    CItemDbPropertyPage page;
    page.m_strDiskFile = diskFile;
    page.m_nNumberOfItems = numberOfItems;
    CPropertySheet sheet("Item Database Properties", parent);
    // Both flags must be set before DoModal builds the sheet.
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.m_psh.dwFlags &= ~PSH_HASHELP;
    sheet.AddPage(&page);
    return sheet.DoModal();
}
