#include "image_editor/TovsketchApp.h"

#include "app/anatomy/ProtocolModel.h"
#include "image_editor/ImageForm.h"
#include "image_editor/MainFrame.h"
#include "platform/base/AppFolder.h"
#include "platform/profile/AppProfile.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/StringTable.h"
#include "store/protocol/ProtocolDatabase.h"

#include <QApplication>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <new>
#include <utility>

namespace {

constexpr const char* kRegistryKey = "Quillmar\\Tovric 4.0";

const StringResource kStrings[] = {
    {AFX_IDS_APP_TITLE, "Tovric Image Database Editor"},
    {117, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
};
const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

CTovsketchApp* g_app = nullptr;

}  // namespace

bool IsEmbeddingRequest(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/'))
            continue;
        std::string name = argument.substr(argument[1] == '-' ? 2 : 1);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "embedding" || name == "automation")
            return true;
    }
    return false;
}

CTovsketchApp* GetTovsketchApp() { return g_app; }

CTovsketchApp::CTovsketchApp(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) { g_app = this; }

CTovsketchApp::~CTovsketchApp() {
    ExitInstance();
    if (g_app == this)
        g_app = nullptr;
}

int CTovsketchApp::Run() {
    if (InitInstance() && m_pMainFrame) {
        QObject::connect(m_pMainFrame.get(), &CMainFrame::Closed, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();
    }
    return ExitInstance();
}

CImageForm* CTovsketchApp::GetView() const { return m_pMainFrame ? m_pMainFrame->GetView() : nullptr; }

bool CTovsketchApp::InitInstance() {
    m_nExitCode = 0;
    // The editors' models keep their settings to themselves.
    SetProtocolModelBuild(ProtocolModelBuild::Editor);
    AfxGetProfile().SetRegistryKey(kRegistryKey);
    AfxGetProfile().SetProfileName(LoadString(AFX_IDS_APP_TITLE));

    m_pProtocolDatabase = new (std::nothrow) CProtocolDatabase;
    if (!m_pProtocolDatabase || !m_pProtocolDatabase->InitDatabase()) {
        AfxMessageBox(kTovsketchNoDatabaseText, MB_OK | MB_ICONERROR);
        m_nExitCode = 1;
        return false;
    }
    m_pProtocolModel = CreateProtocolModel(m_pProtocolDatabase, 0);
    if (!m_pProtocolModel) {
        m_nExitCode = 1;
        return false;
    }
    // Nothing is served to other programs: an embedding start ends here.
    if (IsEmbeddingRequest(m_arguments))
        return true;

    m_pMainFrame = std::make_unique<CMainFrame>(m_pProtocolModel);
    if (!m_pMainFrame->Create()) {
        m_nExitCode = 1;
        return false;
    }
    m_pMainFrame->ActivateFrame();
    m_strHelpFilePath = GetApplicationFolder() + kHelpContentsPage;
    return true;
}

int CTovsketchApp::ExitInstance() {
    // The frame first: its views observe model 0.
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
