/*
 * Runs the whole program against a scripted encoder and lets a test step it by hand. Start copies
 * the databases, turns off the trace sound and prepares the source. It then initialises the
 * application, waits out the encoder search and only then begins the source. Tick and RunUntil
 * move the manual clock and the script time on together and fire the device's timer directly. Save
 * fills in the save dialog through modal handlers and then calls SaveSession. Session and Device
 * dereference the application's pointers, so they need a started program.
 */
#include "testing/road/RoadDriver.h"

#include "app/device/OstrandDevice.h"
#include "app/protocol/ProtocolModel.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionSaveDialog.h"
#include "platform/base/AppFolder.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/ui/ControlId.h"
#include "store/protocol/TovricProtocol.h"
#include "testing/EventWaits.h"
#include "testing/WhenModal.h"

#include <QComboBox>

#include <filesystem>
#include <system_error>

namespace road {

// The members are built in the order the class declares them: the clock and its scope first, then
// the script, then the source that reads the script, then the application that reads the source.
RoadDriver::RoadDriver(SourceKind kind, std::vector<int> plateaus, ScriptTiming timing)
    : m_script(std::move(plateaus), timing), m_source(kind, m_script), m_app(m_source) {}

RoadDriver::RoadDriver(SourceKind kind, ContactScript script)
    : m_script(std::move(script)), m_source(kind, m_script), m_app(m_source) {}

// Stop does nothing unless the program was started, so destroying a driver whose Start failed
// before InitInstance does not run an exit.
RoadDriver::~RoadDriver() { Stop(); }

bool RoadDriver::Start(const std::string& shippedFolder) {
    const std::string folder = GetApplicationFolder();
    // Each name is appended to shippedFolder as it stands, so the folder needs its trailing
    // separator; an empty folder leaves the loop at once and keeps the databases already there.
    for (const char* name : {"item.mdb", "protocol.mdb", "session.mdb"}) {
        if (shippedFolder.empty())
            break;
        std::error_code ec;
        // The error_code form reports a failed copy through its result instead of throwing; any
        // failed copy ends Start with false.
        if (!std::filesystem::copy_file(shippedFolder + name, folder + name,
                                        std::filesystem::copy_options::overwrite_existing, ec))
            return false;
    }
    // No trace sound: a test machine has no MIDI synthesizer to play it.
    if (!WritePrivateProfileString("TraceAudio", "TraceSoundOutDev", "0", GetIniFilePath().c_str()))
        return false;
    if (!m_source.Prepare())
        return false;
    ResetProtocolModelProgramState();
    if (!m_app.InitInstance())
        return false;
    // This is set as soon as InitInstance succeeds, so if Start fails after this point, Stop and
    // the destructor still exit the program.
    m_started = true;
    // The program looks for its encoder off its user-interface thread, then starts
    // measuring (the server's scan limits itself to 20 seconds).
    tovtest::WaitUntil([&] { return !m_app.GetOstrandDevice() || !Device().IsSearching(); });
    m_source.Begin();

    // The main window's trace tab form makes the live chart and hands it to the
    // session model, so every reading of Tick is drawn into it as in the program.
    if (m_app.m_pSessionModel == nullptr || m_app.m_pSessionModel->GetItemListView() == nullptr)
        return false;

    // Start succeeds only when a device object exists, is open and has its timer running.
    return m_app.GetOstrandDevice() && Device().IsOpen() && Device().IsTimerRunning();
}

void RoadDriver::Stop() {
    if (!m_started)
        return;
    m_started = false;
    m_app.ExitInstance();
    ResetProtocolModelProgramState();
}

void RoadDriver::Tick() {
    // The clock and the script time move by the same period before OnTimer, so the device reads
    // the frame the source shows for the new time; with a 10 ms period, three ticks from zero
    // leave ScriptMs at 30.
    m_clock.Manual().Advance(m_source.TickMs());
    m_scriptMs += m_source.TickMs();
    m_source.Show(m_scriptMs);
    Device().OnTimer();
}

// The last tick may pass `ms`: asked for 25 with a 10 ms period, this stops at 30.
void RoadDriver::RunUntil(std::int64_t ms) {
    while (m_scriptMs < ms)
        Tick();
}

int RoadDriver::Save(const SaveAnswers& answers, const std::function<void(QWidget* dialog)>& beforeOk) {
    // The handler is registered before SaveSession opens the dialog; inside it, the name dialog's
    // handler is registered before the Add Client click that opens that dialog.
    tovtest::WhenModal([&answers, &beforeOk](QWidget* dialog) {
        if (answers.newClient) {
            tovtest::WhenModal([&answers](QWidget* add) {
                SetDlgItemText(add, CClientNameDialog::IDC_FIRST_NAME, answers.clientFirstName);
                SetDlgItemText(add, CClientNameDialog::IDC_LAST_NAME, answers.clientLastName);
                tovtest::ClickButton(add, IDOK);
            });
            tovtest::ClickButton(dialog, CSessionSaveDialog::IDC_ADD_CLIENT);
        }
        if (!answers.tester.empty()) {
            auto* testers = GetDlgItem<QComboBox>(dialog, CSessionSaveDialog::IDC_TESTER);
            // When the tester is not listed, findText gives -1, and setCurrentIndex(-1) leaves the
            // combo box with no selection.
            testers->setCurrentIndex(testers->findText(QString::fromStdString(answers.tester)));
        }
        SetDlgItemText(dialog, CSessionSaveDialog::IDC_DESCRIPTION, answers.description);
        if (beforeOk)
            beforeOk(dialog);
        tovtest::ClickButton(dialog, IDOK);
    });
    return Session().SaveSession();
}

std::vector<std::string> RoadDriver::ProtocolPointNames(std::size_t count) const {
    std::vector<std::string> names;
    // With no protocol model or no current protocol, the result is empty.
    const CTovricProtocol* protocol = Protocol() ? Protocol()->GetCurrentProtocol() : nullptr;
    if (!protocol)
        return names;
    for (const CAnatomyPoint* point : protocol->m_pointList) {
        // A protocol with fewer points than `count` gives fewer names.
        if (names.size() == count)
            break;
        names.push_back(point->m_strAbbrev);
    }
    return names;
}

std::vector<const CMeasurementTrace*> RoadDriver::StoredTraces() const {
    std::vector<const CMeasurementTrace*> traces;
    for (const CMeasurementTrace* trace : Session().GetTraces())
        traces.push_back(trace);
    return traces;
}

CSessionModel& RoadDriver::Session() const { return *m_app.m_pSessionModel; }

CProtocolModel* RoadDriver::Protocol() const { return m_app.m_pProtocolModel; }

COstrandDevice& RoadDriver::Device() const { return *m_app.GetOstrandDevice(); }

}  // namespace road
