#include "store/itemdlg/NotesTools.h"

#include "platform/base/BoundedFile.h"
#include "platform/base/OutputFile.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Prompter.h"
#include "widgets/AutoRichEditCtrl.h"

#include <QAction>
#include <QToolBar>

namespace {

constexpr const char* kNotesFilter = "Rich Text Files (*.rtf)|*.rtf|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";

struct ToolText {
    const char* text;
    const char* tip;
    bool check;
};
constexpr std::array<ToolText, kNotesToolCount> kTools = {{
    {"Open", "Open File", false},
    {"Save", "Save File", false},
    {"Bold", "Bold", true},
    {"Italic", "Italic", true},
    {"Underline", "Underline Text", true},
    {"Color", "Text Color", false},
    {"Align Left", "Align Left", true},
    {"Center", "Align Center", true},
    {"Align Right", "Right", true},
    {"Bullets", "Bullet Text", true},
}};

// Line ends of any kind become "\r\n": a Windows file read on Linux keeps its
// "\r", which must not turn into "\r\r\n".
std::string WindowsLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QAction* Tool(const NotesToolActions& tools, NotesTool tool) { return tools[static_cast<std::size_t>(tool)]; }

}  // namespace

NotesToolActions AddNotesTools(QToolBar* bar, int firstId, const std::function<void(NotesTool)>& onTool) {
    NotesToolActions tools{};
    for (std::size_t i = 0; i < kTools.size(); ++i) {
        QAction* action = bar->addAction(QString::fromUtf8(kTools[i].text));
        action->setToolTip(QString::fromUtf8(kTools[i].tip));
        action->setData(firstId + static_cast<int>(i));
        action->setCheckable(kTools[i].check);
        const auto tool = static_cast<NotesTool>(i);
        QObject::connect(action, &QAction::triggered, bar, [onTool, tool] { onTool(tool); });
        tools[i] = action;
    }
    return tools;
}

bool ApplyNotesTool(CAutoRichEditCtrl* edit, NotesTool tool) {
    switch (tool) {
    case NotesTool::Bold: edit->SetSelectionBold(); return true;
    case NotesTool::Italic: edit->SetSelectionItalic(); return true;
    case NotesTool::Underline: edit->SetSelectionUnderlined(); return true;
    case NotesTool::Color: edit->SelectColor(); return true;
    case NotesTool::Left: edit->SetParagraphLeft(); return true;
    case NotesTool::Center: edit->SetParagraphCenter(); return true;
    case NotesTool::Right: edit->SetParagraphRight(); return true;
    case NotesTool::Bullets: edit->SetParagraphBulleted(); return true;
    case NotesTool::Open:
    case NotesTool::Save: return false;
    }
    return false;
}

void UpdateNotesTools(const NotesToolActions& tools, CAutoRichEditCtrl* edit) {
    Tool(tools, NotesTool::Bold)->setChecked(edit->SelectionIsBold());
    Tool(tools, NotesTool::Italic)->setChecked(edit->SelectionIsItalic());
    Tool(tools, NotesTool::Underline)->setChecked(edit->SelectionIsUnderlined());
    Tool(tools, NotesTool::Bullets)->setChecked(edit->ParagraphIsBulleted());
    const bool left = edit->ParagraphIsLeft();
    const bool center = !left && edit->ParagraphIsCentered();
    Tool(tools, NotesTool::Left)->setChecked(left);
    Tool(tools, NotesTool::Center)->setChecked(center);
    Tool(tools, NotesTool::Right)->setChecked(!left && !center && edit->ParagraphIsRight());
}

bool IsRtfText(const std::string& text) { return text.size() >= 6 && ToLower(text.substr(0, 6)) == "{\\rtf1"; }

bool OpenNotesFile(QWidget* parent, std::string& text, bool& read) {
    read = false;
    CFileDialog dialog(true, ".txt", {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kNotesFilter, parent);
    dialog.m_ofn.title = "Select text file:";
    if (dialog.DoModal() != IDOK)
        return false;
    // Only a regular file of sane size: a FIFO would block the program and a device
    // such as /dev/zero would never end. A file that cannot be read changes nothing.
    std::string content;
    if (ReadRegularFile(dialog.GetPathName(), content) == ERROR_SUCCESS) {
        text = WindowsLineEnds(content);
        read = true;
    }
    return true;
}

void SaveNotesFile(QWidget* parent, const std::string& text, const std::string& initialFolder) {
    CFileDialog dialog(false, ".rtf", {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kNotesFilter, parent);
    dialog.m_ofn.title = "Select File";
    dialog.m_ofn.initialFolder = initialFolder;
    if (dialog.DoModal() != IDOK)
        return;
    // Never over a file the program is using (the item database), never into a FIFO
    // or a device, and whole or not at all: a temporary file renamed into place.
    COutputFile file;
    if (const long err = file.Create(dialog.GetPathName())) {
        AfxMessageBox(StrFormat("Couldn't open file: %s", OutputFileErrorText(err).c_str()), MB_OK | MB_ICONERROR);
        return;
    }
    if (file.Write(text) != ERROR_SUCCESS || file.Commit() != ERROR_SUCCESS)
        AfxMessageBox("Unable to write file.", MB_OK | MB_ICONERROR);
}
