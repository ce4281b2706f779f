/*
 * Runs the editor's start-up and shutdown. A file-wide pointer holds the live instance for
 * GetTovsketchApp. InitInstance opens the protocol model, stops early on an embedding or
 * automation switch, then creates, keeps and activates the main frame and records the help file's
 * path. The destructor runs ExitInstance before it clears the pointer.
 */
#include "image_editor/TovsketchApp.h"

#include "anatomy/ProtocolModel.h"
#include "image_editor/ImageForm.h"
#include "image_editor/MainFrame.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/StringTable.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <utility>

namespace {

const StringResource kStrings[] = {
    {AFX_IDS_APP_TITLE, "Tovric Image Database Editor"},
    {117, "OLE initialization failed. Make sure that the OLE libraries are the correct version."},
};
const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

// Each constructor sets it, and a destructor clears it only while it still points at that object,
// so the end of an older instance does not clear a newer one.
CTovsketchApp* g_app = nullptr;

}  // namespace

bool IsEmbeddingRequest(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/'))
            continue;
        // A second dash is skipped, so "--Embedding", "-embedding" and "/AUTOMATION" all reach the
        // comparison as the same lowercase name.
        std::string name = argument.substr(argument[1] == '-' ? 2 : 1);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "embedding" || name == "automation")
            return true;
    }
    return false;
}

CTovsketchApp* GetTovsketchApp() { return g_app; }

CTovsketchApp::CTovsketchApp(std::vector<std::string> arguments) : CEditorApp(std::move(arguments)) { g_app = this; }

CTovsketchApp::~CTovsketchApp() {
    ExitInstance();
    if (g_app == this)
        g_app = nullptr;
}

CMainFrame* CTovsketchApp::GetMainFrame() const { return static_cast<CMainFrame*>(Frame()); }

CImageForm* CTovsketchApp::GetView() const { return GetMainFrame() ? GetMainFrame()->GetView() : nullptr; }

bool CTovsketchApp::InitInstance() {
    if (!OpenProtocolModel())
        return false;
    // Nothing is served to other programs: an embedding start ends here.
    if (IsEmbeddingRequest(Arguments()))
        return true;
    auto frame = std::make_unique<CMainFrame>(m_pProtocolModel);
    const bool created = frame->Create();
    if (!KeepFrame(std::move(frame), created))
        return false;
    GetMainFrame()->ActivateFrame();
    m_strHelpFilePath = ProgramHelpFile();
    return true;
}
