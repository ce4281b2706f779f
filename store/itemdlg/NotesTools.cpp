/*
 * Builds the ten-tool bar of the notes editors and carries out its commands. AddNotesTools makes
 * one drawn action per NotesTool, checkable or not, and sends each trigger to the caller's
 * callback. The callback passes formatting tools to ApplyNotesTool and handles Open and Save
 * itself through OpenNotesFile and SaveNotesFile. UpdateNotesTools reads the control's selection
 * back into the check states. The returned action array is indexed by the NotesTool value, which
 * ties the enum's order to the kTools table and to the array.
 */
#include "store/itemdlg/NotesTools.h"

#include "platform/base/BoundedFile.h"
#include "platform/base/OutputFile.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Prompter.h"
#include "widgets/AutoRichEditCtrl.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>

namespace {

// Pairs of label and pattern separated by '|' and ended by '||'. The open and the save dialog
// share it, so both offer RTF first.
constexpr const char* kNotesFilter = "Rich Text Files (*.rtf)|*.rtf|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";

// Label, tooltip and checkability of one tool. Entries are indexed by NotesTool, so each must stay
// at its enum value's place.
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
    // The extra sixteenth is only a first guess for the added '\r' characters. A text with more
    // line ends grows the string as usual.
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Example: "a\rb\r\nc\n" becomes "a\r\nb\r\nc\r\n". The lone '\r' and the lone '\n' each
        // give one pair, and the '\n' right after a '\r' is skipped so that the pair is not
        // doubled.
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

// The tool's picture, 16 x 15 like the tool bar's bitmap: drawn, so that it needs
// no icon theme.
QIcon ToolPicture(NotesTool tool) {
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QColor ink(Qt::black);
    painter.setPen(ink);
    // Draws one letter, centred on the whole picture, in a 13-pixel serif font with the given
    // styles.
    const auto letter = [&](const char* text, bool bold, bool italic, bool underline) {
        QFont font(QStringLiteral("Serif"));
        font.setPixelSize(13);
        font.setBold(bold);
        font.setItalic(italic);
        font.setUnderline(underline);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, QString::fromUtf8(text));
    };
    // Four rules are drawn, at y = 2, 5, 8 and 11. The first and third span left1 to right1, the
    // second and fourth left2 to right2. So Left draws full lines at 2 and 8 and shorter ones, 1
    // to 10, at 5 and 11.
    const auto lines = [&](int left1, int right1, int left2, int right2) {
        for (int y = 2; y <= 12; y += 3) {
            const bool even = ((y - 2) / 3) % 2 == 0;
            painter.drawLine(even ? left1 : left2, y, even ? right1 : right2, y);
        }
    };
    switch (tool) {
    case NotesTool::Open:
        painter.setBrush(QColor(0xF0, 0xD0, 0x60));
        painter.drawRect(1, 4, 13, 9);
        painter.drawLine(1, 4, 4, 1);
        painter.drawLine(4, 1, 7, 1);
        break;
    case NotesTool::Save:
        painter.setBrush(QColor(0x40, 0x60, 0xA0));
        painter.drawRect(1, 1, 13, 12);
        painter.setBrush(Qt::white);
        painter.drawRect(4, 1, 7, 5);
        break;
    case NotesTool::Bold: letter("B", true, false, false); break;
    case NotesTool::Italic: letter("I", false, true, false); break;
    case NotesTool::Underline: letter("U", false, false, true); break;
    case NotesTool::Color:
        letter("A", true, false, false);
        // A red bar over the bottom three rows, under the letter, marks the colour tool.
        painter.fillRect(2, 12, 12, 3, Qt::red);
        break;
    case NotesTool::Left: lines(1, 14, 1, 10); break;
    case NotesTool::Center: lines(1, 14, 4, 11); break;
    case NotesTool::Right: lines(1, 14, 5, 14); break;
    case NotesTool::Bullets:
        // Three bullets, at y = 2, 7 and 12, each a 3 x 3 square centred on its line's row.
        for (int y = 2; y <= 12; y += 5) {
            painter.fillRect(1, y - 1, 3, 3, ink);
            painter.drawLine(6, y, 14, y);
        }
        break;
    }
    return QIcon(pixmap);
}

// Looks an action up by the tool's enum value. This holds because AddNotesTools fills the array in
// enum order.
QAction* Tool(const NotesToolActions& tools, NotesTool tool) { return tools[static_cast<std::size_t>(tool)]; }

}  // namespace

NotesToolActions AddNotesTools(QToolBar* bar, int firstId, const std::function<void(NotesTool)>& onTool) {
    NotesToolActions tools{};
    bar->setIconSize(QSize(16, 15));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (std::size_t i = 0; i < kTools.size(); ++i) {
        const auto tool = static_cast<NotesTool>(i);
        QAction* action = bar->addAction(ToolPicture(tool), QString::fromUtf8(kTools[i].text));
        action->setToolTip(QString::fromUtf8(kTools[i].tip));
        // The command id is firstId plus the tool's place, e.g. firstId + 2 for Bold. The trigger
        // handler passes the NotesTool itself, not this id.
        action->setData(firstId + static_cast<int>(i));
        action->setCheckable(kTools[i].check);
        // The callback is copied into the slot. The connection uses the bar as its context, so it
        // lasts as long as the bar.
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
    // Reached only for a value outside the enum.
    return false;
}

void UpdateNotesTools(const NotesToolActions& tools, CAutoRichEditCtrl* edit) {
    Tool(tools, NotesTool::Bold)->setChecked(edit->SelectionIsBold());
    Tool(tools, NotesTool::Italic)->setChecked(edit->SelectionIsItalic());
    Tool(tools, NotesTool::Underline)->setChecked(edit->SelectionIsUnderlined());
    Tool(tools, NotesTool::Bullets)->setChecked(edit->ParagraphIsBulleted());
    // Left wins over centred, and centred over right, so at most one alignment is checked. A
    // paragraph that reports none of them leaves all three unchecked.
    const bool left = edit->ParagraphIsLeft();
    const bool center = !left && edit->ParagraphIsCentered();
    Tool(tools, NotesTool::Left)->setChecked(left);
    Tool(tools, NotesTool::Center)->setChecked(center);
    Tool(tools, NotesTool::Right)->setChecked(!left && !center && edit->ParagraphIsRight());
}

// A text shorter than six characters is never taken as RTF.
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
    // On a failed read neither `text` nor `read` changes, yet true is still returned. The caller
    // tells a cancel from an unreadable file by `read`.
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
    // Create returns a nonzero error code when the file can't be made. OutputFileErrorText turns
    // that code into the reason shown.
    if (const long err = file.Create(dialog.GetPathName())) {
        AfxMessageBox(StrFormat("Couldn't open file: %s", OutputFileErrorText(err).c_str()), MB_OK | MB_ICONERROR);
        return;
    }
    // Commit is skipped when Write fails, so the partly written temporary file is not put in
    // place.
    if (file.Write(text) != ERROR_SUCCESS || file.Commit() != ERROR_SUCCESS)
        AfxMessageBox("Unable to write file.", MB_OK | MB_ICONERROR);
}
