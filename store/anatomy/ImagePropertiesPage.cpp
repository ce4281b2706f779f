/*
 * Builds the read-only "General" page and the one-page sheet that shows it. The page keeps a
 * record's values in plain members: SetFromImage copies them in, and OnInitDialog calls
 * UpdateData(false) to write them into the controls. Those controls carry the IDC_ ids that
 * UpdateData uses in both directions. PropertiesDialog builds the sheet on the stack, runs it
 * modally and then drops it.
 */
#include "store/anatomy/ImagePropertiesPage.h"

#include "platform/ui/TextEdit.h"
#include "store/protocol/TovricImage.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>

namespace {

// Dialog units of the page's font in pixels.
int DluX(int x) { return x * 3 / 2; }
// Integer division truncates: DluY(186) is 2418 / 8 = 302.
int DluY(int y) { return y * 13 / 8; }

// The id set here is the one UpdateData passes to GetDlgItemText and SetDlgItemText.
QLineEdit* ReadOnlyEdit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    SetControlId(edit, id);
    return edit;
}

// std::stoi reads leading digits and throws on text with none or on a value outside int, so "12
// px" gives 12 while "", "abc" and "99999999999" give 0.
int ToInt(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// The sheet around the one page.
class CImagePropertiesSheet : public CDialog {
public:
    // The page is made without a parent and handed to the tab widget, which becomes its Qt parent;
    // its values are set now so they are in place for its OnInitDialog.
    CImagePropertiesSheet(const std::string& caption, const CTovricImage& image)
        : CDialog(0), m_page(new CImagePropertiesPage) {
        setWindowTitle(QString::fromStdString(caption));
        m_page->SetFromImage(image);
        auto* tabs = new QTabWidget(this);
        tabs->addTab(m_page, QStringLiteral("General"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(tabs);
        layout->addWidget(CreateOkCancelButtons());
    }

private:
    CImagePropertiesPage* m_page;
};

}  // namespace

CImagePropertiesPage::CImagePropertiesPage(QWidget* parent) : CDialog(IDD, parent) {
    setWindowFlags(Qt::Widget);   // a page lives inside its sheet
    setWindowTitle(QStringLiteral("General"));
    setMinimumSize(DluX(186), DluY(186));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Image name:"), ReadOnlyEdit(this, IDC_IMAGE_NAME));
    form->addRow(QStringLiteral("Image code:"), ReadOnlyEdit(this, IDC_IMAGE_CODE));
    form->addRow(QStringLiteral("Width:"), ReadOnlyEdit(this, IDC_WIDTH));
    form->addRow(QStringLiteral("Height:"), ReadOnlyEdit(this, IDC_HEIGHT));
    form->addRow(QStringLiteral("Uncompressed size:"), ReadOnlyEdit(this, IDC_UNCOMPRESSED_SIZE));
    form->addRow(QStringLiteral("Number of points:"), ReadOnlyEdit(this, IDC_NUMBER_OF_POINTS));
    auto* alternate = new QCheckBox(QStringLiteral("Alternate View"), this);
    // Disabled, so the flag can be seen but not changed.
    alternate->setEnabled(false);
    SetControlId(alternate, IDC_ALTERNATE_VIEW);
    form->addRow(alternate);
    auto* notes = new CPlainTextEdit(this);
    notes->setReadOnly(true);
    SetControlId(notes, IDC_NOTES);
    form->addRow(QStringLiteral("Notes:"), notes);
}

// Copies into members only; the controls keep their text until UpdateData(false) runs.
void CImagePropertiesPage::SetFromImage(const CTovricImage& image) {
    m_strImageName = image.m_strImageName;
    m_strImageCode = image.m_strImageCode;
    m_strNotes = image.m_strNotes;
    m_bDetailImage = image.m_bIsDetailImage;
    m_nWidth = image.m_nWidth;
    m_nHeight = image.m_nHeight;
    m_nUncompressedSize = image.m_nUncompressedSize;
    m_nPointCount = image.m_nPointCount;
}

void CImagePropertiesPage::UpdateData(bool saveAndValidate) {
    // Each table pairs a control id with its member, so one loop per kind serves both directions;
    // a new field needs an entry here and a row in the constructor.
    struct Text { int id; std::string* value; } const texts[] = {
        {IDC_IMAGE_NAME, &m_strImageName}, {IDC_IMAGE_CODE, &m_strImageCode}, {IDC_NOTES, &m_strNotes}};
    struct Number { int id; int* value; } const numbers[] = {
        {IDC_WIDTH, &m_nWidth}, {IDC_HEIGHT, &m_nHeight}, {IDC_UNCOMPRESSED_SIZE, &m_nUncompressedSize},
        {IDC_NUMBER_OF_POINTS, &m_nPointCount}};
    for (const Text& t : texts) {
        if (saveAndValidate)
            *t.value = GetDlgItemText(t.id);
        else
            SetDlgItemText(t.id, *t.value);
    }
    // Numbers go out through std::to_string and come back through ToInt, so edited text that is
    // not a number reads back as 0.
    for (const Number& n : numbers) {
        if (saveAndValidate)
            *n.value = ToInt(GetDlgItemText(n.id));
        else
            SetDlgItemText(n.id, std::to_string(*n.value));
    }
    if (saveAndValidate)
        m_bDetailImage = IsDlgButtonChecked(IDC_ALTERNATE_VIEW);
    else
        CheckDlgButton(IDC_ALTERNATE_VIEW, m_bDetailImage);
}

bool CImagePropertiesPage::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateData(false);
    return true;
}

// The caption is the record's name plus " Properties"; the result of DoModal is ignored and the
// page's members are never copied back, so the record stays as it was.
void CTovricImage::PropertiesDialog() const {
    CImagePropertiesSheet sheet(m_strImageName + " Properties", *this);
    sheet.DoModal();
}
