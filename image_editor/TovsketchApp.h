// CTovsketchApp: the anatomy image editor's application object. It opens the
// protocol database, creates model 0 in the editors' build of the protocol model
// and shows the main frame with the image list form; at the end it closes the
// database (writing its path back to Tovric.ini) and deletes model 0.
//
// Contract:
//  - Started with an embedding or automation switch ("-Embedding", "/Automation",
//    any letter case) it creates no window, serves nothing and ends at once.
//  - A database that cannot be opened ends the start-up with kNoDatabaseText and
//    a non-zero status.
//  - CTovsketchDoc stands for the framework's empty document: no data, no file,
//    only the modified flag.
#pragma once

#include "anatomy/EditorApp.h"

#include <string>
#include <vector>

// Tovsketch's version, shown by its about box and carried in its file.
inline constexpr const char* kTovsketchVersion = "4.97.00";

class CImageForm;
class CMainFrame;

// Whether the arguments ask for embedding or automation.
bool IsEmbeddingRequest(const std::vector<std::string>& arguments);

class CTovsketchDoc {
public:
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

private:
    bool m_bModified = false;
};

class CTovsketchApp : public CEditorApp {
public:
    explicit CTovsketchApp(std::vector<std::string> arguments);
    ~CTovsketchApp() override;

    bool InitInstance() override;

    CMainFrame* GetMainFrame() const;
    CImageForm* GetView() const;

    CTovsketchDoc m_document;
};

CTovsketchApp* GetTovsketchApp();
