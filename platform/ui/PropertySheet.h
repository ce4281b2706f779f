// CPropertySheet and CPropertyPage: a tabbed dialog whose pages are dialogs of
// their own, with OK, Cancel, Apply and (when asked for) Help below the tabs.
//
// Contract:
//  - A page is set up (OnInitDialog) the first time it is shown, not when it is
//    added; a page never shown has no controls filled and is never asked anything.
//  - Changing tabs asks the page being left OnKillActive (false keeps it; the
//    default takes the controls' data with UpdateData(true)), then the new page
//    OnSetActive.
//  - OK: the active page's OnKillActive (false keeps the sheet open), then OnOK of
//    every page that was shown, in page order; the sheet ends with IDOK. Apply: the
//    same with OnApply in place of OnOK (by default OnApply is OnOK; false keeps the
//    remaining pages unasked), without ending, then every page's modified mark is
//    cleared. Cancel (also Escape and the close box): OnCancel of every page that
//    was shown; IDCANCEL.
//  - SetModified marks a page as changed; Apply is enabled while any page is
//    marked. CancelToClose says the changes can no longer be undone: Cancel is
//    disabled and OK reads "Close".
//  - PSH_NOAPPLYNOW leaves the Apply button out; Help is shown only with
//    PSH_HASHELP. Enter and Escape on a page act on the sheet.
//  - Pages are the caller's: the sheet neither owns nor deletes them, and a page
//    that outlives its sheet is handed back without a parent.
#pragma once

#include "platform/ui/Dialog.h"

#include <string>
#include <vector>

class QPushButton;
class QStackedWidget;
class QTabBar;

constexpr DWORD PSP_HASHELP = 0x0020;
constexpr DWORD PSH_HASHELP = 0x0200;
constexpr DWORD PSH_NOAPPLYNOW = 0x0080;

constexpr int ID_APPLY_NOW = 0x3021;

class CPropertySheet;

class CPropertyPage : public CDialog {
    Q_OBJECT
public:
    explicit CPropertyPage(UINT templateId, const std::string& caption = {}, QWidget* parent = nullptr);
    ~CPropertyPage() override;

    struct PROPSHEETPAGE {
        DWORD dwFlags = 0;
    } m_psp;

    const std::string& GetCaption() const { return m_strCaption; }
    // Shown at least once in its sheet.
    bool IsCreated() const { return m_bCreated; }
    bool IsModified() const { return m_bModified; }
    void SetModified(bool changed = true);
    void CancelToClose();

    // Moves the page's values into its controls, or back (saveAndValidate); false
    // when a value is refused. The default does nothing.
    virtual bool UpdateData(bool saveAndValidate);

    virtual bool OnSetActive();
    virtual bool OnKillActive();
    // Apply takes the changes of a page; the default is OnOK.
    virtual bool OnApply();
    // The sheet's OK and Cancel; a page does not end anything itself.
    void OnOK() override;
    void OnCancel() override;

    bool OnInitDialog() override;
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class CPropertySheet;
    // OnInitDialog, the first time only.
    void SetUp();

    std::string m_strCaption;
    CPropertySheet* m_pSheet = nullptr;
    bool m_bCreated = false;
    bool m_bModified = false;
};

class CPropertySheet : public CDialog {
    Q_OBJECT
public:
    explicit CPropertySheet(const std::string& caption, QWidget* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    struct PROPSHEETHEADER {
        DWORD dwFlags = 0;
    } m_psh;

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    bool SetActivePage(int index);

    int DoModal();
    // Applies every shown page without closing; false when the active page refused.
    bool Apply();
    void OnOK() override;
    void OnCancel() override;

    // Called by the pages.
    void OnPageModified();
    void CancelToClose();
    void RemovePage(CPropertyPage* page);

    // OK, Cancel, Apply (ID_APPLY_NOW) and Help; null for another id.
    QPushButton* GetButton(int id) const;

protected:
    bool OnInitDialog() override;

private:
    void OnTabChanged(int index);
    // OnKillActive of the active page, then of every shown page OnOK when the sheet
    // ends (OK), else OnApply (Apply); false when a page refused.
    bool ApplyPages(bool ending);

    QTabBar* m_pTabBar = nullptr;
    QStackedWidget* m_pStack = nullptr;
    std::vector<CPropertyPage*> m_pages;   // a page that goes takes itself out
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pApply = nullptr;
    QPushButton* m_pHelp = nullptr;
    int m_nActive = -1;
    UINT m_nStartPage;
    bool m_bSwitching = false;
};
