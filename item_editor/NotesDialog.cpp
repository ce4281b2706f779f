/*
 * Shows an item's notes in a rich edit control and writes each change straight to the owner's row,
 * in the form the notes arrived in: RTF, or plain text while plain text loses nothing.
 * OnChangeNotes measures every change through StoredForm and StoredChars. A change that passes the
 * column and grows the notes is undone by TakeBackChange from m_strTaken; one that passes it
 * without growing stays on the page with m_bUnstored set until MayLeave, SayUnstored or the next
 * SetItem reports it. ShowCount follows every load so m_strTaken, m_nCharCount and m_nShownLength
 * describe what the control shows, and each load the page makes itself runs under a CRunningFlag
 * on m_bLoading, which OnChangeNotes returns on.
 */
#include "item_editor/NotesDialog.h"

#include "item_editor/MainListForm.h"
#include "platform/base/AppFolder.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "store/core/TextWidths.h"
#include "widgets/AutoRichEditCtrl.h"
#include "widgets/FontCombo.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

// Characters as the column counts them: code points of the UTF-8 text.
std::size_t StoredChars(const std::string& text) {
    // A byte whose top two bits are 10 is a UTF-8 continuation byte, so "é" (C3 A9) counts once.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string NotesTooLongText(const std::string& what) {
    return "The notes keep at most " + std::to_string(widths::tblITEM::Notes) +
           " characters as they are stored, their formatting included; " + what;
}

// The line end plain notes keep: the one they came with (CR LF when they have none).
std::string LineEndOf(const std::string& text) {
    // CR LF is tested before a lone LF because "\r\n" also contains '\n': "a\r\nb" must give CR
    // LF, not LF.
    if (text.find("\r\n") != std::string::npos)
        return "\r\n";
    if (text.find('\n') != std::string::npos)
        return "\n";
    if (text.find('\r') != std::string::npos)
        return "\r";
    // Text without any line break, empty notes included, gets CR LF.
    return "\r\n";
}

// `text` (paragraphs ended by CR LF) with the paragraphs ended by `eol`.
std::string WithLineEnds(const std::string& text, const std::string& eol) {
    if (eol == "\r\n")
        return text;
    std::string out;
    out.reserve(text.size());
    // Each CR LF becomes `eol`, so "a\r\nb" with "\n" gives "a\nb"; the text after the last CR LF
    // is appended by the npos count before the loop breaks.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        out.append(text, at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos)
            break;
        out += eol;
        at = end + 2;
    }
    return out;
}

}  // namespace

CNotesDialog::CNotesDialog(CMainListForm* owner, QWidget* parent)
    : CItemPage(IDD, owner, parent),
      m_pToolBar(new QToolBar(this)),
      m_pFont(new CFontCombo(this)),
      m_pSize(new QComboBox(this)),
      m_pEdit(new CAutoRichEditCtrl(this)),
      m_pCount(new QLineEdit(this)) {
    SetControlId(m_pFont, IDC_FONT);
    SetControlId(m_pSize, IDC_SIZE);
    SetControlId(m_pEdit, IDC_NOTES);
    SetControlId(m_pCount, IDC_COUNT);
    m_pCount->setReadOnly(true);
    m_pFont->setToolTip(QStringLiteral("Select font"));
    m_pSize->setToolTip(QStringLiteral("Select font size"));
    m_pSize->setEditable(true);
    m_pSize->setInsertPolicy(QComboBox::NoInsert);
    // After any tool, Open and Save included, the tool check states and the font and size boxes
    // are read again from the selection.
    m_tools = AddNotesTools(m_pToolBar, ID_FIRST_TOOL, [this](NotesTool tool) {
        if (tool == NotesTool::Open)
            OnFileOpen();
        else if (tool == NotesTool::Save)
            OnFileSave();
        else
            ApplyNotesTool(m_pEdit, tool);
        OnSelChangeNotes();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(m_pNameEdit);
    auto* tools = new QHBoxLayout;
    tools->addWidget(m_pToolBar);
    tools->addWidget(m_pFont);
    tools->addWidget(m_pSize);
    tools->addStretch(1);
    layout->addLayout(tools);
    layout->addWidget(m_pEdit, 1);
    auto* countRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Char count:"), this);
    SetControlId(label, IDC_COUNT_LABEL);
    countRow->addWidget(label);
    countRow->addWidget(m_pCount);
    countRow->addStretch(1);
    layout->addLayout(countRow);

    connect(m_pEdit, &CRichEditCtrl::Change, this, [this] { OnChangeNotes(); });
    connect(m_pEdit, &CRichEditCtrl::SelChange, this, [this](SELCHANGE*, LRESULT* result) {
        OnSelChangeNotes();
        if (result != nullptr)
            *result = 0;
    });
    connect(m_pFont, &QComboBox::activated, this, [this] {
        if (m_pFont->currentIndex() >= 0)
            m_pEdit->SetFontName(m_pFont->currentText().toStdString());
    });
    connect(m_pSize, &QComboBox::activated, this, [this](int index) {
        // Only an entry of the list: what is typed into the box stays a text.
        if (index < 0 || m_pSize->currentText() != m_pSize->itemText(index))
            return;
        // toInt gives 0 for a non-number, which the test below drops.
        const int points = m_pSize->itemText(index).toInt();
        if (points > 0)
            m_pEdit->SetFontSize(points);
    });
}

void CNotesDialog::OnSetUp() {
    m_pFont->InitFonts();
    // Arial is preselected only when the font list holds it; otherwise the selection is left as
    // InitFonts made it.
    const int arial = m_pFont->FindStringExact(-1, "Arial");
    if (arial >= 0)
        m_pFont->SetCurSel(arial);
    for (const char* size : {"6", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22"})
        m_pSize->addItem(QString::fromUtf8(size));
    m_pSize->setCurrentText(QStringLiteral("12"));
    // Change and selection notices must be on for OnChangeNotes and OnSelChangeNotes to run at
    // all.
    m_pEdit->SetEventMask(m_pEdit->GetEventMask() | ENM_CHANGE | ENM_UPDATE | ENM_SELCHANGE);
    m_pEdit->LimitText(0);
}

int CNotesDialog::SetItem(long /*iid*/, const std::string& name, const std::string& notes) {
    // This must precede TakeForm, which clears m_bUnstored: afterwards the held notes could no
    // longer be reported.
    SayUnstoredNotes();
    SetName(name);
    CRunningFlag loading(m_bLoading);
    m_strNotes = notes;
    m_pEdit->SetText(notes);
    m_pEdit->SetModify(false);
    // TakeForm runs before StoredForm, which reads m_bPlainForm and m_strLineEnd.
    TakeForm(notes);
    ShowCount(StoredForm());
    m_bModified = false;
    return 0;
}

void CNotesDialog::TakeForm(const std::string& notes) {
    // New notes are written as RTF, as they always were.
    m_bPlainForm = !notes.empty() && !IsRtfText(notes);
    // Kept even for RTF notes, where StoredForm never uses it.
    m_strLineEnd = LineEndOf(notes);
    m_bUnstored = false;
}

std::string CNotesDialog::StoredForm() {
    // The RTF is read first because the plain-text test compares against it.
    const std::string rtf = m_pEdit->GetRTF(SF_RTF);
    if (!m_bPlainForm)
        return rtf;
    // Plain notes stay plain while plain text holds all there is: a page given
    // the same text as plain text would write the same RTF.
    const std::string text = m_pEdit->GetRTF(SF_TEXT);
    // The hidden probe is built on first need as a child of this page and reused afterwards.
    if (m_pPlainProbe == nullptr) {
        m_pPlainProbe = new CAutoRichEditCtrl(this);
        m_pPlainProbe->hide();
    }
    m_pPlainProbe->SetText(text);
    // Bolding one word, for example, makes the two RTFs differ, and the notes are then stored as
    // RTF from here on.
    if (m_pPlainProbe->GetRTF(SF_RTF) != rtf)
        return rtf;
    // The control gives CR LF paragraphs; these go back to the line end the notes arrived with.
    return WithLineEnds(text, m_strLineEnd);
}

void CNotesDialog::ShowCount(const std::string& stored) {
    // Characters, not bytes: a UTF-8 continuation byte starts no character.
    m_nCharCount = static_cast<int>(StoredChars(stored));
    m_pCount->setText(QString::number(m_nCharCount));
    // m_strTaken is what TakeBackChange restores, and m_nShownLength is its baseline for measuring
    // growth.
    m_strTaken = stored;
    m_nShownLength = m_pEdit->GetTextLength();
}

void CNotesDialog::OnChangeNotes() {
    // A notice without the modify flag is not a user edit since the last reset.
    if (m_bLoading || !m_pEdit->GetModify())
        return;
    const std::string notes = StoredForm();
    const int chars = static_cast<int>(StoredChars(notes));
    const bool fits = chars <= static_cast<int>(widths::tblITEM::Notes);
    // Notes another writer stored in fewer characters than this page writes them
    // may pass the width as this page would store them: a change that does not
    // make them longer is still taken, so that they can be made to fit.
    if (!fits && chars > m_nCharCount) {
        TakeBackChange();
        return;
    }
    // Cleared so that the next notice is measured only after a new edit.
    m_pEdit->SetModify(false);
    ShowCount(notes);
    m_bUnstored = !fits;
    if (!fits)
        return;
    // Only fitting notes reach the row, so m_strNotes is always the last stored form.
    m_strNotes = notes;
    m_bModified = true;
    m_pOwner->WriteNotes(m_strNotes);
}

std::string CNotesDialog::UnstoredText(const std::string& then) const {
    // m_nCharCount is the held notes' count, since ShowCount ran for them.
    return NotesTooLongText("the notes as changed need " + std::to_string(m_nCharCount) + " and " + then);
}

void CNotesDialog::SayUnstoredNotes() {
    if (!m_bUnstored)
        return;
    // Cleared before the box, so it is said once.
    m_bUnstored = false;
    AfxMessageBox(UnstoredText("have not been stored."), MB_OK | MB_ICONINFORMATION);
}

bool CNotesDialog::MayLeave() {
    if (!m_bUnstored)
        return true;
    // No keeps the held notes and blocks leaving; Yes restores m_strNotes, the form the row holds.
    if (AfxMessageBox(UnstoredText("cannot be stored until they are shortened.\n\nDrop the change to the notes?"),
                      MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return false;
    // The page shows again what the row holds: nothing is gone that the user
    // does not see gone.
    {
        CRunningFlag loading(m_bLoading);
        m_pEdit->SetText(m_strNotes);
        m_pEdit->SetModify(false);
    }
    // Re-derives the form from the stored notes and clears m_bUnstored.
    TakeForm(m_strNotes);
    ShowCount(StoredForm());
    return true;
}

void CNotesDialog::SayUnstored() {
    if (m_bUnstored)
        AfxMessageBox(UnstoredText("cannot be stored until they are shortened: they are not saved, and stay "
                                   "on the page."),
                      MB_OK | MB_ICONINFORMATION);
}

void CNotesDialog::TakeBackChange() {
    long start = 0;
    long end = 0;
    m_pEdit->GetSel(start, end);
    // The growth in shown characters since the last count: 1 for a key, the pasted length for a
    // paste, 0 for a format change.
    const long grown = m_pEdit->GetTextLength() - m_nShownLength;
    {
        CRunningFlag loading(m_bLoading);
        m_pEdit->SetText(m_strTaken);
        m_pEdit->SetModify(false);
        // The caret goes back to where the insertion began: length 100, 50 pasted at 10, caret at
        // 60, giving 10, clamped to the restored text.
        const long back = std::clamp(start - std::max(grown, 0L), 0L, m_pEdit->GetTextLength());
        m_pEdit->SetSel(back, back);
    }
    if (grown <= 1)
        MessageBeep(MB_OK);
    else
        AfxMessageBox(NotesTooLongText("what was pasted would pass that and has not been taken."),
                      MB_OK | MB_ICONINFORMATION);
}

void CNotesDialog::OnSelChangeNotes() {
    UpdateNotesTools(m_tools, m_pEdit);
    // The font box keeps its entry when the selection's face is not listed.
    const int face = m_pFont->FindStringExact(-1, m_pEdit->GetSelectionFontName());
    if (face >= 0)
        m_pFont->SetCurSel(face);
    m_pSize->setCurrentText(QString::number(m_pEdit->GetSelectionFontSize()));
}

void CNotesDialog::OnFileOpen() {
    const std::string current = StoredForm();
    std::string text = current;
    bool read = false;
    // `text` starts as the current stored form; `read` says whether a file's text replaced it.
    if (!OpenNotesFile(this, text, read))
        return;
    // The file's raw characters are checked before anything is loaded, so a long file leaves the
    // page untouched.
    if (read && StoredChars(text) > widths::tblITEM::Notes) {
        AfxMessageBox(NotesTooLongText("the notes of this file would pass that and have not been taken."),
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (read) {
        {
            CRunningFlag loading(m_bLoading);
            m_pEdit->SetRTF(IsRtfText(text) ? SF_RTF : SF_TEXT, text);
            m_pEdit->SetModify(false);
        }
        TakeForm(text);
        // Reopening the notes the row holds marks nothing and writes nothing.
        if (text != m_strNotes) {
            m_bModified = true;
            m_strNotes = text;
            m_pOwner->WriteNotes(text);
        }
    }
    // Runs in every case that passes the checks above, so the count and the takeback baseline
    // follow the control.
    ShowCount(StoredForm());
}

void CNotesDialog::OnFileSave() {
    // Always RTF, whether or not the notes are stored as plain text.
    SaveNotesFile(this, m_pEdit->GetRTF(SF_RTF), GetApplicationFolder());
}
