// Session notes shown in three windows of different widths (a wide main tab, a
// viewer, the narrow save dialog) on one session's text of 10,000 and of 65,000
// characters in paragraphs of prose: a key of a run typed in the middle of the
// text, and an Undo step, each until the text is laid out anew in every window (the
// painting Qt does later, coalesced, is not timed). Each window lays the text out
// at its own width, and that is the most of the cost: Qt's own insertText lays out
// the changed paragraph in each document. So the floor is the same three windows
// done the plainest way with Qt alone: three QPlainTextEdits of the same widths,
// each with a document of its own, the first one typed in (its document keeps the
// Undo history) and its changes put into the other two with QTextCursor. Aim: at
// most 1.1x the floor. Prints both figures, the ratio and "met" or "NOT MET"; each
// run checks that every window of both shows the text as typed or undone.
#include "app/session/SessionModel.h"
#include "app/session/SessionNotesEdit.h"
#include "bench/BenchSupport.h"
#include "platform/ui/Prompter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kAim = 1.1;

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

// The floor's windows: plain QPlainTextEdits showing `text`, `widths` wide; the
// first one's changes are put into the others' documents as they happen.
struct PlainWindows {
    std::vector<std::unique_ptr<QPlainTextEdit>> windows;

    void Show(const QString& text, const std::vector<int>& widths) {
        windows.clear();
        for (const int width : widths) {
            auto window = std::make_unique<QPlainTextEdit>();
            window->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            window->resize(width, 400);
            window->setPlainText(text);
            window->show();
            // One history, the typed-in window's: the others only show its text.
            if (!windows.empty())
                window->document()->setUndoRedoEnabled(false);
            windows.push_back(std::move(window));
        }
        QTextDocument* typed = windows.front()->document();
        QObject::connect(typed, &QTextDocument::contentsChange, windows.front().get(),
                         [this, typed](int position, int removed, int added) {
                             QTextCursor from(typed);
                             from.setPosition(position);
                             from.setPosition(position + added, QTextCursor::KeepAnchor);
                             const QString put = from.selectedText();
                             for (std::size_t w = 1; w < windows.size(); ++w) {
                                 QTextCursor to(windows[w]->document());
                                 to.setPosition(position);
                                 to.setPosition(position + removed, QTextCursor::KeepAnchor);
                                 to.insertText(put);
                             }
                         });
        QApplication::processEvents();
    }
};

// Whether every window shows `text`; said on stderr when one does not.
template <class Windows>
bool ShowText(const Windows& windows, const QString& text, const char* side) {
    for (const auto& window : windows)
        if (window->toPlainText() != text) {
            std::fprintf(stderr, "%s: a window did not show the text as typed (%lld characters, not %lld)\n", side,
                         static_cast<long long>(window->toPlainText().size()), static_cast<long long>(text.size()));
            return false;
        }
    return true;
}

// A key and an Undo, three windows of the program against the floor's three, on a
// text of `chars` characters.
bench::Comparison Compare(CSessionModel& model, int chars, bool undo) {
    const QString text = Prose(chars);
    const std::vector<int> widths = {1000, 640, 360};
    const int middle = static_cast<int>(text.size() / 2);
    // What every window shows after the work: the warm-up key's 'a', and the timed
    // key's, or none after the Undo of the run.
    const QString after = undo ? text : QString(text).insert(middle, QStringLiteral("aa"));
    struct Setup {
        std::vector<std::unique_ptr<CSessionNotesEdit>> windows;
        PlainWindows plain;
    };
    auto ours = std::make_shared<Setup>();
    auto floor = std::make_shared<Setup>();
    // The window typed in is the active one, as when the user types. A key of a
    // run: the first has laid the paragraph out in every window (Qt lays out a
    // paragraph no window has shown yet twice at its first change); the Undo takes
    // back the run.
    const auto warm = [middle](QPlainTextEdit* typing) {
        QTextCursor cursor = typing->textCursor();
        cursor.setPosition(middle);
        typing->setTextCursor(cursor);
        typing->activateWindow();
        typing->setFocus();
        Key(typing);
        QApplication::processEvents();
    };
    const bench::Side oursSide{[=, &model] {
                                   ours->windows.clear();
                                   model.SetSessionNotes(0, text.toStdString());
                                   ours->windows = Windows(model, widths);
                                   warm(ours->windows.front().get());
                               },
                               [=] {
                                   CSessionNotesEdit* typing = ours->windows.front().get();
                                   if (undo)
                                       typing->Undo();
                                   else
                                       Key(typing);
                                   return true;
                               },
                               [=] {
                                   ShowText(ours->windows, after, "Tovric");
                                   ours->windows.clear();
                               }};
    const bench::Side floorSide{[=] {
                                    floor->plain.Show(text, widths);
                                    warm(floor->plain.windows.front().get());
                                },
                                [=] {
                                    QPlainTextEdit* typing = floor->plain.windows.front().get();
                                    if (undo)
                                        typing->undo();
                                    else
                                        Key(typing);
                                    return true;
                                },
                                [=] {
                                    ShowText(floor->plain.windows, after, "floor");
                                    floor->plain.windows.clear();
                                }};
    return bench::RunAlternately(oursSide, floorSide, 9);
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
        std::printf("\nSession notes, three windows of different widths, against three plain QPlainTextEdits\n"
                    "mirrored by QTextCursor:\n");
        for (const int chars : {bench::Size(10000, 2000), bench::Size(65000, 4000)}) {
            for (const bool undo : {false, true}) {
                const std::string what =
                    std::string(undo ? "an Undo step" : "a key") + ", " + std::to_string(chars) + " characters";
                bench::PrintComparison(what.c_str(), Compare(model, chars, undo), kAim, "plain Qt");
            }
        }
    }
    SetPrompter(nullptr);
    return 0;
}
