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
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string NotesTooLongText(const char* what) {
    return "The notes keep at most " + std::to_string(widths::tblITEM::Notes) +
           " characters as they are stored, their formatting included; " + what;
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
        const int points = m_pSize->itemText(index).toInt();
        if (points > 0)
            m_pEdit->SetFontSize(points);
    });
}

void CNotesDialog::OnSetUp() {
    m_pFont->InitFonts();
    const int arial = m_pFont->FindStringExact(-1, "Arial");
    if (arial >= 0)
        m_pFont->SetCurSel(arial);
    for (const char* size : {"6", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22"})
        m_pSize->addItem(QString::fromUtf8(size));
    m_pSize->setCurrentText(QStringLiteral("12"));
    m_pEdit->SetEventMask(m_pEdit->GetEventMask() | ENM_CHANGE | ENM_UPDATE | ENM_SELCHANGE);
    m_pEdit->LimitText(0);
}

int CNotesDialog::SetItem(long /*iid*/, const std::string& name, const std::string& notes) {
    SetName(name);
    CRunningFlag loading(m_bLoading);
    m_strNotes = notes;
    m_pEdit->SetText(notes);
    m_pEdit->SetModify(false);
    ShowCount();
    m_bModified = false;
    return 0;
}

void CNotesDialog::ShowCount() {
    // Characters, not bytes: a UTF-8 continuation byte starts no character.
    m_nCharCount = static_cast<int>(StoredChars(m_pEdit->GetRTF(SF_TEXT)));
    m_pCount->setText(QString::number(m_nCharCount));
    m_nShownLength = m_pEdit->GetTextLength();
}

void CNotesDialog::OnChangeNotes() {
    if (m_bLoading || !m_pEdit->GetModify())
        return;
    const std::string notes = m_pEdit->GetRTF(SF_RTF);
    if (StoredChars(notes) > widths::tblITEM::Notes) {
        TakeBackChange();
        return;
    }
    m_strNotes = notes;
    m_bModified = true;
    m_pOwner->WriteNotes(m_strNotes);
    m_pEdit->SetModify(false);
    ShowCount();
}

void CNotesDialog::TakeBackChange() {
    long start = 0;
    long end = 0;
    m_pEdit->GetSel(start, end);
    const long grown = m_pEdit->GetTextLength() - m_nShownLength;
    {
        CRunningFlag loading(m_bLoading);
        m_pEdit->SetText(m_strNotes);
        m_pEdit->SetModify(false);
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
    const int face = m_pFont->FindStringExact(-1, m_pEdit->GetSelectionFontName());
    if (face >= 0)
        m_pFont->SetCurSel(face);
    m_pSize->setCurrentText(QString::number(m_pEdit->GetSelectionFontSize()));
}

void CNotesDialog::OnFileOpen() {
    m_strNotes = m_pEdit->GetRTF(SF_RTF);
    std::string text = m_strNotes;
    bool read = false;
    if (!OpenNotesFile(this, text, read))
        return;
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
        if (text != m_strNotes) {
            m_bModified = true;
            m_strNotes = text;
            m_pOwner->WriteNotes(text);
        }
    }
    ShowCount();
}

void CNotesDialog::OnFileSave() {
    m_strNotes = m_pEdit->GetRTF(SF_RTF);
    SaveNotesFile(this, m_strNotes, GetApplicationFolder());
}
