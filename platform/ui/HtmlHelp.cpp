#include "platform/ui/HtmlHelp.h"

#include "platform/base/AppFolder.h"
#include "platform/ui/Prompter.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

std::function<bool(const std::string&)>& Opener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}

}  // namespace

std::string ProgramHelpFile() { return GetProgramFolder() + kHelpContentsPage; }

bool ShowHelpFile(const std::string& path) {
    if (path.empty() || !QFileInfo(QString::fromStdString(path)).isFile()) {
        AfxMessageBox("Cannot find the help file " + path + ".", MB_OK | MB_ICONERROR);
        return false;
    }
    if (Opener())
        return Opener()(path);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
        return true;
    AfxMessageBox("No program on this computer opens the help file " + path + ".", MB_OK | MB_ICONERROR);
    return false;
}

void SetHelpOpener(std::function<bool(const std::string&)> opener) { Opener() = std::move(opener); }
