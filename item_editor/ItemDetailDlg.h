// CItemDetailDlg: the "Details" page of the item tab form - the item's alternate
// name, importance, audio, help and literature references.
//
// Contract:
//  - Every keystroke in a field goes at once into the grid row (AlternateName,
//    AudioRef, HelpURL, References, ItemName) and marks the page modified. The
//    fields take no more than their columns hold: 50, 255, 1023 and 255 characters
//    (a line break of the literature reference counts as the two characters it is
//    stored as, "\r\n").
//  - The importance box lists tblWeighting in the order of its key as
//    "<Weight>: <Description>", each entry carrying its ID. Choosing an entry writes
//    its leading number as Relevance without marking the page modified; showing an
//    importance selects the entry at the position of its whole part (3.9 shows
//    position 3; none when there is no such entry). Without the table the box stays
//    empty and the log says why; other read failures show the error records.
//  - Browse for file and Browse for URL take a path into the audio or help
//    reference. Preview Audio plays the audio reference without waiting; Preview
//    URL opens the help reference by the hyperlink control's rules - as the one
//    argument of the desktop's opener, never through a command line - and tells
//    the user when it is refused.
#pragma once

#include "item_editor/ItemPage.h"

class CSXButton;
class QComboBox;
class QPlainTextEdit;

class CItemDetailDlg : public CItemPage {
    Q_OBJECT
public:
    enum {
        IDD = 806,
        IDC_REFERENCES = 1511,
        IDC_BROWSE_FILE = 1512,
        IDC_BROWSE_URL = 1513,
        IDC_PREVIEW_AUDIO = 1514,
        IDC_PREVIEW_URL = 1515,
        IDC_IMPORTANCE = 1516,
        IDC_ALTERNATE_NAME = 1542,
        IDC_HELP_REFERENCE = 1543,
        IDC_AUDIO_REFERENCE = 1544,
    };
    CItemDetailDlg(CMainListForm* owner, QWidget* parent = nullptr);

    // Reads the importance choices (again, for another database) and shows the
    // importance held; 0 when they were read (an empty table included).
    HRESULT FillImportance();

    void SetItem(long iid, const std::string& name);
    void SetAlternateName(const std::string& text);
    void SetReferences(const std::string& text);
    void SetAudioReference(const std::string& text);
    void SetHelpReference(const std::string& text);
    void SetImportance(float relevance);
    void TakeControlValues();

    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified) { m_bModified = modified; }
    float GetRelevance() const { return m_fRelevance; }

    void OnBrowseFile();
    void OnBrowseUrl();
    void OnPreviewAudio();
    void OnPreviewUrl();
    void OnSelchangeImportance();

protected:
    void OnSetUp() override;
    bool OnChangeName() override;

private:
    void OnFieldEdited(QWidget* field);
    // The path chosen in an Open dialog goes into the field, as typed.
    void BrowseInto(QLineEdit* field, const char* filter, const char* title);
    std::string ReferencesText() const;

    QComboBox* m_pImportance;
    CSXButton* m_pPreviewUrl;
    CSXButton* m_pPreviewAudio;
    CSXButton* m_pBrowseUrl;
    CSXButton* m_pBrowseFile;
    QLineEdit* m_pAlternateName;
    QLineEdit* m_pAudio;
    QLineEdit* m_pHelp;
    QPlainTextEdit* m_pReferences;
    std::string m_strAlternateName;
    std::string m_strAudioRef;
    std::string m_strHelpRef;
    std::string m_strReferences;
    bool m_bModified = false;
    float m_fRelevance = 5.0f;
};
