/*
 * A five-page wizard that collects a new item's name, notes, attribute states and links, then
 * stores the item in the database. CWizardSheet stacks the pages in order and moves between them
 * with Back and Next. The pages share no state but the sheet's CItem: they read it when shown and
 * write their fields back into it when left. A page's OnInitPage runs once, on its first
 * activation, and always before its first OnSetActive. Finish checks the notes length, adds the
 * item, writes one link row per chosen attribute state, and records the outcome in the sheet's
 * flags.
 */
#include "store/itemdlg/NewItemWizard.h"

#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/Session.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/TextEdit.h"
#include "store/core/OleDbErrors.h"
#include "store/core/TextWidths.h"
#include "store/item/ItemDatabase.h"
#include "store/item/ItemModel.h"
#include "store/item/ItemNameClaim.h"
#include "store/item/ReferringRows.h"
#include "store/itemdlg/ItemStateTree.h"
#include "store/itemdlg/NotesTools.h"
#include "store/itemdlg/RemedyViewDlg.h"
#include "widgets/AutoRichEditCtrl.h"
#include "widgets/ErrorUI.h"
#include "widgets/FontCombo.h"
#include "widgets/TextLimit.h"

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Used as the plain window title, as the heading of the first page, and as the prefix of every
// title that Activate sets.
constexpr const char* kWizardTitle = "Tovric New Item Wizard";
constexpr const char* kProceed = "Click Next to proceed to the next step.";
constexpr const char* kEntryError = "Error entering item into database.";

// Appends a label and a line edit to the body's vertical layout and tags the edit with its control
// id. Constructor initializer lists call it in member order, so the fields appear top to bottom in
// that order.
QLineEdit* Field(QWidget* body, const char* label, int id, bool readOnly = false) {
    body->layout()->addWidget(new QLabel(QString::fromUtf8(label), body));
    auto* edit = new QLineEdit(body);
    edit->setReadOnly(readOnly);
    SetControlId(edit, id);
    body->layout()->addWidget(edit);
    return edit;
}

// Qt's toStdString yields UTF-8, which is the encoding that CharacterCount below expects.
std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// Characters, not bytes: a plain-text note may hold letters of several bytes.
std::size_t CharacterCount(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "aé" is the
    // bytes 0x61 0xC3 0xA9; 0xA9 & 0xC0 is 0x80, so that byte is skipped and the count is 2.
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

}  // namespace

// --- the page base ---------------------------------------------------------------------

CWizardPage::CWizardPage(UINT templateId, CWizardSheet* sheet, CItemDatabase* db, const char* step,
                         const char* proceed)
    : m_pSheet(sheet), m_pDatabase(db), m_heading(new QLabel(this)), m_templateId(templateId),
      m_body(new QWidget(this)) {
    // Left-hand band of the page: a fixed 90-pixel coloured label beside the text column.
    auto* picture = new QLabel(this);
    SetControlId(picture, IDC_PICTURE);
    picture->setFixedWidth(90);
    picture->setStyleSheet("background: #2050a0;");
    SetControlId(m_heading, IDC_HEADING);
    QFont bold = m_heading->font();
    bold.setBold(true);
    // The heading is bold and three points larger than the label's default font.
    bold.setPointSize(bold.pointSize() + 3);
    m_heading->setFont(bold);
    auto* stepText = new QLabel(QString::fromUtf8(step), this);
    stepText->setWordWrap(true);
    SetControlId(stepText, IDC_STEP);
    auto* proceedText = new QLabel(QString::fromUtf8(proceed), this);
    SetControlId(proceedText, IDC_PROCEED);
    // Body is given an empty vertical layout with no margins. Each page constructor then fills it
    // through Body(), and it takes all the spare height of the column (stretch 1).
    new QVBoxLayout(m_body);
    m_body->layout()->setContentsMargins(0, 0, 0, 0);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    auto* column = new QVBoxLayout;
    column->addWidget(m_heading);
    column->addWidget(stepText);
    column->addWidget(m_body, 1);
    column->addWidget(proceedText);
    layout->addLayout(column, 1);
}

// Precondition: the sheet was built with a non-null item, because this dereferences it without a
// check.
CItem& CWizardPage::Item() const {
    return *m_pSheet->m_pItem;
}

// Each page calls this from OnSetActive. It sets the window title to "<title> -- <part>", shows or
// enables the buttons named by the flags, and puts the heading text on the page.
void CWizardPage::Activate(const char* part, DWORD buttons, const std::string& heading) {
    m_pSheet->SetTitle(StrFormat("%s -- %s", kWizardTitle, part));
    m_pSheet->SetWizardButtons(buttons);
    m_heading->setText(QString::fromStdString(heading));
}

// --- page 1: the name ------------------------------------------------------------------

CIntroPage::CIntroPage(CWizardSheet* sheet, CItemDatabase* db)
    : CWizardPage(IDD, sheet, db, "Step 1: Enter the name of the new item. The alternate name is optional.", kProceed),
      m_name(Field(Body(), "Name:", IDC_NAME)), m_alternate(Field(Body(), "Alternate name:", IDC_ALTERNATE)),
      m_database(Field(Body(), "Current database:", IDC_DATABASE, true)) {
    // The trailing stretch keeps the three fields at the top instead of spreading them over the
    // page.
    static_cast<QVBoxLayout*>(Body()->layout())->addStretch(1);
    LimitTextBox(m_name, widths::tblITEM::ItemName, "The item name");
    LimitTextBox(m_alternate, widths::tblITEM::AlternateName, "The alternate name");
}

// Runs once; the read-only field shows the path of the database the item will go into.
void CIntroPage::OnInitPage() {
    m_database->setText(QString::fromStdString(m_pDatabase->m_strPath));
}

// Only Next is offered, so Back can never be used from the first page. The fields are reloaded
// from the item on every visit, which keeps what was accepted earlier.
void CIntroPage::OnSetActive() {
    Activate("Start", PSWIZB_NEXT, kWizardTitle);
    m_name->setText(QString::fromStdString(Item().m_ItemName));
    m_alternate->setText(QString::fromStdString(Item().m_AlternateName));
}

bool CIntroPage::OnWizardNext() {
    // The name is checked and stored trimmed. The alternate name is stored exactly as typed.
    const std::string name = Trim(Text(m_name));
    if (name.empty()) {
        AfxMessageBox("Please enter a name for the item.", MB_OK);
        m_name->setFocus();
        return false;
    }
    // The name as AddNewItem will store it, compared as AddNewItem's claim compares
    // names: in any letter case and either form of its accents, by keys each of
    // which is its name's (another program may have written them since the file
    // was opened).
    KeyItemNames(m_pDatabase->m_dataSource);
    // A fresh session is opened for every check, so the lookup sees the file as it is now.
    CSession session;
    long holder = 0;
    std::string held;
    HRESULT hr = session.Open(m_pDatabase->m_dataSource);
    if (SUCCEEDED(hr))
        hr = FindItemNamed(session, name, 0, holder, held);
    // A failed open or a failed lookup keeps the user on the page after showing the OLE DB error
    // records.
    if (FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return false;
    }
    // S_OK means an item with this name was found. Any other success result lets the page move on.
    if (hr == S_OK) {
        AfxMessageBox("This item name is already in the database. Please enter a unique name for the item.",
                      MB_OK);
        m_name->setFocus();
        return false;
    }
    Item().m_ItemName = name;
    Item().m_AlternateName = Text(m_alternate);
    return true;
}

// --- page 2: the notes -----------------------------------------------------------------

CNotesPage::CNotesPage(CWizardSheet* sheet, CItemDatabase* db)
    : CWizardPage(IDD, sheet, db, "Step 2: Edit a description for this item. ", kProceed),
      m_edit(new CAutoRichEditCtrl(Body())), m_font(new CFontCombo(Body())), m_size(new QComboBox(Body())),
      m_count(new QLineEdit(Body())) {
    // The count field is read-only; ShowCount fills it.
    SetControlId(m_edit, IDC_NOTES);
    SetControlId(m_font, IDC_FONT);
    SetControlId(m_size, IDC_SIZE);
    SetControlId(m_count, IDC_COUNT);
    m_count->setReadOnly(true);
    m_font->setToolTip(tr("Select font"));
    m_size->setToolTip(tr("Select font size"));

    auto* bar = new QToolBar(Body());
    // AddNotesTools reports each tool as an enum. The callback turns it back into the command id
    // ID_OPEN + tool, and OnCommand reverses that.
    m_tools = AddNotesTools(bar, ID_OPEN, [this](NotesTool tool) { OnCommand(ID_OPEN + static_cast<int>(tool)); });
    auto* tools = new QHBoxLayout;
    tools->addWidget(m_font);
    tools->addWidget(m_size);
    tools->addWidget(bar, 1);
    static_cast<QVBoxLayout*>(Body()->layout())->addLayout(tools);
    Body()->layout()->addWidget(m_edit);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(tr("Buffer count (4096 max.):"), Body()));
    countRow->addWidget(m_count);
    countRow->addStretch(1);
    static_cast<QVBoxLayout*>(Body()->layout())->addLayout(countRow);

    // The SelChange handler sets the notification result to 0 when one is supplied, after syncing
    // the toolbar and combos.
    connect(m_edit, &CRichEditCtrl::Change, this, [this] { OnChangeNotes(); });
    connect(m_edit, &CRichEditCtrl::SelChange, this, [this](SELCHANGE*, LRESULT* result) {
        OnSelChangeNotes();
        if (result != nullptr)
            *result = 0;
    });
    connect(m_font, &QComboBox::activated, this, [this] { m_edit->SetFontName(m_font->currentText().toStdString()); });
    connect(m_size, &QComboBox::activated, this, [this] {
        // toInt returns 0 for text that is not a number, so the guard ignores that case.
        const int points = m_size->currentText().toInt();
        if (points > 0)
            m_edit->SetFontSize(points);
    });
}

void CNotesPage::OnInitPage() {
    // Runs once: fills the font list, selects Arial only if it is present, loads the size choices,
    // and turns on change and selection events so the Change and SelChange handlers fire.
    m_strNotes = Item().m_Notes;
    ShowCount(m_strNotes.size());
    m_font->InitFonts();
    const int arial = m_font->FindStringExact(-1, "Arial");
    if (arial >= 0)
        m_font->SetCurSel(arial);
    for (const char* size : {"6", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22"})
        m_size->addItem(QString::fromUtf8(size));
    m_size->setCurrentText("12");
    m_edit->SetEventMask(m_edit->GetEventMask() | ENM_CHANGE | ENM_UPDATE | ENM_SELCHANGE);
    m_edit->LimitText(0);
}

void CNotesPage::OnSetActive() {
    Activate("Notes", PSWIZB_BACK | PSWIZB_NEXT, Item().m_ItemName);
    // Every visit reloads the notes from the item. Clearing the modify flag afterwards means later
    // changes come only from the user.
    m_strNotes = Item().m_Notes;
    m_edit->SetRTF(SF_RTF, m_strNotes);
    m_edit->SetModify(false);
    ShowCount(m_strNotes.size());
}

// Shows a length in bytes. Elsewhere the caller passes the RTF string's size, not a count of
// characters.
void CNotesPage::ShowCount(std::size_t length) {
    m_count->setText(QString::number(length));
}

void CNotesPage::OnChangeNotes() {
    // Returns early unless the control says it was modified. It then copies the RTF and clears the
    // flag, so the next edit triggers another copy. The count tracks the RTF text, markup
    // included.
    if (!m_edit->GetModify())
        return;
    m_strNotes = m_edit->GetRTF(SF_RTF);
    m_edit->SetModify(false);
    ShowCount(m_strNotes.size());
}

// Refreshes the tool states every time. The font and size combos follow the selection only when
// text is actually selected.
void CNotesPage::OnSelChangeNotes() {
    UpdateNotesTools(m_tools, m_edit);
    if (!m_edit->GetSelText().empty()) {
        const int face = m_font->FindStringExact(-1, m_edit->GetSelectionFontName());
        if (face >= 0)
            m_font->SetCurSel(face);
        m_size->setCurrentText(QString::number(m_edit->GetSelectionFontSize()));
    }
}

void CNotesPage::OnCommand(int id) {
    // Inverts the mapping from the constructor, id - ID_OPEN. Open and Save need the page, and
    // every other tool goes to ApplyNotesTool. Afterwards the tools and combos are refreshed to
    // match the new formatting.
    const auto tool = static_cast<NotesTool>(id - ID_OPEN);
    if (tool == NotesTool::Open)
        OnOpen();
    else if (tool == NotesTool::Save)
        OnSave();
    else
        ApplyNotesTool(m_edit, tool);
    OnSelChangeNotes();
}

void CNotesPage::OnOpen() {
    // The current editor text is captured before OpenNotesFile is called. The editor is replaced
    // only when the call succeeds and reports that a file was read. IsRtfText decides whether the
    // file is loaded as RTF or as plain text.
    m_strNotes = m_edit->GetRTF(SF_RTF);
    bool read = false;
    if (!OpenNotesFile(this, m_strNotes, read))
        return;
    if (read)
        m_edit->SetRTF(IsRtfText(m_strNotes) ? SF_RTF : SF_TEXT, m_strNotes);
    ShowCount(m_edit->GetRTF(SF_TEXT).size());
}

void CNotesPage::OnSave() {
    m_strNotes = m_edit->GetRTF(SF_RTF);
    SaveNotesFile(this, m_strNotes);
}

// Both Next and Back store the notes, so they survive a round trip. OnSetActive reloads them from
// the item when the page is shown again.
void CNotesPage::LeavePage() {
    Item().m_Notes = m_strNotes;
}

bool CNotesPage::OnWizardNext() {
    LeavePage();
    return true;
}

bool CNotesPage::OnWizardBack() {
    LeavePage();
    return true;
}

// --- page 3: the attribute states ------------------------------------------------------

CDescrTreePage::CDescrTreePage(CWizardSheet* sheet, CItemDatabase* db)
    : CWizardPage(IDD, sheet, db, "Step 3: Check the attribute states that apply to this item.", kProceed),
      m_tree(new CItemStateTree(Body())) {
    SetControlId(m_tree, IDC_TREE);
    Body()->layout()->addWidget(m_tree);
    auto* meridians = new QPushButton(tr("Select All Meridians"), Body());
    SetControlId(meridians, IDC_MERIDIANS);
    meridians->setAutoDefault(false);
    Body()->layout()->addWidget(meridians);
    connect(meridians, &QPushButton::clicked, this, [this] { m_tree->SelectAllMeridians(); });
}

void CDescrTreePage::OnInitPage() {
    // Shows a wait cursor while the tree loads from the database. The page is passed in so the
    // tree can send it TovricSaveCurRecMsg.
    CWaitCursor wait;
    m_tree->Initialize(m_pDatabase, this, 1);
}

void CDescrTreePage::OnSetActive() {
    Activate("Description", PSWIZB_BACK | PSWIZB_NEXT, Item().m_ItemName);
}

LRESULT CDescrTreePage::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only TovricSaveCurRecMsg is handled: it is passed to CItemStateTree::RecordChosenState with
    // its parameters. Any other message returns 0.
    if (message == TovricSaveCurRecMsg)
        return CItemStateTree::RecordChosenState(m_pDatabase, wParam, lParam);
    return 0;
}

// --- page 4: the links -----------------------------------------------------------------

CLinksPage::CLinksPage(CWizardSheet* sheet, CItemDatabase* db)
    : CWizardPage(IDD, sheet, db, "Step 4: Enter additional information for this item if available.", kProceed),
      m_references(new CPlainTextEdit(Body())), m_url(nullptr), m_audio(nullptr) {
    Body()->layout()->addWidget(new QLabel(tr("Literature reference:"), Body()));
    SetControlId(m_references, IDC_REFERENCES);
    LimitTextBox(m_references, widths::tblITEM::References, "The literature reference");
    Body()->layout()->addWidget(m_references);
    // Builds the label, a line edit, and a "..." browse button with a tooltip for each link field.
    // It returns the edit and the button so the caller can keep the edit and wire up the button.
    auto row = [this](const char* label, int id, int browseId, const char* tip) {
        Body()->layout()->addWidget(new QLabel(QString::fromUtf8(label), Body()));
        auto* line = new QHBoxLayout;
        auto* edit = new QLineEdit(Body());
        SetControlId(edit, id);
        auto* browse = new QPushButton("...", Body());
        browse->setAutoDefault(false);
        browse->setToolTip(QString::fromUtf8(tip));
        SetControlId(browse, browseId);
        line->addWidget(edit, 1);
        line->addWidget(browse);
        static_cast<QVBoxLayout*>(Body()->layout())->addLayout(line);
        return std::make_pair(edit, browse);
    };
    auto [url, browseUrl] = row("Web page or file URL:", IDC_URL, IDC_BROWSE_URL, "Click to browse for URL/file");
    auto [audio, browseAudio] =
        row("Wave file for item audio:", IDC_AUDIO, IDC_BROWSE_AUDIO, "Click to browse for audio file");
    // m_url and m_audio stay null until this point, so the length limits are applied only after
    // the rows exist.
    m_url = url;
    m_audio = audio;
    LimitTextBox(m_url, widths::tblITEM::HelpURL, "The web page or file URL");
    LimitTextBox(m_audio, widths::tblITEM::AudioRef, "The wave file name");
    connect(browseUrl, &QPushButton::clicked, this, [this] {
        Browse(m_url, "Select HTML File",
               "Web Files (.htm;.html;.htx;.asp;.alx;.stm;.shtml)|*.htm;*.html;*.htx;*.asp;*.alx;*.stm;*.shtml|"
               "All Files (*.*)|*.*||",
               OFN_HIDEREADONLY);
    });
    connect(browseAudio, &QPushButton::clicked, this, [this] {
        Browse(m_audio, "Select Audio File", "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*||",
               OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    });
}

void CLinksPage::OnInitPage() {
    // Filled once, on the first visit. On later visits the fields keep their edited text, which
    // LeavePage has already copied into the item.
    m_audio->setText(QString::fromStdString(Item().m_AudioRef));
    m_references->setPlainText(QString::fromStdString(Item().m_References));
    m_url->setText(QString::fromStdString(Item().m_HelpURL));
}

void CLinksPage::OnSetActive() {
    Activate("Links", PSWIZB_BACK | PSWIZB_NEXT, Item().m_ItemName);
}

void CLinksPage::Browse(QLineEdit* field, const char* title, const char* filter, DWORD flags) {
    // Stores all three fields into the item before the modal file dialog opens. A chosen path only
    // replaces the one field's text; it reaches the item at the next LeavePage.
    LeavePage();
    CFileDialog dialog(true, {}, {}, flags, filter, this);
    dialog.m_ofn.title = title;
    if (dialog.DoModal() == IDOK)
        field->setText(QString::fromStdString(dialog.GetPathName()));
}

void CLinksPage::LeavePage() {
    Item().m_AudioRef = Text(m_audio);
    Item().m_References = m_references->toPlainText().toStdString();
    Item().m_HelpURL = Text(m_url);
}

bool CLinksPage::OnWizardNext() {
    LeavePage();
    return true;
}

bool CLinksPage::OnWizardBack() {
    LeavePage();
    return true;
}

// --- page 5: finish --------------------------------------------------------------------

CLastPage::CLastPage(CWizardSheet* sheet, CItemDatabase* db)
    : CWizardPage(IDD, sheet, db,
                  "The wizard is ready to add the new item. It will be added to the database when you click "
                  "'Finish'.",
                  "Click Finish to close the wizard.") {
    // The preview button does not take Enter as an auto-default, and the stretch keeps it at the
    // top of the page.
    auto* preview = new QPushButton(tr("Preview Item Data Sheet"), Body());
    SetControlId(preview, IDC_PREVIEW);
    preview->setAutoDefault(false);
    Body()->layout()->addWidget(preview);
    static_cast<QVBoxLayout*>(Body()->layout())->addStretch(1);
    connect(preview, &QPushButton::clicked, this, [this] { OnPreview(); });
}

void CLastPage::OnSetActive() {
    // Back and Finish are offered here. SetWizardButtons hides Next and makes Finish the default
    // button.
    Activate("Notes", PSWIZB_BACK | PSWIZB_FINISH, Item().m_ItemName);
}

void CLastPage::OnPreview() {
    // Shows the data sheet built from the item's fields as they are now and from the attribute
    // list's description string. It opens modally, before anything has been stored.
    const CItem& item = Item();
    CRemedyViewDlg sheet(item.m_ItemName, item.m_AlternateName, item.m_Notes,
                         m_pDatabase->m_pCharList->GetDescrString(), item.m_AudioRef, item.m_HelpURL,
                         item.m_References, this);
    sheet.DoModal();
}

// --- the sheet -------------------------------------------------------------------------

CWizardSheet::CWizardSheet(CItemDatabase* db, CItem* item, UINT /*captionId*/, QWidget* parent, UINT firstPage)
    : CDialog(0, parent), m_pItem(item), m_pDatabase(db), m_pages(new QStackedWidget(this)),
      m_back(new QPushButton(tr("< Back"), this)), m_next(new QPushButton(tr("Next >"), this)),
      m_finish(new QPushButton(tr("Finish"), this)), m_firstPage(firstPage) {
    // Page index equals the order added: 0 name, 1 notes, 2 attribute states, 3 links, 4 finish.
    // OnWizardFinish sends the user back to index 1, and firstPage is an index into this order.
    m_pages->addWidget(new CIntroPage(this, db));
    m_pages->addWidget(new CNotesPage(this, db));
    m_pages->addWidget(new CDescrTreePage(this, db));
    m_pages->addWidget(new CLinksPage(this, db));
    m_pages->addWidget(new CLastPage(this, db));
    SetControlId(m_back, ID_WIZBACK);
    SetControlId(m_next, ID_WIZNEXT);
    SetControlId(m_finish, ID_WIZFINISH);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    SetControlId(cancel, IDCANCEL);
    // No button is an auto-default, so Enter goes to the default button that SetWizardButtons
    // chooses.
    for (QPushButton* button : {m_back, m_next, m_finish, cancel})
        button->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, [this] { OnBack(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
    // The dialog closes with ID_WIZFINISH whenever OnWizardFinish returns true. It returns true
    // after failures too, so callers must read the sheet's flags to learn what was stored.
    connect(m_finish, &QPushButton::clicked, this, [this] {
        if (OnWizardFinish())
            EndDialog(ID_WIZFINISH);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {m_back, m_next, m_finish, cancel})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    resize(640, 480);
}

CWizardSheet::~CWizardSheet() = default;

bool CWizardSheet::OnInitDialog() {
    CDialog::OnInitDialog();
    setWindowTitle(QString::fromUtf8(kWizardTitle));
    // Activation goes through SetActivePage, so the first page shown is initialized and activated
    // like any other.
    SetActivePage(static_cast<int>(m_firstPage));
    return true;
}

void CWizardSheet::showEvent(QShowEvent* event) {
    CDialog::showEvent(event);
    // When the program has command-line arguments, the wizard is moved to the top-left corner and
    // raised.
    if (QCoreApplication::arguments().size() > 1) {
        move(0, 0);
        raise();
    }
}

void CWizardSheet::SetTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

void CWizardSheet::SetWizardButtons(DWORD flags) {
    m_back->setEnabled((flags & PSWIZB_BACK) != 0);
    // The finish flag swaps Next for Finish. The button that is left visible becomes the default
    // one.
    m_next->setVisible((flags & PSWIZB_FINISH) == 0);
    m_next->setEnabled((flags & PSWIZB_NEXT) != 0);
    m_finish->setVisible((flags & PSWIZB_FINISH) != 0);
    (m_finish->isVisible() ? m_finish : m_next)->setDefault(true);
}

CWizardPage* CWizardSheet::GetPage(int index) const {
    // QStackedWidget::widget returns null for an index out of range. That makes GetPage null
    // there, and SetActivePage then returns false.
    return dynamic_cast<CWizardPage*>(m_pages->widget(index));
}

int CWizardSheet::GetActiveIndex() const {
    return m_pages->currentIndex();
}

bool CWizardSheet::SetActivePage(int index) {
    CWizardPage* page = GetPage(index);
    if (page == nullptr)
        return false;
    m_pages->setCurrentIndex(index);
    // The one-time initialization is tied to the page's flag, so OnInitPage runs exactly once, on
    // the first activation, and before that page's first OnSetActive.
    if (!page->m_bInitialized) {
        page->m_bInitialized = true;
        page->OnInitPage();
    }
    page->OnSetActive();
    return true;
}

void CWizardSheet::OnBack() {
    CWizardPage* page = GetPage(GetActiveIndex());
    // The page can veto the move, for example when validation fails. On the first and last pages a
    // step past the end finds no page and does nothing.
    if (page != nullptr && page->OnWizardBack())
        SetActivePage(GetActiveIndex() - 1);
}

void CWizardSheet::OnNext() {
    CWizardPage* page = GetPage(GetActiveIndex());
    if (page != nullptr && page->OnWizardNext())
        SetActivePage(GetActiveIndex() + 1);
}

bool CWizardSheet::OnWizardFinish() {
    // The flags are reset at the start, so each attempt reports only its own outcome.
    m_bItemAdded = false;
    m_bStatesAdded = false;
    m_bStatesGone = false;
    // Cutting RTF in the middle would damage it: the user shortens the notes.
    if (CharacterCount(m_pItem->m_Notes) > kMaxNotes) {
        // The user is returned to the notes page (index 1) and the dialog stays open.
        AfxMessageBox(kNotesTooLong, MB_OK | MB_ICONEXCLAMATION);
        SetActivePage(1);
        return false;
    }
    const HRESULT hr = m_pDatabase->AddNewItem(m_pItem);
    // A negative HRESULT is a failure. The error is shown and the dialog closes with no flag set.
    if (hr < 0) {
        ErrorUI(hr, "AddNewItem error.");
        AfxMessageBox(kEntryError, MB_OK | MB_ICONERROR);
        return true;
    }
    // Set once AddNewItem has succeeded, even if no IID came back.
    m_bItemAdded = true;
    if (m_pItem->m_IID == 0) {
        AfxMessageBox(kEntryError, MB_OK | MB_ICONERROR);
        return true;
    }
    // Each link only where the state is still in the file (ReferringRows.h): a
    // state another program deleted since the tree showed it is said, and left out.
    CSession session;
    HRESULT linked = session.Open(m_pDatabase->m_dataSource);
    std::string statesGone;
    // The loop condition stops further attributes after a failure, and the inner break stops the
    // states. If the session fails to open, no link is attempted and the open error is the one
    // shown.
    for (POSITION pos = m_pDatabase->m_pCharList->GetHeadPosition(); SUCCEEDED(linked) && pos != nullptr;) {
        const CChar* attribute = m_pDatabase->m_pCharList->GetNext(pos);
        for (long csid : attribute->m_ChosenStates) {
            if (csid == 0)
                continue;   // the root node: no state
            const LinksWritten written = InsertItemLinks(session, {m_pItem->m_IID}, attribute->m_CID, csid);
            linked = written.hr;
            if (FAILED(linked))
                break;
            // Names of states that disappeared are joined as a quoted list. Two gone states, Hot
            // and Dry, give 'Hot', 'Dry'.
            if (written.stateGone)
                statesGone += (statesGone.empty() ? "'" : ", '") + attribute->GetCharStateName(csid) + "'";
        }
    }
    if (FAILED(linked)) {
        DisplayOLEDBErrorRecords(linked);
        AfxMessageBox(kEntryError, MB_OK | MB_ICONERROR);
        return true;
    }
    if (!statesGone.empty()) {
        m_bStatesGone = true;
        // The wording is singular unless the list contains the ", " separator between two quoted
        // names.
        const bool one = statesGone.find("', '") == std::string::npos;
        AfxMessageBox(DeletedMeanwhileText((one ? "the attribute state " : "the attribute states ") + statesGone,
                                           one ? "the new item was stored without it"
                                               : "the new item was stored without them",
                                           one ? "it was shown here" : "they were shown here"),
                      MB_OK | MB_ICONEXCLAMATION);
        return true;
    }
    // Set only when every chosen link was written and no state had gone.
    m_bStatesAdded = true;
    return true;
}
