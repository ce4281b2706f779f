/*
 * Builds the preferences property sheet from pages held as members, adds them in a fixed tab
 * order, and ties F1 help to whichever tab is current. RunPreferences runs the sheet modally with
 * the test keys switched off and the frame's preferences flag set. It writes the settings only on
 * OK, then notifies the session model's observers in either case.
 */
#include "app/shell/PreferencesSheet.h"

#include "anatomy/TestKeys.h"
#include "app/protocol/PrefsProtocolPage.h"
#include "app/session/SessionModel.h"
#include "app/shell/MainFrame.h"
#include "platform/ui/HtmlHelp.h"

#include <QTabBar>

#include <cctype>

namespace {

// With a null protocol model a placeholder with the same IDD and the caption "Protocol" stands in,
// so the tab count and order do not change.
std::unique_ptr<CPropertyPage> MakeProtocolPage(CProtocolModel* protocol) {
    if (protocol)
        return std::make_unique<CPrefsProtocolPage>(*protocol);
    return std::make_unique<CPrefsPlaceholderPage>(CPrefsProtocolPage::IDD, "Protocol");
}

}  // namespace

// kOstrandPage is a tab index and must match where m_ostrandPage sits in the AddPage list below
// (index 8); selectPage never reaches the base class.
CPreferencesSheet::CPreferencesSheet(const std::string& caption, QWidget* parent, UINT /*selectPage*/,
                                     CSessionModel& session, CProtocolModel* protocol, IPrefsEncoder* encoder)
    : CPropertySheet(caption, parent, kOstrandPage),
      m_clinicPage(session),
      m_colorsPage(session),
      m_dosagePage(session),
      m_filtersPage(session),
      m_holdTraysPage(session),
      m_traceOptions1Page(session),
      m_traceOptions2Page(session),
      m_potencyPage(session),
      m_ostrandPage(encoder),
      m_sensitivityPage(session),
      m_soundDevPage(session),
      m_testersPage(session),
      m_lumivanePage(session),
      m_pProtocolPage(MakeProtocolPage(protocol)) {
    setSizeGripEnabled(true);
    // This list, not the member order, sets the tab order: the protocol page lands at index 9,
    // right after the Ostrand page.
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
             &m_clinicPage, &m_colorsPage, &m_dosagePage, &m_filtersPage, &m_holdTraysPage, &m_traceOptions1Page,
             &m_traceOptions2Page, &m_potencyPage, &m_ostrandPage, m_pProtocolPage.get(), &m_sensitivityPage,
             &m_soundDevPage, &m_testersPage, &m_lumivanePage})
        AddPage(page);
    // F1 opens the guide's page of the page on show: "prefs-trace-sound.html" for
    // "Trace Sound".
    SetWindowHelpTopic(this, "preferences.html");
    // Without a tab bar only the sheet-wide topic "preferences.html" applies.
    if (auto* tabs = findChild<QTabBar*>()) {
        const auto follow = [this](int index) {
            if (const CPropertyPage* page = GetPage(index))
                SetHelpTopic(this, PreferencesPageHelpTopic(page->GetCaption()));
        };
        // currentChanged fires only on later changes, so the starting tab is handled once by hand.
        follow(tabs->currentIndex());
        connect(tabs, &QTabBar::currentChanged, this, follow);
    }
}

// Spaces become hyphens and every other byte is lowercased; the unsigned char cast keeps tolower
// defined for bytes above 127, e.g. "Trace Sound" gives "prefs-trace-sound.html".
std::string PreferencesPageHelpTopic(const std::string& caption) {
    std::string topic = "prefs-";
    for (const char c : caption)
        topic += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return topic + ".html";
}

CPreferencesSheet::~CPreferencesSheet() = default;

int RunPreferences(CMainFrame& frame, CSessionModel& session, CProtocolModel* protocol, IPrefsEncoder* encoder) {
    int result;
    frame.m_bPrefsOpen = 1;
    {
        // The scope destroys the sheet and restores the test-key switch before the flag is cleared
        // and the settings are written.
        const CTestKeysOff keysOff;
        CPreferencesSheet sheet("Tovric Preferences", &frame, 0, session, protocol, encoder);
        result = sheet.DoModal();
    }
    frame.m_bPrefsOpen = 0;
    if (result == IDOK)
        session.WriteSettings();
    // Null model and command: the sensitivity bar ignores a null command, so it does not react to
    // this.
    session.NotifyObservers(nullptr, nullptr);
    return result;
}
