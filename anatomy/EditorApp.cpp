/*
 * Starts, runs and ends an editor program around one protocol database and model 0.
 * OpenProtocolModel prepares the profile, database and model, recording exit status 1 on failure;
 * KeepFrame stores the frame created by the derived InitInstance; Run drives the event loop; and
 * ExitInstance tears everything down in a fixed order.
 */
#include "anatomy/EditorApp.h"

#include "anatomy/EditorFrame.h"
#include "anatomy/ProtocolModel.h"
#include "platform/profile/AppProfile.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "store/protocol/ProtocolDatabase.h"
#include "widgets/Wait.h"

#include <QApplication>

#include <new>
#include <utility>

namespace {

constexpr const char* kRegistryKey = "Quillmar\\Tovric 4.0";

}  // namespace

// Index 0 is the program's name and is skipped.
std::vector<std::string> EditorArguments() {
    std::vector<std::string> arguments;
    const QStringList remaining = QCoreApplication::arguments();
    for (qsizetype i = 1; i < remaining.size(); ++i)
        arguments.push_back(remaining[i].toStdString());
    return arguments;
}

CEditorApp::CEditorApp(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}

// A second ExitInstance finds everything released and only returns the exit status.
CEditorApp::~CEditorApp() { ExitInstance(); }

int CEditorApp::Run() {
    RepaintWhileDatabaseWaits();
    if (InitInstance() && m_pMainFrame) {
        // Closed ends the event loop, but Run still returns the status kept by ExitInstance.
        QObject::connect(m_pMainFrame.get(), &CEditorFrame::Closed, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
    }
    return ExitInstance();
}

bool CEditorApp::OpenProtocolModel() {
    m_nExitCode = 0;
    // The editors' models keep their settings to themselves.
    SetProtocolModelBuild(ProtocolModelBuild::Editor);
    AfxGetProfile().SetRegistryKey(kRegistryKey);
    AfxGetProfile().SetProfileName(LoadString(AFX_IDS_APP_TITLE));

    // A failed allocation yields null here and is reported like a database that does not open.
    m_pProtocolDatabase = new (std::nothrow) CProtocolDatabase;
    if (!m_pProtocolDatabase || !m_pProtocolDatabase->InitDatabase()) {
        AfxMessageBox(kNoDatabaseText, MB_OK | MB_ICONERROR);
        m_nExitCode = 1;
        return false;
    }
    m_pProtocolModel = CreateProtocolModel(m_pProtocolDatabase, 0);
    if (!m_pProtocolModel) {
        m_nExitCode = 1;
        return false;
    }
    return true;
}

bool CEditorApp::KeepFrame(std::unique_ptr<CEditorFrame> frame, bool created) {
    m_pMainFrame = std::move(frame);
    // A frame whose Create failed is still kept, so that ExitInstance releases it.
    if (!created) {
        m_nExitCode = 1;
        return false;
    }
    return true;
}

int CEditorApp::ExitInstance() {
    // The frame first: its views observe model 0 (and Tovroute's announces the protocol).
    m_pMainFrame.reset();
    if (m_pProtocolDatabase) {
        m_pProtocolDatabase->CloseDatabase(true);
        if (m_pProtocolModel) {
            DeleteProtocolModel(0);
            m_pProtocolModel = nullptr;
        }
        // std::exchange clears the pointer, so a later ExitInstance skips the database and the
        // model.
        delete std::exchange(m_pProtocolDatabase, nullptr);
    }
    return m_nExitCode;
}
