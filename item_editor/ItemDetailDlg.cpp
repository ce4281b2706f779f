/*
 * The Details page of an item: text fields and an importance list whose edits are written straight
 * through the owning list form's Write calls as they happen. Each field keeps a last-written copy
 * in a string member. The Set methods fill a field and its copy under m_bLoading, so the change
 * signals they cause are ignored, and OnFieldEdited writes only when the text differs from the
 * copy. FillImportance reads the importance list from tblWeighting, and the held relevance is
 * shown by list position. The browse and preview buttons fill or read the audio and help fields.
 */
#include "item_editor/ItemDetailDlg.h"

#include "item_editor/MainListForm.h"
#include "platform/base/AppFolder.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/media/SndPlaySound.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/TextEdit.h"
#include "store/core/OleDbErrors.h"
#include "store/core/TextWidths.h"
#include "store/item/ItemModel.h"
#include "store/itemdlg/ItemDialogPictures.h"
#include "widgets/HyperLink.h"
#include "widgets/SXButton.h"
#include "widgets/TextLimit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Ordering by ID makes list position n the entry with the n-th lowest ID; SetImportance selects by
// that position.
constexpr const char* kWeightingSql = "SELECT ID, Weight, Description FROM tblWeighting ORDER BY ID;";
// Pairs of description and pattern separated by '|', ended by "||".
constexpr const char* kAudioFilter = "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*||";
constexpr const char* kWebFilter =
    "Web Files (.htm;.html;.htx;.asp;.alx;.stm;.shtml)|*.htm;*.html;*.htx;*.asp;*.alx;*.stm;*.shtml|"
    "All Files (*.*)|*.*||";

// A multi-line text as stored: Windows line ends.
std::string StoredLines(const QString& shown) {
    QString text = shown;
    // "a\nb" is stored as "a\r\nb", four characters, which is the length the width limit counts.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toStdString();
}
QString ShownLines(const std::string& stored) {
    QString text = QString::fromStdString(stored);
    // The reverse of StoredLines, so a stored text shows with plain line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// A field that stops at its column's width.
QLineEdit* LimitedEdit(QWidget* parent, int id, std::size_t width, const char* what) {
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    LimitTextBox(edit, width, what);
    return edit;
}

CSXButton* PictureButton(QWidget* parent, int id, const char* text, UINT bitmap, const char* tip) {
    auto* button = new CSXButton(parent);
    SetControlId(button, id);
    button->setText(QString::fromUtf8(text));
    button->SetMaskedBitmap(LoadItemBitmap(bitmap), 16, 16, kAudioMask);
    button->setToolTip(QString::fromUtf8(tip));
    // Keeps these buttons from becoming the dialog's default button when they take focus, so Enter
    // in a field does not press them.
    button->setAutoDefault(false);
    return button;
}

QLabel* Explanation(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

CItemDetailDlg::CItemDetailDlg(CMainListForm* owner, QWidget* parent)
    : CItemPage(IDD, owner, parent),
      m_pImportance(new QComboBox(this)),
      m_pPreviewUrl(PictureButton(this, IDC_PREVIEW_URL, "Preview URL", IDB_BROWSE, "Click to preview HTML file")),
      m_pPreviewAudio(PictureButton(this, IDC_PREVIEW_AUDIO, "Preview Audio", IDB_AUDIO, "Click to play audio file")),
      m_pBrowseUrl(PictureButton(this, IDC_BROWSE_URL, "Browse for URL", IDB_BROWSE, "Click to browse for URL")),
      m_pBrowseFile(
          PictureButton(this, IDC_BROWSE_FILE, "Browse for file", IDB_BROWSE, "Click to browse for audio file")),
      m_pAlternateName(
          LimitedEdit(this, IDC_ALTERNATE_NAME, widths::tblITEM::AlternateName, "The alternate name")),
      m_pAudio(LimitedEdit(this, IDC_AUDIO_REFERENCE, widths::tblITEM::AudioRef, "The audio reference")),
      m_pHelp(LimitedEdit(this, IDC_HELP_REFERENCE, widths::tblITEM::HelpURL, "The help reference")),
      m_pReferences(new CPlainTextEdit(this)) {
    SetControlId(m_pImportance, IDC_IMPORTANCE);
    SetControlId(m_pReferences, IDC_REFERENCES);
    // Stored with CR LF line ends, as a Windows text box gives them.
    LimitTextBox(m_pReferences, widths::tblITEM::References, "The literature reference", LineEnds::Windows);
    m_pImportance->setToolTip(QStringLiteral("Select item importance"));
    // Tab moves focus out of the box instead of typing a tab character.
    m_pReferences->setTabChangesFocus(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    // The name field, from CItemPage, heads the page.
    layout->addWidget(m_pNameEdit);
    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Alternate name:"), this), row, 0);
    // Each label sits in column 0 and its field spans columns 1 and 2, with any explanation on the
    // row below.
    grid->addWidget(m_pAlternateName, row++, 1, 1, 2);
    grid->addWidget(Explanation(this, "Alternate name for the item. (common or scientific name, etc.)"), row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Importance:"), this), row, 0);
    grid->addWidget(m_pImportance, row++, 1, 1, 2);
    grid->addWidget(
        Explanation(this, "This is an optional weighting for the relative frequency or importance of the item."), row++,
        1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Audio reference:"), this), row, 0);
    // The audio and help fields take column 1 only: the browse button shares their row in column
    // 2, and the preview button sits in column 2 on the next row, which the second row++ moves
    // past.
    grid->addWidget(m_pAudio, row, 1);
    grid->addWidget(m_pBrowseFile, row++, 2);
    grid->addWidget(m_pPreviewAudio, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Help reference:"), this), row, 0);
    grid->addWidget(m_pHelp, row, 1);
    grid->addWidget(m_pBrowseUrl, row++, 2);
    grid->addWidget(m_pPreviewUrl, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Literature reference:"), this), row, 0, Qt::AlignTop);
    grid->addWidget(m_pReferences, row++, 1, 1, 2);
    grid->addWidget(Explanation(this, "Additional reference notes for the item (book title, author, page numbers, etc.)"),
                    row++, 1, 1, 2);
    // Only the field column grows when the page widens.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid, 1);

    // textEdited fires only on user edits, not on setText, so filling a line edit writes nothing
    // back; the references box's textChanged does fire on setPlainText, which the m_bLoading check
    // covers.
    for (QLineEdit* edit : {m_pAlternateName, m_pAudio, m_pHelp})
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { OnFieldEdited(edit); });
    connect(m_pReferences, &QPlainTextEdit::textChanged, this, [this] { OnFieldEdited(m_pReferences); });
    // activated fires only on a user's choice, not on setCurrentIndex from SetImportance.
    connect(m_pImportance, &QComboBox::activated, this, [this] { OnSelchangeImportance(); });
    connect(m_pBrowseFile, &QPushButton::clicked, this, [this] { OnBrowseFile(); });
    connect(m_pBrowseUrl, &QPushButton::clicked, this, [this] { OnBrowseUrl(); });
    connect(m_pPreviewAudio, &QPushButton::clicked, this, [this] { OnPreviewAudio(); });
    connect(m_pPreviewUrl, &QPushButton::clicked, this, [this] { OnPreviewUrl(); });
}

void CItemDetailDlg::OnSetUp() {
    FillImportance();   // the importance shown is 5 until an item comes
    m_bModified = false;
}

HRESULT CItemDetailDlg::FillImportance() {
    CItemModel* model = m_pOwner->Model();
    // Cleared first, so a closed database leaves the list empty and returns S_FALSE.
    m_pImportance->clear();
    if (!model->IsOpen())
        return S_FALSE;
    CSession session;
    CCommand command;
    HRESULT hr = session.Open(model->m_dataSource);
    if (SUCCEEDED(hr))
        hr = command.Open(session, kWeightingSql);
    // A missing table is logged and returned with the list empty, and the held relevance is not
    // applied.
    if (hr == DB_E_NOTABLE) {
        std::fprintf(stderr, "Tovcatalog: %s has no importance table (tblWeighting); the importance list is empty.\n",
                     model->m_strPath.c_str());
        return hr;
    }
    // If the open failed, the loop starts from that failure and never runs. Each row read sets hr
    // to S_OK, so an open table with no rows still returns S_OK.
    for (HRESULT row = SUCCEEDED(hr) ? command.MoveFirst() : hr; row == S_OK; row = command.MoveNext()) {
        std::int32_t id = 0;
        std::int16_t weight = 0;
        std::string description;
        command.GetInt32(1, id);
        command.GetInt16(2, weight);
        command.GetString(3, description, 50);
        // Weight 3 with description "Common" shows "3: Common", and the entry carries its ID as
        // item data.
        m_pImportance->addItem(QString::asprintf("%d: %s", weight, description.c_str()), id);
        hr = S_OK;
    }
    // Reapplies the held relevance to the refilled list: the default 5.0 selects position 5 if
    // there are at least six entries, otherwise nothing.
    SetImportance(m_fRelevance);
    // Reached only when opening the session or the query failed with something other than a
    // missing table.
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return hr;
    }
    return S_OK;
}

void CItemDetailDlg::SetItem(long /*iid*/, const std::string& name) {
    // The item id is not used; all detail fields are cleared and the page is unmodified, while the
    // importance keeps its current value.
    SetName(name);
    SetAlternateName({});
    SetAudioReference({});
    SetHelpReference({});
    SetReferences({});
    m_bModified = false;
}

void CItemDetailDlg::SetAlternateName(const std::string& text) {
    // m_bLoading is held for the scope of the call, so change signals raised by filling the field
    // are ignored; the other Set methods do the same.
    CRunningFlag loading(m_bLoading);
    m_strAlternateName = text;
    m_pAlternateName->setText(QString::fromStdString(text));
}

void CItemDetailDlg::SetReferences(const std::string& text) {
    CRunningFlag loading(m_bLoading);
    m_strReferences = text;
    m_pReferences->setPlainText(ShownLines(text));
}

void CItemDetailDlg::SetAudioReference(const std::string& text) {
    CRunningFlag loading(m_bLoading);
    m_strAudioRef = text;
    m_pAudio->setText(QString::fromStdString(text));
}

void CItemDetailDlg::SetHelpReference(const std::string& text) {
    CRunningFlag loading(m_bLoading);
    m_strHelpRef = text;
    m_pHelp->setText(QString::fromStdString(text));
}

void CItemDetailDlg::SetImportance(float relevance) {
    m_fRelevance = relevance;
    // 3.9 gives position 3. A value past the last entry, a negative below -1 or NaN selects
    // nothing (-1), while -0.5 truncates to -0 and so selects position 0.
    const double position = std::trunc(static_cast<double>(relevance));
    const bool exists = position >= 0 && position < m_pImportance->count();
    m_pImportance->setCurrentIndex(exists ? static_cast<int>(position) : -1);
}

void CItemDetailDlg::TakeControlValues() {
    m_strAlternateName = m_pAlternateName->text().toStdString();
    m_strAudioRef = m_pAudio->text().toStdString();
    m_strHelpRef = m_pHelp->text().toStdString();
    // The references are taken in their stored CR LF form.
    m_strReferences = ReferencesText();
}

std::string CItemDetailDlg::ReferencesText() const { return StoredLines(m_pReferences->toPlainText()); }

bool CItemDetailDlg::OnChangeName() {
    if (!CItemPage::OnChangeName())
        return false;
    // A name change counts as a modification only when the base accepts it.
    m_bModified = true;
    return true;
}

void CItemDetailDlg::OnFieldEdited(QWidget* field) {
    // Ignores signals raised while a Set method fills a field.
    if (m_bLoading)
        return;
    if (field == m_pReferences) {
        const std::string text = ReferencesText();
        // An edit that leaves the stored form unchanged writes nothing.
        if (text == m_strReferences)
            return;
        m_strReferences = text;
        m_bModified = true;
        m_pOwner->WriteReferences(text);
        return;
    }
    // Holds because, apart from the references box, only the three line edits are connected here.
    const auto* edit = static_cast<QLineEdit*>(field);
    const std::string text = edit->text().toStdString();
    // Any edit other than the alternate name and audio fields falls to the help reference.
    std::string* value = edit == m_pAlternateName ? &m_strAlternateName : edit == m_pAudio ? &m_strAudioRef : &m_strHelpRef;
    if (text == *value)
        return;
    *value = text;
    m_bModified = true;
    if (edit == m_pAlternateName)
        m_pOwner->WriteAlternateName(text);
    else if (edit == m_pAudio)
        m_pOwner->WriteAudioRef(text);
    else
        m_pOwner->WriteHelpUrl(text);
}

void CItemDetailDlg::OnSelchangeImportance() {
    if (m_bLoading || m_pImportance->currentIndex() < 0)
        return;
    // The entry's text begins with its weight.
    const std::string text = m_pImportance->currentText().toStdString();
    // strtof reads the leading weight: "3: Common" gives 3.0, so Relevance gets the weight and not
    // the ID or list position.
    m_fRelevance = std::strtof(text.c_str(), nullptr);
    m_pOwner->WriteRelevance(m_fRelevance);
}

void CItemDetailDlg::OnBrowseFile() { BrowseInto(m_pAudio, kAudioFilter, "Select Audio File"); }

void CItemDetailDlg::OnBrowseUrl() { BrowseInto(m_pHelp, kWebFilter, "Select HTML File"); }

void CItemDetailDlg::BrowseInto(QLineEdit* field, const char* filter, const char* title) {
    CFileDialog dialog(true, {}, {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
    dialog.m_ofn.initialFolder = GetApplicationFolder();
    dialog.m_ofn.title = title;
    if (dialog.DoModal() != IDOK)
        return;
    // setText raises no textEdited signal, so the write is made by the explicit OnFieldEdited call
    // below.
    field->setText(QString::fromStdString(dialog.GetPathName()).left(field->maxLength()));
    OnFieldEdited(field);
    // The page is marked modified even when the path chosen equals the one already held.
    m_bModified = true;
}

void CItemDetailDlg::OnPreviewAudio() {
    // Reads the fields first, so the preview uses the text shown.
    TakeControlValues();
    // SND_ASYNC returns at once, and SND_NODEFAULT plays nothing when the file cannot be played.
    sndPlaySound(m_strAudioRef.c_str(), SND_ASYNC | SND_NODEFAULT);
}

void CItemDetailDlg::OnPreviewUrl() {
    TakeControlValues();
    // Stored text is never made into a command line: it goes to the desktop's
    // opener as its one argument, or not at all.
    CHyperLink::OpenLink(m_strHelpRef);
}
