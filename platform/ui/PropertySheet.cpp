/*
 * Runs a tabbed dialog made of a QTabBar over a QStackedWidget, with a button box below, whose
 * pages are dialogs held by raw pointer. AddPage puts each page into the page list, the stack and
 * the bar together. The bar's currentChanged drives OnTabChanged, which asks the page being left
 * OnKillActive, sets the new page up on first use through SetUp, and shows it. OK, Apply and
 * Cancel walk the list calling the hooks of pages already set up, and pages report changes back
 * through OnPageModified. Page and sheet point at each other: a dying page takes itself out, and a
 * dying sheet clears every page's m_pSheet.
 */
#include "platform/ui/PropertySheet.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

// --- page ---

CPropertyPage::CPropertyPage(UINT templateId, const std::string& caption, QWidget* parent)
    : CDialog(templateId, parent), m_strCaption(caption) {}

// A page destroyed before its sheet takes itself out of the list and the tab bar, so the sheet
// never reaches it again.
CPropertyPage::~CPropertyPage() {
    if (m_pSheet != nullptr)
        m_pSheet->RemovePage(this);
}

// The sheet recomputes Apply from every page, so clearing this page's mark keeps Apply enabled
// while another page is still marked.
void CPropertyPage::SetModified(bool changed) {
    m_bModified = changed;
    if (m_pSheet != nullptr)
        m_pSheet->OnPageModified();
}

void CPropertyPage::CancelToClose() {
    if (m_pSheet != nullptr)
        m_pSheet->CancelToClose();
}

bool CPropertyPage::UpdateData(bool) { return true; }

bool CPropertyPage::OnSetActive() { return true; }

// When UpdateData(true) refuses a value, the sheet keeps this page active.
bool CPropertyPage::OnKillActive() { return UpdateData(true); }

// The default never refuses, and only clears the modified mark through OnOK.
bool CPropertyPage::OnApply() {
    OnOK();
    return true;
}

void CPropertyPage::OnOK() { m_bModified = false; }

void CPropertyPage::OnCancel() {}

// Runs from SetUp on first activation and moves the page's values into its controls with
// UpdateData(false).
bool CPropertyPage::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CPropertyPage::setVisible(bool visible) {
    // The sheet sets a page up when it first activates it (SetUp): a stack shows
    // its first page as soon as it is added, long before anybody sees it.
    QDialog::setVisible(visible);
}

// m_bCreated is also what IsCreated reports, so ApplyPages and the sheet's OnCancel skip pages
// that were never shown.
void CPropertyPage::SetUp() {
    if (m_bCreated)
        return;
    m_bCreated = true;
    OnInitDialog();
}

// An ignored key event travels up to the parent, the sheet, whose OK and Cancel then act on it.
void CPropertyPage::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape belong to the sheet's buttons.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->ignore();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// --- sheet ---

CPropertySheet::CPropertySheet(const std::string& caption, QWidget* parent, UINT selectPage)
    : CDialog(0, parent), m_nStartPage(selectPage) {
    setWindowTitle(QString::fromStdString(caption));
    // The tab bar sits on top, the stack takes all spare height (stretch 1), and the buttons go at
    // the bottom.
    auto* layout = new QVBoxLayout(this);
    // A tab bar over a stack rather than a tab widget: the page being left may
    // refuse before the next one shows.
    m_pTabBar = new QTabBar(this);
    m_pTabBar->setExpanding(false);
    m_pStack = new QStackedWidget(this);
    layout->addWidget(m_pTabBar);
    layout->addWidget(m_pStack, 1);
    QDialogButtonBox* buttons = CreateOkCancelButtons(true);
    m_pOk = buttons->button(QDialogButtonBox::Ok);
    m_pCancel = buttons->button(QDialogButtonBox::Cancel);
    m_pApply = buttons->addButton(QDialogButtonBox::Apply);
    SetControlId(m_pApply, ID_APPLY_NOW);
    // Apply starts disabled; only OnPageModified enables it, once some page is marked.
    m_pApply->setEnabled(false);
    connect(m_pApply, &QPushButton::clicked, this, [this] { Apply(); });
    m_pHelp = buttons->addButton(QDialogButtonBox::Help);
    SetControlId(m_pHelp, IDHELP);
    layout->addWidget(buttons);
    connect(m_pTabBar, &QTabBar::currentChanged, this, [this](int index) { OnTabChanged(index); });
}

CPropertySheet::~CPropertySheet() {
    // The pages are the caller's; those still alive leave with their own parent.
    for (CPropertyPage* page : m_pages) {
        // Clearing m_pSheet first means a page destroyed later skips RemovePage. Unparenting keeps
        // the stack from deleting the caller's pages along with itself.
        page->m_pSheet = nullptr;
        page->setParent(nullptr);
    }
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
        if (*it == page) {
            // The list index equals the tab index because AddPage appends to both together. For
            // example, with page 3 active, removing page 1 makes page 2 active; removing the
            // active page leaves none, so no page is asked OnKillActive.
            const int index = static_cast<int>(it - m_pages.begin());
            m_pages.erase(it);
            m_pTabBar->removeTab(index);
            if (m_nActive == index)
                m_nActive = -1;
            else if (m_nActive > index)
                --m_nActive;
            return;
        }
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    if (page == nullptr)
        return;
    page->m_pSheet = this;
    m_pages.emplace_back(page);
    // Adding the first tab makes the bar emit currentChanged(0); the flag keeps that from
    // activating a page before the sheet is set up, since OnInitDialog chooses the start page.
    m_bSwitching = true;
    m_pStack->addWidget(page);
    m_pTabBar->addTab(QString::fromStdString(page->GetCaption()));
    m_bSwitching = false;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(m_nActive); }

int CPropertySheet::GetActiveIndex() const { return m_nActive; }

bool CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount())
        return false;
    // Before the sheet is shown, only the start page is recorded, and OnInitDialog uses it.
    if (!isVisible()) {
        m_nStartPage = static_cast<UINT>(index);
        return true;
    }
    m_pTabBar->setCurrentIndex(index);
    // Moving the bar runs OnTabChanged; false means the page being left refused and m_nActive
    // stayed as it was.
    return m_nActive == index;
}

QPushButton* CPropertySheet::GetButton(int id) const {
    switch (id) {
    case IDOK:
        return m_pOk;
    case IDCANCEL:
        return m_pCancel;
    case ID_APPLY_NOW:
        return m_pApply;
    case IDHELP:
        return m_pHelp;
    default:
        return nullptr;
    }
}

bool CPropertySheet::OnInitDialog() {
    m_pApply->setVisible((m_psh.dwFlags & PSH_NOAPPLYNOW) == 0);
    m_pHelp->setVisible((m_psh.dwFlags & PSH_HASHELP) != 0);
    // A start page out of range falls back to the first: with 3 pages, a start of 5 gives 0.
    const int start = static_cast<int>(m_nStartPage) < GetPageCount() ? static_cast<int>(m_nStartPage) : 0;
    // With no active page, OnTabChanged neither asks a leaving page nor returns early because
    // index equals m_nActive.
    m_nActive = -1;
    m_bSwitching = true;
    m_pTabBar->setCurrentIndex(start);
    m_bSwitching = false;
    // The bar is moved silently and OnTabChanged is called directly, because a bar already at
    // start would emit no currentChanged.
    OnTabChanged(start);
    return true;
}

int CPropertySheet::DoModal() { return CDialog::DoModal(); }

void CPropertySheet::OnTabChanged(int index) {
    if (m_bSwitching || index == m_nActive)
        return;
    if (CPropertyPage* leaving = GetActivePage(); leaving != nullptr && !leaving->OnKillActive()) {
        // The page keeps the focus until its data is right.
        m_bSwitching = true;
        // The bar is put back silently so that the new index does not run OnTabChanged again.
        m_pTabBar->setCurrentIndex(m_nActive);
        m_bSwitching = false;
        return;
    }
    m_nActive = index;
    if (CPropertyPage* page = GetActivePage()) {
        // The page is set up before it becomes the stack's current widget, so its controls are
        // filled before it is seen.
        page->SetUp();
        m_pStack->setCurrentWidget(page);
        page->OnSetActive();
    }
}

bool CPropertySheet::ApplyPages(bool ending) {
    if (CPropertyPage* active = GetActivePage(); active != nullptr && !active->OnKillActive())
        return false;
    for (CPropertyPage* page : m_pages) {
        if (!page->IsCreated())
            continue;
        // On OK the result of OnOK is not checked, so only the active page's OnKillActive can keep
        // the sheet open. On Apply, the first refusal stops the walk: earlier pages stay applied
        // and later ones are not asked.
        if (ending)
            page->OnOK();
        else if (!page->OnApply())
            return false;
    }
    return true;
}

bool CPropertySheet::Apply() {
    if (!ApplyPages(false))
        return false;
    // Every page's mark is cleared, even those never shown; OnPageModified then disables Apply.
    for (CPropertyPage* page : m_pages)
        page->m_bModified = false;
    OnPageModified();
    return true;
}

void CPropertySheet::OnOK() {
    if (ApplyPages(true))
        EndDialog(IDOK);
}

// Cancel asks no OnKillActive, so nothing on the active page is validated.
void CPropertySheet::OnCancel() {
    for (CPropertyPage* page : m_pages)
        if (page->IsCreated())
            page->OnCancel();
    EndDialog(IDCANCEL);
}

void CPropertySheet::OnPageModified() {
    bool modified = false;
    for (CPropertyPage* page : m_pages)
        modified = modified || page->IsModified();
    m_pApply->setEnabled(modified);
}

void CPropertySheet::CancelToClose() {
    // Nothing in the sheet enables Cancel again, so the change lasts as long as the sheet.
    m_pCancel->setEnabled(false);
    m_pOk->setText(QStringLiteral("Close"));
}
