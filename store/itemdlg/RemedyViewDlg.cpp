/*
 * Shows one item read-only, either as the file stores it or, in preview mode, from texts the
 * caller passes. Both constructors build the same controls. DoModal first checks that a stored
 * item still exists. OnInitDialog then fills the controls, either through LoadItem, which rereads
 * the item and its tblDESCR links, or straight from the preview members. UpdateControls and
 * ShowNotes only copy the string members into the controls, so the members must be set first. The
 * placement and the always-on-top flag are read on opening and written back by OnDestroy on either
 * way of closing.
 */
#include "store/itemdlg/RemedyViewDlg.h"

#include "platform/base/Result.h"
#include "platform/data/Command.h"
#include "platform/data/Session.h"
#include "platform/media/SndPlaySound.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/TextEdit.h"
#include "store/core/OleDbErrors.h"
#include "store/item/ItemDatabase.h"
#include "store/item/ItemRecords.h"
#include "store/itemdlg/DialogPlacement.h"
#include "store/itemdlg/ItemDialogPictures.h"
#include "widgets/AutoRichEditCtrl.h"
#include "widgets/HyperLink.h"
#include "widgets/RecordGrid.h"
#include "widgets/SXButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Ordering by CID keeps each attribute's links together, which lets each heading be written once.
// CSID orders the states under it.
constexpr const char* kItemLinksSql = "SELECT * FROM tblDESCR WHERE IID = ? ORDER BY CID, CSID;";

// Multi-line texts keep Windows line ends; the edit fields want plain ones.
QString ShownText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    // Only "\r\n" pairs become "\n"; a lone "\r" is kept.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

QPlainTextEdit* ReadOnlyText(QWidget* parent, int lines) {
    auto* edit = new CPlainTextEdit(parent);
    edit->setReadOnly(true);
    // The height fits exactly `lines` text lines plus both frames and an 8-pixel margin. Example:
    // with 16-pixel line spacing and a 1-pixel frame, 6 lines give 96 + 2 + 8 = 106 pixels.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 2 * edit->frameWidth() + 8);
    return edit;
}

}  // namespace

HRESULT ReadItemAttributeStates(const CItemDatabase& db, long iid, std::string& text) {
    HRESULT hr = S_OK;
    // Cleared first, so a failed read leaves an empty text rather than the caller's old one.
    text.clear();
    try {
        CSession session;
        CCommand command;
        hr = session.Open(db.m_dataSource);
        if (SUCCEEDED(hr))
            hr = command.Open(session, kItemLinksSql, {CDBValue::Integer(iid)});
        if (SUCCEEDED(hr))
            hr = command.MoveFirst();
        std::string lastName;
        CDescrRecord link;
        // The loop runs only while each move returns exactly S_OK. Any other result ends it, and a
        // success among those becomes S_OK below.
        for (; hr == S_OK; hr = command.MoveNext()) {
            // Each row starts from a cleared record, so a field this row leaves unset keeps no
            // value from the previous row.
            link.ClearRecord();
            link.GetRow(command);
            if (!link.m_CID.Usable())
                continue;
            const CChar* attribute = db.m_pCharList->GetCharFromId(link.m_CID.value);
            if (attribute == nullptr)
                continue;
            // Example: links (CID 3, CSID 1), (3, 2) and (5, 1), under attributes A and B, give
            // "A:", a tab line for each of A's two states, "B:" and one tab line, each ending in
            // "\r\n". The heading is written even when none of the attribute's states matches.
            if (attribute->m_CharName != lastName) {
                text += attribute->m_CharName + ":\r\n";
                lastName = attribute->m_CharName;
            }
            // A link with an unusable CSID still writes its attribute's heading, but no state
            // line.
            for (const CCharState* state : attribute->m_States)
                if (link.m_CSID.Usable() && state->m_CID == link.m_CID.value && state->m_CSID == link.m_CSID.value)
                    text += "\t" + state->m_CharStateName + "\r\n";
        }
        // Failures show their error records here, so callers need not show them.
        if (FAILED(hr))
            DisplayOLEDBErrorRecords(hr);
        else
            hr = S_OK;
    } catch (const std::exception&) {
        ShowCaughtException();
        hr = E_FAIL;
    }
    return hr;
}

// Stored mode: the fields stay empty until OnInitDialog loads the item with this IID.
CRemedyViewDlg::CRemedyViewDlg(CItemDatabase* db, long iid, QWidget* parent)
    : CDialog(IDD, parent), m_lIID(iid), m_pDatabase(db) {
    BuildControls();
}

// Preview mode sets IID 0 and no database. DoModal and OnInitDialog take this as the sign not to
// read the file.
CRemedyViewDlg::CRemedyViewDlg(const std::string& name, const std::string& alternateName, const std::string& notes,
                               const std::string& states, const std::string& audio, const std::string& link,
                               const std::string& references, QWidget* parent)
    : CDialog(IDD, parent), m_strItemName(name), m_strAudioFile(audio), m_strLink(link), m_strNotes(notes),
      m_strAttributeStates(states), m_strReferences(references), m_strAlternateName(alternateName), m_lIID(0),
      m_pDatabase(nullptr) {
    BuildControls();
}

CRemedyViewDlg::~CRemedyViewDlg() = default;

void CRemedyViewDlg::BuildControls() {
    setWindowTitle(tr("Tovric Item Viewer"));
    setSizeGripEnabled(true);
    const QIcon icon = LoadItemIcon(IDI_ITEM_VIEW);
    setWindowIcon(icon);

    m_notes = new CAutoRichEditCtrl(this);
    m_notes->SetReadOnly(true);
    m_states = ReadOnlyText(this, 6);
    m_alternateName = new QLineEdit(this);
    m_alternateName->setReadOnly(true);
    m_references = ReadOnlyText(this, 3);
    m_webLabel = new QLabel(tr("Web:"), this);
    m_link = new CHyperLink(this);
    m_icon = new QLabel(this);
    m_icon->setPixmap(icon.pixmap(32, 32));
    m_btnAudio = new CSXButton(this);
    // A text placeholder until OnInitDialog clears it and gives the button its masked audio
    // bitmap.
    m_btnAudio->setText(QStringLiteral("..."));
    auto* alternateLabel = new QLabel(tr("Alternate name:"), this);
    auto* referencesLabel = new QLabel(tr("Literature reference:"), this);
    auto* close = new QPushButton(tr("&Close"), this);
    close->setDefault(true);

    SetControlId(m_notes, IDC_NOTES);
    SetControlId(m_states, IDC_STATES);
    SetControlId(alternateLabel, IDC_ALTERNATE_LABEL);
    SetControlId(m_alternateName, IDC_ALTERNATE_NAME);
    SetControlId(referencesLabel, IDC_REFERENCES_LABEL);
    SetControlId(m_references, IDC_REFERENCES);
    SetControlId(m_webLabel, IDC_WEB);
    SetControlId(m_link, IDC_LINK);
    SetControlId(m_icon, IDC_ICON);
    SetControlId(m_btnAudio, IDC_AUDIO);
    SetControlId(close, IDOK);
    connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_btnAudio, &QPushButton::clicked, this, [this] { OnBtnPreviewaudio(); });

    // From top to bottom; only the notes grow in height, the fields widen with
    // the window, labels, icon and buttons keep their size.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_notes, 1);
    layout->addWidget(m_states);
    auto* alternateRow = new QHBoxLayout;
    alternateRow->addWidget(alternateLabel);
    alternateRow->addWidget(m_alternateName, 1);
    layout->addLayout(alternateRow);
    layout->addWidget(referencesLabel);
    layout->addWidget(m_references);
    auto* webRow = new QHBoxLayout;
    webRow->addWidget(m_webLabel);
    webRow->addWidget(m_link, 1);
    layout->addLayout(webRow);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(m_icon);
    bottomRow->addWidget(m_btnAudio);
    bottomRow->addStretch(1);
    bottomRow->addWidget(close);
    layout->addLayout(bottomRow);
    resize(420, 520);
}

int CRemedyViewDlg::DoModal() {
    // An item another program deleted would show as an empty, untitled sheet.
    if (m_lIID != 0 && m_pDatabase != nullptr) {
        CItem stored;
        // Only S_FALSE, meaning the file holds no such item, stops here. Any other result goes on
        // to the dialog.
        if (m_pDatabase->ReadStoredItem(m_lIID, stored) == S_FALSE) {
            m_bItemGone = true;
            AfxMessageBox(kDeletedBehindText, MB_OK | MB_ICONEXCLAMATION);
            return IDCANCEL;
        }
    }
    return CDialog::DoModal();
}

bool CRemedyViewDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The wait cursor lasts until the item and its links have been read.
    CWaitCursor wait;
    m_notes->setToolTip(tr("Notes for item"));
    m_states->setToolTip(tr("Attribute states for item"));
    m_alternateName->setToolTip(tr("Alternate name for item"));
    m_references->setToolTip(tr("References for item"));
    m_btnAudio->setToolTip(tr("Click to play audio file"));

    m_btnAudio->setText(QString());
    m_btnAudio->SetMaskedBitmap(LoadItemBitmap(IDB_AUDIO), 16, 16, kAudioMask);

    // m_lIID tells the two modes apart. A preview leaves the audio button enabled, because only
    // LoadItem sets its state.
    if (m_lIID != 0) {
        LoadItem(m_lIID);
    } else {
        setWindowTitle(QString::fromStdString(m_strItemName));
        m_link->setText(QString::fromStdString(m_strLink));
        m_link->SetURL(m_strLink);
        UpdateControls();
        ShowNotes();
    }
    // Restores the saved placement and keeps the always-on-top flag for OnDestroy to write back.
    m_bAlwaysOnTop = LoadDialogPlacement(this, kProfileSection);
    return true;
}

HRESULT CRemedyViewDlg::LoadItem(long iid) {
    // The sheet shows the item as stored, not the copy in memory read when the
    // database was opened: another program may have changed, added or deleted it
    // since, as the grids show.
    CItem stored;
    // Returns before touching any control, so a failure leaves the sheet as it was.
    if (m_pDatabase == nullptr || m_pDatabase->ReadStoredItem(iid, stored) != S_OK)
        return E_FAIL;
    const CItem* item = &stored;
    setWindowTitle(QString::fromStdString(item->m_ItemName));
    m_strNotes = item->m_Notes;
    m_strAlternateName = item->m_AlternateName;
    m_strReferences = item->m_References;
    m_strLink = item->m_HelpURL;
    m_strAudioFile = item->m_AudioRef;
    m_link->setText(QString::fromStdString(m_strLink));
    m_link->SetURL(m_strLink);
    // The button is usable only when there is an audio file name.
    m_btnAudio->setEnabled(!m_strAudioFile.empty());

    // The states are read after the other fields are set, and the controls are filled even if that
    // read failed. So the item's other data still show, and the read's result is what is returned.
    const HRESULT hr = ReadItemAttributeStates(*m_pDatabase, iid, m_strAttributeStates);
    UpdateControls();
    ShowNotes();
    return hr;
}

void CRemedyViewDlg::UpdateControls() {
    m_states->setPlainText(ShownText(m_strAttributeStates));
    m_references->setPlainText(ShownText(m_strReferences));
    m_alternateName->setText(QString::fromStdString(m_strAlternateName));
}

void CRemedyViewDlg::ShowNotes() {
    m_notes->SetText(m_strNotes);
}

void CRemedyViewDlg::OnBtnPreviewaudio() {
    // SND_ASYNC returns at once while the sound plays. SND_NODEFAULT keeps a missing file from
    // playing the system's default sound.
    sndPlaySound(m_strAudioFile.c_str(), SND_ASYNC | SND_NODEFAULT);
}

void CRemedyViewDlg::OnDestroy() {
    SaveDialogPlacement(this, kProfileSection, m_bAlwaysOnTop);
}

void CRemedyViewDlg::OnOK() {
    // The placement is saved before the base class closes the window. OnCancel does the same, so
    // either way of closing keeps it.
    OnDestroy();
    CDialog::OnOK();
}

void CRemedyViewDlg::OnCancel() {
    OnDestroy();
    CDialog::OnCancel();
}
