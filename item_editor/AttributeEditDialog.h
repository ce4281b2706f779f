// CAttributeEditDialog: the modal "Attribute Editor" - every attribute (tblCHAR) in
// one grid, the states (tblCS) of the attribute of its current row in a second; both
// edit their tables directly.
//
// Contract:
//  - The state grid follows the attribute grid's current row, captioned "States for
//    Attribute: <name>"; a state added there belongs to that attribute without the
//    user typing it.
//  - Deleting an attribute asks "Delete attribute: <name> and all its states? There
//    is no way to undo the delete." and removes it with its states and their item
//    links in one transaction (AttributeRows.h); "Organ-Meridian" in any letter case
//    can be neither deleted nor renamed.
//  - Deleting a state removes it with its item links in one transaction.
//  - A new attribute joins the model's attributes once written; a state is added
//    only under an attribute (no new-row line in the state grid without one), and
//    only while the file holds that attribute and the one it leads to (the rows
//    are written by WriteStateRow and WriteAttributeRow, AttributeRows.h).
//  - A row being typed in either grid is written when it is left (see RecordGrid.h),
//    also by choosing another attribute and by closing the dialog; one that is
//    refused keeps the attribute chosen and the dialog open. A state refused because
//    another program deleted its attribute is said once, and the window then
//    shows what is stored: the state row is dropped, and the attribute and its
//    states leave the lists.
//  - TovricEscMsg drops both grids' pending rows (the row being typed disappears).
//  - m_bChanged rises with any change in either grid and stays up.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/WindowMessages.h"

#include <memory>
#include <string>

class CItemModel;
class CKeysetRecordset;
class CRecordGrid;

class CAttributeEditDialog : public CMessageTarget<CDialog> {
    Q_OBJECT
public:
    enum { IDD = 811, IDC_ATTRIBUTES_LABEL = 1535, IDC_STATES_LABEL = 1536, IDC_ATTRIBUTES = 1537, IDC_STATES = 1538 };

    explicit CAttributeEditDialog(CItemModel& model, QWidget* parent = nullptr);
    ~CAttributeEditDialog() override;

    bool OnInitDialog() override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OpenAttributeRecordset();
    void OpenStateRecordset();
    long GetAttributeId() const;

    CRecordGrid* AttributeGrid() const { return m_pAttributes; }
    CRecordGrid* StateGrid() const { return m_pStates; }
    long CurrentAttribute() const { return m_lCurrentAttribute; }
    // Writes the rows being typed in both grids; false when one stays for correction.
    bool StorePendingRows();
    // Every close (Close, the window's frame) writes the rows being typed first and
    // stays open while one is refused.
    void done(int result) override;
    bool m_bChanged = false;

private:
    void OnRowColChangeTdbgridAttributes();
    void OnBeforeDelete(bool* cancel);
    void OnBeforeDeleteState(bool* cancel);
    void OnAttributeInserted();
    void OnAttributeDeleted();
    void RefreshAttributes();
    void OnStateRefused(int* response);
    std::string AttributeName() const;

    CItemModel& m_model;
    std::shared_ptr<CKeysetRecordset> m_pAttributeRs;
    std::shared_ptr<CKeysetRecordset> m_pStateRs;
    CRecordGrid* m_pAttributes;
    CRecordGrid* m_pStates;
    long m_lCurrentAttribute = 0;
    // The attribute another program deleted under the state just refused, and the
    // refusal's words.
    long m_lGoneAttribute = 0;
    std::string m_strGoneText;
};
