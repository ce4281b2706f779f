// Session notes shown in three windows of different widths (a wide main tab, a
// viewer, the narrow save dialog) against one window alone, on one session's text
// of 10,000 and of 65,000 characters in paragraphs of prose: a key of a run typed
// in the middle of the text, and an Undo step, each until the text is laid out anew in
// every window (the painting Qt does later, coalesced, is not timed). Each window
// lays the text out at its own width, so the aim is that the other two cost
// little: at most 1.2x one window alone. Prints both figures, the ratio and "met"
// or "NOT MET".
#include "app/session/SessionModel.h"
#include "app/session/SessionNotesEdit.h"
#include "bench/BenchSupport.h"
#include "platform/ui/Prompter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kAim = 1.2;

// Prose in paragraphs of about 400 characters, `chars` long.
QString Prose(int chars) {
    const QString sentence = QStringLiteral("Client reports headaches in the mornings, better after rest. ");
    QString text;
    while (text.size() < chars) {
        for (int i = 0; i < 6 && text.size() < chars; ++i)
            text += sentence;
        text += u'\n';
    }
    return text.left(chars);
}

// Windows on the session in progress's notes, `widths` wide, shown.
std::vector<std::unique_ptr<CSessionNotesEdit>> Windows(CSessionModel& model, const std::vector<int>& widths) {
    std::vector<std::unique_ptr<CSessionNotesEdit>> windows;
    for (const int width : widths) {
        auto window = std::make_unique<CSessionNotesEdit>();
        window->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        window->resize(width, 400);
        window->ShowNotes(&model, 0);
        window->show();
        windows.push_back(std::move(window));
    }
    QApplication::processEvents();
    return windows;
}

void Key(QWidget* window) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(window, &release);
}

// A key and an Undo, `widths.size()` windows on a text of `chars` characters.
bench::Comparison Compare(CSessionModel& model, int chars, bool undo) {
    const QString text = Prose(chars);
    struct Setup {
        std::vector<std::unique_ptr<CSessionNotesEdit>> windows;
    };
    auto many = std::make_shared<Setup>();
    auto one = std::make_shared<Setup>();
    const auto start = [&model, text](Setup& setup, const std::vector<int>& widths) {
        setup.windows.clear();
        model.SetSessionNotes(0, text.toStdString());
        setup.windows = Windows(model, widths);
        QTextCursor middle = setup.windows.front()->textCursor();
        middle.setPosition(static_cast<int>(text.size() / 2));
        setup.windows.front()->setTextCursor(middle);
        // The window typed in is the active one, as when the user types.
        setup.windows.front()->activateWindow();
        setup.windows.front()->setFocus();
        // A key of a run: the first has laid the paragraph out in every window
        // (Qt lays out a paragraph no window has shown yet twice at its first
        // change); the Undo takes back the run.
        Key(setup.windows.front().get());
        QApplication::processEvents();
    };
    const auto work = [undo](Setup& setup) {
        CSessionNotesEdit* typing = setup.windows.front().get();
        if (undo)
            typing->Undo();
        else
            Key(typing);
        return true;
    };
    const bench::Side ours{[=] { start(*many, {1000, 640, 360}); }, [=] { return work(*many); },
                           [many] { many->windows.clear(); }};
    const bench::Side floor{[=] { start(*one, {1000}); }, [=] { return work(*one); },
                            [one] { one->windows.clear(); }};
    return bench::RunAlternately(ours, floor, 9);
}

}  // namespace

int main(int argc, char** argv) {
    bench::ScratchFolder folder("notes-windows-bench");
    if (!folder.Ok())
        return 1;
    QApplication app(argc, argv);
    CDismissingPrompter prompter;
    SetPrompter(&prompter);
    {
        CSessionModel model;
        std::printf("\nSession notes, three windows of different widths against one alone:\n");
        for (const int chars : {bench::Size(10000, 2000), bench::Size(65000, 4000)}) {
            for (const bool undo : {false, true}) {
                const std::string what =
                    std::string(undo ? "an Undo step" : "a key") + ", " + std::to_string(chars) + " characters";
                bench::PrintComparison(what.c_str(), Compare(model, chars, undo), kAim, "one window");
            }
        }
    }
    SetPrompter(nullptr);
    return 0;
}
