/*
 * Each dialog fills a request in its constructor. DoModal hands that request to the installed
 * prompter and keeps the answer. The file dialog derives its name, extension, title and folder
 * from the first chosen path by splitting at the last '/' and '.'.
 */
#include "platform/ui/CommonDialogs.h"

namespace {

// Everything after the last '/', or the whole path when there is none: "/a/b.txt" gives "b.txt",
// and "b.txt" stays as it is.
std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CFileDialog::CFileDialog(bool openFileDialog, const std::string& defaultExt,
                         const std::string& fileName, DWORD flags, const std::string& filter,
                         QWidget* parent) {
    m_ofn.kind = openFileDialog ? FileDialogKind::Open : FileDialogKind::Save;
    m_ofn.defaultExt = defaultExt;
    m_ofn.fileName = fileName;
    m_ofn.flags = flags;
    m_ofn.filter = filter;
    m_ofn.parent = parent;
}

int CFileDialog::DoModal() {
    m_result = GetPrompter().ShowFileDialog(m_ofn);
    // The filter index is written back only on success, so a later DoModal on the same object asks
    // with the filter last chosen; a cancelled run keeps the old index.
    if (m_result.ok)
        m_ofn.filterIndex = m_result.filterIndex;
    return m_result.ok ? IDOK : IDCANCEL;
}

std::string CFileDialog::GetPathName() const { return m_result.Path(); }

std::string CFileDialog::GetFileName() const { return NameOf(GetPathName()); }

std::string CFileDialog::GetFileExt() const {
    const std::string name = GetFileName();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string CFileDialog::GetFileTitle() const {
    const std::string name = GetFileName();
    // Without a dot, rfind gives npos and substr keeps the whole name: "readme" stays "readme",
    // while "a.b.txt" gives "a.b".
    return name.substr(0, name.rfind('.'));
}

std::string CFileDialog::GetFolderPath() const {
    const std::string path = GetPathName();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // A file directly under the root keeps "/" as its folder: "/x.mdb" gives "/", "/a/x.mdb" gives
    // "/a", and a bare name gives an empty folder.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, QWidget* parent) : m_color(initial) {
    m_cc.initial = initial;
    m_cc.flags = flags;
    m_cc.parent = parent;
}

int CColorDialog::DoModal() {
    const std::optional<COLORREF> chosen = GetPrompter().ShowColorDialog(m_cc);
    // On cancel m_color keeps its previous value: the initial colour, or whatever an earlier
    // successful run chose.
    if (!chosen)
        return IDCANCEL;
    m_color = *chosen;
    return IDOK;
}
