// The framework's common-dialog classes, so that product code reads as it did:
//
//     CFileDialog dlg(true, "mdb", "", OFN_HIDEREADONLY, "Database Files (*.mdb)|*.mdb||");
//     dlg.m_ofn.title = "Select database file";
//     if (dlg.DoModal() == IDOK) path = dlg.GetPathName();
//
// Both ask the installed prompter (Prompter.h), so tests answer them from a script.
// DoModal returns IDOK or IDCANCEL.
#pragma once

#include "platform/ui/Prompter.h"

#include <string>
#include <vector>

class CFileDialog {
public:
    CFileDialog(bool openFileDialog, const std::string& defaultExt = {},
                const std::string& fileName = {},
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                const std::string& filter = {}, QWidget* parent = nullptr);

    int DoModal();

    std::string GetPathName() const;   // the (first) chosen full path
    std::string GetFileName() const;   // its name with extension
    std::string GetFileExt() const;    // its extension without the dot
    std::string GetFileTitle() const;  // its name without extension
    std::string GetFolderPath() const; // its folder, without trailing '/'
    const std::vector<std::string>& GetPathNames() const { return m_result.paths; }
    int GetFilterIndex() const { return m_result.filterIndex; }

    // The request as it will be shown; title, initial folder and filter index may be
    // set here before DoModal.
    FileDialogRequest m_ofn;

private:
    FileDialogResult m_result;
};

class CColorDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, QWidget* parent = nullptr);

    int DoModal();
    // The chosen colour after IDOK; the initial colour otherwise.
    COLORREF GetColor() const { return m_color; }

    ColorRequest m_cc;

private:
    COLORREF m_color;
};
