// CPreferencesSheet ("Tovric Preferences"): the program's fourteen preference
// pages. It opens at the "Ostrand" page whatever page the caller names; a page is
// set up when it is first shown, and only pages that were shown hear OK, Apply and
// Cancel. The protocol page exists only with a protocol model. F1 opens the guide's
// page of the page on show.
//
// RunPreferences is command 32800 of the main frame: the sheet, modal, with the
// test keys off and the frame's preferences-open flag set; after OK the session
// model writes its settings to the ini file once; in every case every observer of
// the session model then redraws.
#pragma once

#include "app/prefs/PrefsDevicePages.h"
#include "app/prefs/PrefsListPages.h"
#include "app/prefs/PrefsPages.h"
#include "platform/ui/PropertySheet.h"

#include <memory>
#include <string>

class CMainFrame;
class CPrefsProtocolPage;
class CProtocolModel;
class CSessionModel;

class CPreferencesSheet : public CPropertySheet {
    Q_OBJECT
public:
    static constexpr int kOstrandPage = 8;   // tab 9

    // `protocol` and `encoder` may be null. `selectPage` is not used: the sheet
    // always opens at the encoder page.
    CPreferencesSheet(const std::string& caption, QWidget* parent, UINT selectPage, CSessionModel& session,
                      CProtocolModel* protocol, IPrefsEncoder* encoder);
    ~CPreferencesSheet() override;

    CPrefsClinicPage m_clinicPage;
    CPrefsColorsPage m_colorsPage;
    CPrefsDosagePage m_dosagePage;
    CPrefsFiltersPage m_filtersPage;
    CPrefsHoldTraysPage m_holdTraysPage;
    CPrefsTraceOptions1Page m_traceOptions1Page;
    CPrefsTraceOptions2Page m_traceOptions2Page;
    CPrefsPotencyPage m_potencyPage;
    CPrefsOstrandPage m_ostrandPage;
    CPrefsSensitivityPage m_sensitivityPage;
    CPrefsSoundDevPage m_soundDevPage;
    CPrefsTestersPage m_testersPage;
    CPrefsLumivanePage m_lumivanePage;
    // On the heap with the protocol model; a blank page of that name without it.
    std::unique_ptr<CPropertyPage> m_pProtocolPage;
};

// The guide's page of the preference page with this caption, which F1 opens while
// it is on show ("prefs-hold-trays.html" for "Hold Trays").
std::string PreferencesPageHelpTopic(const std::string& caption);

// The preferences, as command 32800 runs them: IDOK or IDCANCEL.
int RunPreferences(CMainFrame& frame, CSessionModel& session, CProtocolModel* protocol, IPrefsEncoder* encoder);
