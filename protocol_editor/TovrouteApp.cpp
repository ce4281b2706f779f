#include "protocol_editor/TovrouteApp.h"

#include "app/anatomy/ProtocolModel.h"
#include "platform/base/AppFolder.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/profile/AppProfile.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "protocol_editor/MainFrame.h"
#include "protocol_editor/ProtocolFormView.h"
#include "store/protocol/ProtocolDatabase.h"

#include <QApplication>

#include <climits>
#include <cstdint>
#include <iterator>
#include <new>
#include <utility>

namespace {

constexpr const char* kRegistryKey = "Quillmar\\Tovric 4.0";
// The main program's window class, the name of its socket.
constexpr const char* kMainProgramSocket = "TovricMainFrame";

const StringResource kStrings[] = {
    {AFX_IDS_APP_TITLE, "Tovric Protocol Editor"},
    {101, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
};
const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

CTovrouteApp* g_app = nullptr;

}  // namespace

long ReadStartProtocolId(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > std::int64_t{INT_MAX} + 1)
            break;   // out of range already: the rest cannot bring it back
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<long>(value);
}

long ParseStartProtocolId(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (!argument.empty() && argument[0] != '-' && argument[0] != '/')
            return ReadStartProtocolId(argument);
    return 0;
}

bool AnnounceSelectedProtocol(long protocolId) {
    return SendMessageLines(kMainProgramSocket, {"select-protocol " + std::to_string(protocolId)}, kAnnounceMs);
}

CTovrouteApp* GetTovrouteApp() { return g_app; }

CTovrouteApp::CTovrouteApp(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) { g_app = this; }

CTovrouteApp::~CTovrouteApp() {
    ExitInstance();
    if (g_app == this)
        g_app = nullptr;
}

int CTovrouteApp::Run() {
    if (InitInstance()) {
        QObject::connect(m_pMainFrame.get(), &CMainFrame::Closed, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
    }
    return ExitInstance();
}

CProtocolFormView* CTovrouteApp::GetView() const { return m_pMainFrame ? m_pMainFrame->GetView() : nullptr; }

bool CTovrouteApp::InitInstance() {
    m_nExitCode = 0;
    // The editors' models keep their settings to themselves.
    SetProtocolModelBuild(ProtocolModelBuild::Editor);
    AfxGetProfile().SetRegistryKey(kRegistryKey);
    AfxGetProfile().SetProfileName(LoadString(AFX_IDS_APP_TITLE));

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

    m_nStartProtocolId = ParseStartProtocolId(m_arguments);
    m_pMainFrame = std::make_unique<CMainFrame>(m_pProtocolModel);
    if (!m_pMainFrame->Create()) {
        m_nExitCode = 1;
        return false;
    }
    if (CProtocolFormView* view = m_pMainFrame->GetView()) {
        // Only an editor started for a protocol tells the main program which one
        // it ended on.
        if (m_nStartProtocolId != 0)
            view->SetClosingAnnouncement([](long current) { AnnounceSelectedProtocol(current); });
    }
    m_pMainFrame->ActivateFrame();
    m_pProtocolModel->SelectProtocol(nullptr, m_nStartProtocolId);
    m_strHelpFilePath = GetApplicationFolder() + kHelpContentsPage;
    return true;
}

int CTovrouteApp::ExitInstance() {
    // The frame first: its view observes model 0 and announces the protocol.
    m_pMainFrame.reset();
    if (m_pProtocolDatabase) {
        m_pProtocolDatabase->CloseDatabase(true);
        if (m_pProtocolModel) {
            DeleteProtocolModel(0);
            m_pProtocolModel = nullptr;
        }
        delete std::exchange(m_pProtocolDatabase, nullptr);
    }
    return m_nExitCode;
}
