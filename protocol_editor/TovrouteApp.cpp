/*
 * Starts the protocol editor and keeps its one live application object reachable through a
 * process-wide pointer. InitInstance opens the protocol model first, then reads the start protocol
 * identifier from the arguments, then creates and keeps the main frame, and finally selects that
 * protocol. When the identifier is not 0, the form view gets a closing announcement that sends the
 * identifier it is given to the main program's socket as one "select-protocol" line.
 */
#include "protocol_editor/TovrouteApp.h"

#include "anatomy/ProtocolModel.h"
#include "platform/ipc/LocalMessages.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/StringTable.h"
#include "protocol_editor/MainFrame.h"
#include "protocol_editor/ProtocolFormView.h"

#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// The main program's window class, the name of its socket.
constexpr const char* kMainProgramSocket = "TovricMainFrame";

const StringResource kStrings[] = {
    {AFX_IDS_APP_TITLE, "Tovric Protocol Editor"},
    {101, "OLE initialization failed. Make sure that the OLE libraries are the correct version."},
};
// Registers the string table during static initialization, before main runs.
const StringTableRegistrar kRegistrar(kStrings, std::size(kStrings));

// The constructor sets this, and the destructor clears it only while it still names that object.
// GetTovrouteApp therefore returns null before any application exists.
CTovrouteApp* g_app = nullptr;

}  // namespace

long ReadStartProtocolId(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // Held in 64 bits so that one step past INT_MAX still fits: "-2147483648" reaches 2147483648
    // and negates to exactly INT_MIN.
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // Stopping here keeps value from overflowing on long digit runs. "99999999999" stops after
        // ten digits at 9999999999 and is then clamped to INT_MAX.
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

// Empty arguments are skipped, and any argument starting with '-' counts as a switch. So "-3" is
// never taken as the start identifier, even though ReadStartProtocolId would read it as -3.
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

CTovrouteApp::CTovrouteApp(std::vector<std::string> arguments) : CEditorApp(std::move(arguments)) { g_app = this; }

// Runs the same exit steps as an explicit ExitInstance call, so these steps also happen when the
// object is destroyed without one.
CTovrouteApp::~CTovrouteApp() {
    ExitInstance();
    if (g_app == this)
        g_app = nullptr;
}

CMainFrame* CTovrouteApp::GetMainFrame() const { return static_cast<CMainFrame*>(Frame()); }

// Null while no frame is kept, for example before InitInstance or after it failed.
CProtocolFormView* CTovrouteApp::GetView() const { return GetMainFrame() ? GetMainFrame()->GetView() : nullptr; }

bool CTovrouteApp::InitInstance() {
    // When the model cannot be opened, no frame is created and the caller gets false.
    if (!OpenProtocolModel())
        return false;
    m_nStartProtocolId = ParseStartProtocolId(Arguments());
    auto frame = std::make_unique<CMainFrame>(m_pProtocolModel);
    const bool created = frame->Create();
    // The frame and its Create result go to KeepFrame together, and a false result from KeepFrame
    // ends start-up.
    if (!KeepFrame(std::move(frame), created))
        return false;
    if (CProtocolFormView* view = GetView()) {
        // Only an editor started for a protocol tells the main program which one
        // it ended on.
        if (m_nStartProtocolId != 0)
            view->SetClosingAnnouncement([](long current) { AnnounceSelectedProtocol(current); });
    }
    GetMainFrame()->ActivateFrame();
    m_pProtocolModel->SelectProtocol(nullptr, m_nStartProtocolId);
    m_strHelpFilePath = ProgramHelpFile();
    return true;
}
