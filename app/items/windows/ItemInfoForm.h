// CItemInfoForm: the "Item Viewer" page of the main window. It lists every item of
// the item database by name (CItemInfoListCtrl), shows the details of the selected
// item - name, alternate name, notes (rich text when they are RTF), references, the
// help link, the audio file and the attribute states - and starts testing the
// selected items.
//
// Contract:
//  - OnInitialUpdate (once) fills the list and writes "Item count: %d"; the count
//    follows every change of the rows (a new item appended, a new database).
//  - The details follow the selection: one row shows its item, two or more show
//    "-- multiple items selected --" with every other field empty and the audio
//    button disabled. The row shown last is forgotten when the list is filled again
//    and when several rows are selected, so selecting it alone again shows it again.
//  - Typing into the type-ahead field scrolls the first row whose name begins with
//    the text into view; the selection stays.
//  - "&Test Selected Item(s)" (and 40058 "&Test Item"): one row switches item testing
//    on, opens the single-item window and makes its item current (with its sound);
//    more rows switch item testing on and put exactly those items into the grid.
//    The button is enabled once details were shown.
//  - 33003 and a double click show the first selected row's data sheet; every
//    dialog runs with the test keys off, and the page switches them off when it
//    takes the focus (its fields take typed keys).
#pragma once

#include <QWidget>

#include <string>

class CAutoRichEditCtrl;
class CHyperLink;
class CItemDisplayModel;
class CItemInfoListCtrl;
class CSessionModel;
class CSXButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CItemInfoForm : public QWidget {
    Q_OBJECT
public:
    enum {
        IDD = 1049,
        IDC_ITEM_COUNT = 3091,
        IDC_TYPE_AHEAD = 3095,
        IDC_TYPE_AHEAD_LABEL = 3096,
        IDC_TEST_SELECTED = 3098,
        IDC_NOTE = 3107,
        IDC_ATTRIBUTES = 3224,
        IDC_ITEM_LIST = 3234,
        IDC_ITEM_NAME = 3237,
        IDC_ALTERNATE_LABEL = 3240,
        IDC_ALTERNATE_NAME = 3241,
        IDC_REFERENCES_LABEL = 3242,
        IDC_REFERENCES = 3244,
        IDC_URL_LABEL = 3246,
        IDC_URL = 3247,
        IDC_AUDIO = 3250,
        IDC_NOTES = 3253,
        IDC_ICON = 3254,
    };
    enum : unsigned { ID_SHOW_ITEM_INFO = 33003, ID_TEST_ITEM = 40058 };
    static constexpr const char* kMultipleText = "-- multiple items selected --";

    CItemInfoForm(CSessionModel& session, CItemDisplayModel& items, QWidget* parent = nullptr);
    ~CItemInfoForm() override;

    void OnInitialUpdate();
    void ShowDetails();
    void OnTestSelectedItems();
    void OnShowItemInfo();
    void OnTypeAhead();
    void OnPlayAudio();

    CItemInfoListCtrl* GetList() const { return m_pList; }
    const std::string& GetItemName() const { return m_strItemName; }
    const std::string& GetAttributeText() const { return m_strAttributes; }
    CAutoRichEditCtrl* GetNotesCtrl() const { return m_pNotes; }
    CHyperLink* GetLink() const { return m_pLink; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnRowsChanged(bool refilled);
    void UpdateControls();
    void ShowContextMenu();

    CSessionModel* m_pSession;
    CItemDisplayModel* m_pItems;
    std::string m_strItemName;
    std::string m_strAlternateName;
    std::string m_strReferences;
    std::string m_strAttributes;
    std::string m_strLink;
    std::string m_strAudioRef;
    std::string m_strNotes;
    int m_nShownRow = -1;   // the row whose details were shown last; -1 for none
    bool m_bInitialized = false;

    CItemInfoListCtrl* m_pList;
    CAutoRichEditCtrl* m_pNotes;
    CHyperLink* m_pLink;
    CSXButton* m_pAudio;
    QPushButton* m_pTest;
    QLabel* m_pName;
    QLabel* m_pCount;
    QLineEdit* m_pTypeAhead;
    QLineEdit* m_pAlternate;
    QPlainTextEdit* m_pAttributes;
    QLineEdit* m_pReferences;
};
