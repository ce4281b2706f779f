// CRemedyViewDlg: the read-only data sheet of one item - its name as the window
// title, its notes as rich text, its attribute states grouped by attribute, its
// alternate name, literature reference and web link, and a button that plays its
// audio file. Built for an item of an item database (by IID) or, as a preview of
// an item not stored yet, from seven texts.
//
// Contract:
//  - The attribute states are one line "Attribute:" per attribute the item has
//    links of (once, the links read in attribute order), followed by a line
//    "\t<state>" for each of those links whose state the attribute still has; a
//    link of an unknown attribute adds nothing. Lines end in "\r\n".
//  - Notes that begin with "{\rtf1" in any letter case are shown as rich text,
//    others as plain text.
//  - The web link opens through the hyperlink control's opener (only web, mail and
//    document links; widgets/HyperLink.h). The audio button plays the audio file
//    asynchronously (sndPlaySound): a file that is missing or no sound plays
//    nothing and shows nothing. For an item without an audio file the button is
//    disabled; in preview mode it stays enabled.
//  - The window's placement comes from and goes to the host program's profile,
//    section "ItemWindow" (DialogPlacement.h), written when the sheet closes.
//  - An item the file no longer holds (another program deleted it since it was
//    shown) has no sheet: DoModal says so in the words of the grids' Delete
//    (kDeletedBehindText) and returns IDCANCEL without showing the window;
//    IsItemGone() then tells the caller, which shows what is stored.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/Dialog.h"

#include <string>

class CAutoRichEditCtrl;
class CHyperLink;
class CItemDatabase;
class CSXButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The item's attribute states as the sheet lists them (the first point above) into
// `text`; the read's result, its failures shown.
HRESULT ReadItemAttributeStates(const CItemDatabase& db, long iid, std::string& text);

class CRemedyViewDlg : public CDialog {
    Q_OBJECT
public:
    enum {
        IDD = 1409,
        IDC_STATES = 4003,
        IDC_ICON = 4006,
        IDC_LINK = 4010,
        IDC_WEB = 4013,
        IDC_NOTES = 4014,
        IDC_AUDIO = 4016,
        IDC_ALTERNATE_NAME = 4046,
        IDC_REFERENCES = 4050,
        IDC_ALTERNATE_LABEL = 4054,
        IDC_REFERENCES_LABEL = 4056,
    };
    static constexpr const char* kProfileSection = "ItemWindow";

    CRemedyViewDlg(CItemDatabase* db, long iid, QWidget* parent = nullptr);
    // Preview mode: the sheet of an item that is not stored.
    CRemedyViewDlg(const std::string& name, const std::string& alternateName, const std::string& notes,
                   const std::string& states, const std::string& audio, const std::string& link,
                   const std::string& references, QWidget* parent = nullptr);
    ~CRemedyViewDlg() override;

    // Fills the sheet with the item as the file holds it now: the result of
    // reading its links, E_FAIL without a database or when the file holds no such
    // item.
    HRESULT LoadItem(long iid);

    // Shows the sheet modally; see the contract for an item that is gone.
    int DoModal();
    bool IsItemGone() const { return m_bItemGone; }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnBtnPreviewaudio();

    const std::string& GetAttributeStates() const { return m_strAttributeStates; }

protected:
    // Keeps the window's placement; runs as the sheet closes.
    void OnDestroy();
    // Shows the members in their controls.
    void UpdateControls();

private:
    void BuildControls();
    void ShowNotes();

    std::string m_strItemName;
    std::string m_strAudioFile;
    std::string m_strLink;
    std::string m_strNotes;
    std::string m_strAttributeStates;
    std::string m_strReferences;
    std::string m_strAlternateName;
    long m_lIID;
    CItemDatabase* m_pDatabase;
    bool m_bAlwaysOnTop = false;
    bool m_bItemGone = false;

    CSXButton* m_btnAudio = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_webLabel = nullptr;
    CHyperLink* m_link = nullptr;
    CAutoRichEditCtrl* m_notes = nullptr;
    QPlainTextEdit* m_states = nullptr;
    QPlainTextEdit* m_references = nullptr;
    QLineEdit* m_alternateName = nullptr;
};
