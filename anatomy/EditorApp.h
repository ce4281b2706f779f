// CEditorApp: what the application objects of the protocol and image editors
// share. It opens the protocol database, creates model 0 in the editors' build of
// the protocol model, runs the event loop while the program's main frame is open,
// and at the end releases the frame first (its views observe model 0), then closes
// the database (writing its path back to Tovric.ini) and deletes model 0.
//
// Contract:
//  - A database that cannot be opened ends the start-up with kNoDatabaseText and
//    exit status 1; so does a model that cannot be created.
//  - Run: InitInstance; when it succeeds and left a frame, the event loop until
//    the frame announces Closed; then ExitInstance, whose status it returns.
//  - ExitInstance may run more than once; a derived class calls it from its own
//    destructor, so nothing of it outlives the frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CEditorFrame;
class CProtocolDatabase;
class CProtocolModel;

inline constexpr const char* kNoDatabaseText =
    "Greetings from the programmer! I'm going to close the program since I have failed to locate the correct "
    "protocol database file.";

// What Qt left of the command line, the program's name not included.
std::vector<std::string> EditorArguments();

class CEditorApp {
public:
    explicit CEditorApp(std::vector<std::string> arguments);
    virtual ~CEditorApp();
    CEditorApp(const CEditorApp&) = delete;
    CEditorApp& operator=(const CEditorApp&) = delete;

    int Run();
    // False ends the program (ExitInstance follows).
    virtual bool InitInstance() = 0;
    // Releases what exists: the frame, the database, model 0. The exit status.
    int ExitInstance();

    CProtocolDatabase* m_pProtocolDatabase = nullptr;
    CProtocolModel* m_pProtocolModel = nullptr;
    std::string m_strHelpFilePath;

protected:
    // The editors' model build, the profile of the application title, the database
    // and model 0; false (with the exit status set) when one of them fails.
    bool OpenProtocolModel();
    // Keeps the frame when its Create succeeded; false (exit status 1) otherwise.
    bool KeepFrame(std::unique_ptr<CEditorFrame> frame, bool created);

    const std::vector<std::string>& Arguments() const { return m_arguments; }
    CEditorFrame* Frame() const { return m_pMainFrame.get(); }

private:
    std::vector<std::string> m_arguments;
    std::unique_ptr<CEditorFrame> m_pMainFrame;
    int m_nExitCode = 0;
};
