// CErrorsDialog: the error records an object left for one of its interfaces, in one
// dialog - a list of the records' sources, and the description and GUID of the
// selected one. Built without parent, Init'ed with the failing object and the
// interface identifier, then run modally (see ShowOLEDBException).
//
// Contract:
//  - Init keeps a reference to the object (releasing the one kept before) and the
//    interface identifier; the dialog releases the object when it goes.
//  - OnInitDialog disables Help for good. When the object says it supports error
//    information for the interface (ISupportErrorInfo answers S_OK), the records of
//    the thread's error object are taken (the error object is cleared) and each
//    record's source is listed, in record order. Otherwise, or when there are no
//    records, the list holds string 101 "Unspecified error". The first entry is
//    selected and shown.
//  - SelectSource(index) shows the record's description and its GUID in registry
//    form; with no records it shows string 100 and an empty GUID whatever the index.
//    With records, an index outside the list throws std::out_of_range.
//  - OnSelChange shows the entry the user selected in the source list.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"
#include "platform/data/ErrorInfo.h"
#include "platform/ui/Dialog.h"

#include <vector>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The library's strings the dialog shows.
constexpr UINT IDS_NO_ERROR_INFORMATION = 100;   // "An error occurred. However, ..."
constexpr UINT IDS_UNSPECIFIED_ERROR = 101;      // "Unspecified error"

class CErrorsDialog : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 1401, IDC_DESCRIPTION = 4009, IDC_SOURCE = 4011, IDC_GUID = 4012 };

    explicit CErrorsDialog(QWidget* parent = nullptr);
    ~CErrorsDialog() override;

    void Init(IUnknown* pUnk, const IID& iid);

    bool OnInitDialog() override;
    void SelectSource(int nSelect);
    void OnSelChange();

    // The entry shown last: the source list's index (-1 before the dialog opened).
    int GetSelected() const { return m_nSelect; }

private:
    std::vector<ErrorRecord> m_listErrorInfo;
    CComPtr<IUnknown> m_spUnk;
    IID m_iid{};
    int m_nSelect = -1;

    QListWidget* m_source;
    QPlainTextEdit* m_description;
    QLineEdit* m_guid;
    QPushButton* m_help;
};
