/*
 * Resolves the user guide's pages beside its contents page, hands them to one replaceable opener
 * or to the desktop, and fills windows with What's This texts. HelpPopupText reads the guide's
 * pop-up text file once per path into a locked cache that ApplyTexts draws from, keyed by context
 * number. SetWindowHelpTopic stores a topic as a window property, which ShowWindowHelp later reads
 * back, and binds F1 and Shift+F1 to that window.
 */
#include "platform/ui/HtmlHelp.h"

#include "platform/base/AppFolder.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Prompter.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWhatsThis>
#include <QWidget>

#include <map>
#include <mutex>

namespace {

constexpr const char* kTopicProperty = "tovricHelpTopic";

// An empty function here means no opener was set, and ShowHelpFile then goes to QDesktopServices.
std::function<bool(const std::string&)>& Opener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}

// The pop-up texts of one text file, read once: the guide does not change while a
// program runs. A file that could not be read is tried again next time.
using PopupTexts = std::map<UINT, std::string>;

// Lines before the first ".topic" line are ignored. A topic whose number does not parse has its
// lines dropped until the next topic. A number given twice keeps the later text. Answers false
// only when the file cannot be opened.
bool ReadPopupTexts(const std::string& path, PopupTexts& texts) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inTopic = false;
    UINT id = 0;
    QStringList lines;
    // Stores the collected lines under the current id once leading and trailing blank lines are
    // stripped, so a topic that is all blank stores nothing.
    const auto finish = [&] {
        while (!lines.isEmpty() && lines.front().trimmed().isEmpty())
            lines.removeFirst();
        while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
            lines.removeLast();
        if (inTopic && !lines.isEmpty())
            texts[id] = lines.join(QLatin1Char('\n')).toStdString();
        lines.clear();
    };
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (line.startsWith(QLatin1String(".topic "))) {
            finish();
            bool ok = false;
            // toUInt with base 0 takes the C convention, so "0x10020" and "65568" give the same
            // id.
            id = line.mid(7).trimmed().toUInt(&ok, 0);
            inTopic = ok;
            continue;
        }
        if (inTopic)
            lines.append(line);
    }
    finish();
    return true;
}

// What's This texts for a window's commands and controls from the program's guide.
void ApplyTexts(QWidget* window, const std::string& contentsPage) {
    // An action's data is its command number; no data, or a number of 0, marks an action without a
    // pop-up text. Command 32 looks up context 0x10000 + 32 = 0x10020.
    for (QAction* action : window->findChildren<QAction*>()) {
        bool ok = false;
        const UINT id = action->data().toUInt(&ok);
        if (!ok || id == 0)
            continue;
        const std::string text = HelpPopupText(contentsPage, kHelpCommandBase + id);
        // An empty text leaves any What's This text the action already has.
        if (!text.empty())
            action->setWhatsThis(QString::fromStdString(text));
    }
    for (QWidget* child : window->findChildren<QWidget*>()) {
        const int id = GetControlId(child);
        // Zero or a negative number means the widget has no control number.
        if (id <= 0)
            continue;
        const std::string text = HelpPopupText(contentsPage, kHelpControlBase + static_cast<UINT>(id));
        if (!text.empty())
            child->setWhatsThis(QString::fromStdString(text));
    }
}

}  // namespace

std::string ProgramHelpFile() { return GetProgramFolder() + kHelpContentsPage; }

std::string HelpTopicFile(const std::string& contentsPage, const std::string& topic) {
    // Keeps everything up to and including the last '/'. With no slash, npos + 1 wraps to 0 and
    // the answer is the topic alone: "/opt/p/help/contents.html" with "page.html" gives
    // "/opt/p/help/page.html".
    return contentsPage.substr(0, contentsPage.find_last_of('/') + 1) + topic;
}

std::string HelpEntryFile(const std::string& contentsPage, HelpEntry entry) {
    switch (entry) {
    case HelpEntry::Index:
        return HelpTopicFile(contentsPage, kHelpIndexName);
    case HelpEntry::Search:
        return HelpTopicFile(contentsPage, kHelpSearchName);
    case HelpEntry::Contents:
        break;
    }
    return contentsPage;
}

bool ShowHelpFile(const std::string& path) {
    // The anchor follows the file name: a '#' in a folder's name is no anchor.
    const std::string::size_type slash = path.find_last_of('/');
    // Searching from the last slash means "/a#b/page.html#sec" splits at the second '#', giving
    // file "/a#b/page.html" and fragment "sec".
    const std::string::size_type hash = path.find('#', slash == std::string::npos ? 0 : slash);
    const std::string file = path.substr(0, hash);
    // The check comes before the opener, so a replaced opener is only ever given paths whose file
    // exists.
    if (file.empty() || !QFileInfo(QString::fromStdString(file)).isFile()) {
        AfxMessageBox("Cannot find the help file " + file + ".", MB_OK | MB_ICONERROR);
        return false;
    }
    if (Opener())
        return Opener()(path);
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));
    if (hash != std::string::npos)
        url.setFragment(QString::fromStdString(path.substr(hash + 1)));
    if (QDesktopServices::openUrl(url))
        return true;
    AfxMessageBox("No program on this computer opens the help file " + file + ".", MB_OK | MB_ICONERROR);
    return false;
}

void SetHelpOpener(std::function<bool(const std::string&)> opener) { Opener() = std::move(opener); }

std::string HelpPopupText(const std::string& contentsPage, UINT contextId) {
    static std::mutex mutex;
    static std::map<std::string, PopupTexts> files;
    const std::string path = HelpTopicFile(contentsPage, kHelpPopupName);
    // The lock is held while the file is read, so two threads asking at once read it only once. A
    // failed read is not stored, and the next call tries again.
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = files.find(path);
    if (it == files.end()) {
        PopupTexts texts;
        if (!ReadPopupTexts(path, texts))
            return {};
        it = files.emplace(path, std::move(texts)).first;
    }
    const auto text = it->second.find(contextId);
    return text == it->second.end() ? std::string() : text->second;
}

void SetHelpTopic(QWidget* window, const std::string& topic) {
    window->setProperty(kTopicProperty, QString::fromStdString(topic));
}

void SetWindowHelpTopic(QWidget* window, const std::string& topic) {
    SetHelpTopic(window, topic);
    auto* help = new QAction(window);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    // The window is the connection's context, so the shortcut stops firing once the window is
    // destroyed.
    QObject::connect(help, &QAction::triggered, window, [window] { ShowWindowHelp(window); });
    window->addAction(help);
    auto* whatsThis = new QAction(window);
    whatsThis->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    whatsThis->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(whatsThis, &QAction::triggered, window, [] { QWhatsThis::enterWhatsThisMode(); });
    window->addAction(whatsThis);
    ApplyWhatsThisTexts(window);
}

void ApplyWhatsThisTexts(QWidget* window) { ApplyTexts(window, ProgramHelpFile()); }

bool ShowWindowHelp(const QWidget* window) {
    // A null window, or one without a topic, opens the guide's first page.
    const QString topic = window ? window->property(kTopicProperty).toString() : QString();
    if (topic.isEmpty())
        return ShowHelpFile(ProgramHelpFile());
    return ShowHelpFile(HelpTopicFile(ProgramHelpFile(), topic.toStdString()));
}
