// The list print setup dialog and its two pages.
#include "widgets/ListPrintSetup.h"

#include "platform/ui/Prompter.h"
#include "widgets/FontCombo.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// The sizes each size box offers, in points; ShowSize falls back to typing a size that is not
// among them into the box's edit field.
constexpr int kSizes[] = {6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22};

// The leading integer of a text, 0 when there is none (as the framework reads an
// integer out of a combo box).
int LeadingInt(const std::string& text) {
    // strtol reports overflow only through errno, so it is cleared first; a text such as "12 pt"
    // reads as 12, "abc" as 0, and a number beyond the int range also as 0.
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || v < INT_MIN || v > INT_MAX)
        return 0;
    return static_cast<int>(v);
}

CComboBox* MakeSizeBox(QWidget* parent, int id) {
    // CBS_DROPDOWN gives the box an edit field, so the user may type a size that is not in the
    // list.
    auto* box = new CComboBox(parent, CBS_DROPDOWN);
    SetControlId(box, id);
    for (int size : kSizes)
        box->AddString(std::to_string(size));
    return box;
}

void ShowSize(CComboBox* box, int size) {
    // An exact match selects the list item; otherwise, e.g. 7, which kSizes lacks, the number is
    // written into the edit field so it still reads back through LeadingInt.
    const int index = box->FindStringExact(-1, std::to_string(size));
    if (index != CB_ERR)
        box->SetCurSel(index);
    else
        box->setEditText(QString::number(size));
}

void SelectFont(CFontCombo* box, const std::string& name) {
    int index = box->FindStringExact(-1, name);
    // A name not among the box's fonts falls back to its first entry.
    if (index == CB_ERR)
        index = 0;
    box->SetCurSel(index);
}

// The font box's selected name, or `current` when nothing is selected.
std::string SelectedFont(const CFontCombo* box, const std::string& current) {
    const int index = box->GetCurSel();
    return index == CB_ERR ? current : box->GetLBText(index);
}

QSpinBox* MakeMarginBox(QWidget* parent, int id) {
    auto* box = new QSpinBox(parent);
    // Three digits can be typed; the range is checked when the dialog closes.
    box->setRange(0, 999);
    SetControlId(box, id);
    return box;
}

// The picture between the margin boxes: a page with its margins dotted in.
QPixmap PagePicture() {
    // The outline is drawn one pixel short of the pixmap (63 by 83) so its right and bottom edges
    // stay inside the 64 by 84 picture.
    QPixmap picture(64, 84);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(0, 0, 63, 83);
    p.setPen(Qt::DotLine);
    // The dotted inner rectangle stands for the margins, 8 pixels in on every side; the ten lines
    // below (y 14 to 68, every 6) stand for text inside them.
    p.drawRect(8, 8, 47, 67);
    for (int y = 14; y < 70; y += 6)
        p.drawLine(12, y, 51, y);
    return picture;
}

}  // namespace

CListPrintSetup::CListPrintSetup(QWidget* parent)
    : CDialog(IDD, parent), m_tab(new QTabWidget(this)) {
    setWindowTitle(QStringLiteral("List print"));
    // Each margin starts at 10 mm until the caller overwrites m_rcMargin before the dialog opens.
    m_rcMargin.left = m_rcMargin.top = m_rcMargin.right = m_rcMargin.bottom = 10;
    SetControlId(m_tab, IDC_TAB);
    m_tab->addTab(BuildFontsPage(), QStringLiteral("Headers and Fonts"));
    m_tab->addTab(BuildMarginsPage(), QStringLiteral("Margins"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* print = buttons->addButton(QStringLiteral("Print"), QDialogButtonBox::AcceptRole);
    SetControlId(print, IDOK);
    // As the default button, Print is what Enter triggers, so Enter runs the same margin check.
    print->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    SetControlId(cancel, IDCANCEL);
    QPushButton* setup = buttons->addButton(QStringLiteral("Printer setup"), QDialogButtonBox::ActionRole);
    SetControlId(setup, IDC_PRINTER_SETUP);
    connect(print, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(setup, &QPushButton::clicked, this, [this] { OnPrinterSetup(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tab);
    layout->addWidget(buttons);
}

CListPrintSetup::~CListPrintSetup() = default;

QWidget* CListPrintSetup::BuildFontsPage() {
    auto* page = new QWidget;
    SetControlId(page, IDD_PAGE_FONTS);
    m_fontHeader = new CFontCombo(page);
    SetControlId(m_fontHeader, IDC_HEADER_FONT);
    m_sizeHeader = MakeSizeBox(page, IDC_HEADER_SIZE);
    m_textHeader = new QLineEdit(page);
    SetControlId(m_textHeader, IDC_HEADER_TEXT);
    m_fontContent = new CFontCombo(page);
    SetControlId(m_fontContent, IDC_CONTENT_FONT);
    m_sizeContent = MakeSizeBox(page, IDC_CONTENT_SIZE);
    m_pageFormat = new QLineEdit(page);
    SetControlId(m_pageFormat, IDC_PAGE_FORMAT);
    m_fontFooter = new CFontCombo(page);
    SetControlId(m_fontFooter, IDC_FOOTER_FONT);
    m_sizeFooter = MakeSizeBox(page, IDC_FOOTER_SIZE);
    m_textFooter = new QLineEdit(page);
    SetControlId(m_textFooter, IDC_FOOTER_TEXT);
    // Only the header font box is connected, so only the header text previews its font.
    connect(m_fontHeader, &CComboBox::SelChange, this, [this] { OnSelchangeHeaderFont(); });

    auto* grid = new QGridLayout(page);
    int row = 0;
    // The lambda captures `row` by reference, so each call lays out one grid row and moves on; the
    // lines between it add the full-width text rows.
    auto addRow = [&](const char* label, QWidget* font, QWidget* size) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), page), row, 0);
        grid->addWidget(font, row, 1);
        grid->addWidget(size, row, 2);
        ++row;
    };
    addRow("Header font:", m_fontHeader, m_sizeHeader);
    grid->addWidget(m_textHeader, row++, 1, 1, 2);
    addRow("Content font:", m_fontContent, m_sizeContent);
    grid->addWidget(new QLabel(QStringLiteral("Page format:"), page), row, 0);
    grid->addWidget(m_pageFormat, row++, 1, 1, 2);
    addRow("Footer font:", m_fontFooter, m_sizeFooter);
    grid->addWidget(m_textFooter, row++, 1, 1, 2);
    return page;
}

QWidget* CListPrintSetup::BuildMarginsPage() {
    auto* page = new QWidget;
    SetControlId(page, IDD_PAGE_MARGINS);
    m_marginTop = MakeMarginBox(page, IDC_MARGIN_TOP);
    m_marginRight = MakeMarginBox(page, IDC_MARGIN_RIGHT);
    m_marginLeft = MakeMarginBox(page, IDC_MARGIN_LEFT);
    m_marginBottom = MakeMarginBox(page, IDC_MARGIN_BOTTOM);
    auto* picture = new QLabel(page);
    picture->setPixmap(PagePicture());

    auto* grid = new QGridLayout(page);
    // The picture spans grid rows 2 to 4 in the middle column, with Top above it, Bottom below,
    // and Left and Right beside it.
    grid->addWidget(new QLabel(QStringLiteral("Top"), page), 0, 1, Qt::AlignHCenter);
    grid->addWidget(m_marginTop, 1, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Left"), page), 2, 0);
    grid->addWidget(m_marginLeft, 3, 0);
    grid->addWidget(picture, 2, 1, 3, 1, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("Right"), page), 2, 2);
    grid->addWidget(m_marginRight, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("Bottom"), page), 5, 1, Qt::AlignHCenter);
    grid->addWidget(m_marginBottom, 6, 1, Qt::AlignHCenter);
    return page;
}

bool CListPrintSetup::OnInitDialog() {
    // The font boxes are filled first, because SelectFont searches their items.
    for (CFontCombo* box : {m_fontHeader, m_fontContent, m_fontFooter})
        box->InitFonts();
    SelectFont(m_fontHeader, m_strFontHeader);
    SelectFont(m_fontContent, m_strFontContent);
    SelectFont(m_fontFooter, m_strFontFooter);
    ShowSize(m_sizeHeader, m_nSizeHeader);
    ShowSize(m_sizeContent, m_nSizeContent);
    ShowSize(m_sizeFooter, m_nSizeFooter);
    m_textHeader->setText(QString::fromStdString(m_strHeader));
    m_textFooter->setText(QString::fromStdString(m_strFooter));
    m_pageFormat->setText(QString::fromStdString(m_strPageFormat));
    m_marginTop->setValue(m_rcMargin.top);
    m_marginRight->setValue(m_rcMargin.right);
    m_marginLeft->setValue(m_rcMargin.left);
    m_marginBottom->setValue(m_rcMargin.bottom);
    m_tab->setCurrentIndex(0);
    return true;
}

bool CListPrintSetup::ReadMargin(QSpinBox* box, std::int32_t& value) {
    bool ok = false;
    // cleanText drops the spin box's prefix and suffix, and the value is checked against 0...300,
    // not the box's wider 0...999 range.
    const int v = box->cleanText().trimmed().toInt(&ok);
    if (ok && v >= kMinMargin && v <= kMaxMargin) {
        value = v;
        return true;
    }
    // On a bad value the Margins tab is shown and the box's text selected, so the user can type
    // over it at once.
    AfxMessageBox("Please enter an integer between 0 and 300.", MB_OK | MB_ICONEXCLAMATION);
    m_tab->setCurrentIndex(1);
    box->setFocus();
    box->selectAll();
    return false;
}

void CListPrintSetup::OnOK() {
    RECT margins;
    // The || chain stops at the first bad margin, so the user sees one message; the values go into
    // a local RECT so m_rcMargin stays unchanged unless all four are valid.
    if (!ReadMargin(m_marginTop, margins.top) || !ReadMargin(m_marginRight, margins.right) ||
        !ReadMargin(m_marginLeft, margins.left) || !ReadMargin(m_marginBottom, margins.bottom))
        return;
    m_rcMargin = margins;
    m_strFontHeader = SelectedFont(m_fontHeader, m_strFontHeader);
    m_strFontContent = SelectedFont(m_fontContent, m_strFontContent);
    m_strFontFooter = SelectedFont(m_fontFooter, m_strFontFooter);
    // A size box holding no number yields 0 here.
    m_nSizeHeader = LeadingInt(m_sizeHeader->currentText().toStdString());
    m_nSizeContent = LeadingInt(m_sizeContent->currentText().toStdString());
    m_nSizeFooter = LeadingInt(m_sizeFooter->currentText().toStdString());
    m_strHeader = m_textHeader->text().toStdString();
    m_strFooter = m_textFooter->text().toStdString();
    m_strPageFormat = m_pageFormat->text().toStdString();
    // The base OnOK runs only after every member has been written back, so a caller that reads
    // them on IDOK sees the new values.
    CDialog::OnOK();
}

void CListPrintSetup::OnPrinterSetup() {
    PrintRequest request;
    // The printer may be null; which printer is then used is left to the prompter.
    request.printer = m_pPrinter;
    request.flags = PD_PRINTSETUP;
    request.parent = this;
    GetPrompter().ShowPrintDialog(request);
}

void CListPrintSetup::OnSelchangeHeaderFont() {
    const int index = m_fontHeader->GetCurSel();
    if (index == CB_ERR)
        return;
    QFont font(QString::fromStdString(m_fontHeader->GetLBText(index)));
    const int height = LeadingInt(m_sizeHeader->currentText().toStdString());
    if (height > 0)
        font.setPixelSize(height);
    m_textHeader->setFont(font);
}
