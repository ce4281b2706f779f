// CTovrouteApp: the protocol editor's application object. It opens the protocol
// database, creates model 0 in the editors' build of the protocol model, shows the
// main frame with the protocol form view and selects the protocol the command line
// names; at the end it closes the database (writing its path back to Tovric.ini)
// and deletes model 0.
//
// Contract:
//  - The first argument that is not a switch ("-..." or "/...") is the start
//    protocol identifier, read as atol reads it (ReadStartProtocolId); without one
//    it is 0.
//  - When the form view goes and the start identifier is not 0, the main program of
//    the same user is told "select-protocol <id>" on its socket "TovricMainFrame"
//    (platform/ipc), the id being model 0's current protocol or 0. A main program
//    that is not running, a socket file left behind, a file that is no socket or a
//    listener of another user get nothing; the editor waits at most kAnnounceMs.
//  - A database that cannot be opened ends the start-up with the message of
//    kNoDatabaseText and a non-zero status; nothing is announced then.
#pragma once

#include "anatomy/EditorApp.h"

#include <string>
#include <vector>

// Tovroute's version, shown by its about box and carried in its file.
inline constexpr const char* kTovrouteVersion = "4.97.00";

class CMainFrame;
class CProtocolFormView;

// The longest the editor waits for the main program to take its announcement.
inline constexpr int kAnnounceMs = 250;

// The text read as a decimal number the way atol reads it: leading blanks and a
// sign allowed, reading stops at the first character that is not a digit, no
// digits give 0; a number beyond the 32-bit range reads as the nearest end.
long ReadStartProtocolId(const std::string& text);
// The start protocol identifier of the arguments (the program's name not among them).
long ParseStartProtocolId(const std::vector<std::string>& arguments);
// Tells the main program of this user to select the protocol; false when nobody
// took it.
bool AnnounceSelectedProtocol(long protocolId);

class CTovrouteApp : public CEditorApp {
public:
    explicit CTovrouteApp(std::vector<std::string> arguments);
    ~CTovrouteApp() override;

    bool InitInstance() override;

    CMainFrame* GetMainFrame() const;
    CProtocolFormView* GetView() const;

    long m_nStartProtocolId = 0;
};

CTovrouteApp* GetTovrouteApp();
