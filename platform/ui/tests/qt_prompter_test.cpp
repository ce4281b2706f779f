// The Qt prompter on the offscreen platform: message-box styles map to the right
// buttons, icon and default, the text can be selected, the clicked button comes
// back as its ID; file, folder, colour and print dialogs take the request's
// settings and return what was chosen.
#include "platform/ui/QtPrompter.h"

#include "testing/EventWaits.h"
#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"
#include "testing/Waits.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// Closes whatever opened when the test cannot go on, so a failure never hangs.
void Abandon(QWidget* modal, const char* why) {
    // ADD_FAILURE keeps the test running; rejecting a dialog ends its modal loop so the blocked
    // call returns. A modal that is not a QDialog is left open.
    ADD_FAILURE() << why;
    if (auto* d = qobject_cast<QDialog*>(modal))
        d->reject();
}

// Each case maps a style to an icon and a default button. Without a DEFBUTTON bit the first button
// is the default (Yes, Retry, Ok); DEFBUTTON2 on OK/Cancel gives Cancel and DEFBUTTON3 on
// abort/retry/ignore gives Ignore. Unlike AfxMessageBox, no icon is added here: MB_YESNO shows
// NoIcon.
TEST(QtPrompter, MessageBoxReturnsTheClickedButton) {
    const struct {
        UINT type;
        QMessageBox::StandardButton click;
        int answer;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton defaultButton;
    } cases[] = {
        {MB_YESNOCANCEL | MB_ICONQUESTION, QMessageBox::No, IDNO, QMessageBox::Question, QMessageBox::Yes},
        {MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON2, QMessageBox::Cancel, IDCANCEL, QMessageBox::Critical, QMessageBox::Cancel},
        {MB_ABORTRETRYIGNORE | MB_ICONWARNING | MB_DEFBUTTON3, QMessageBox::Retry, IDRETRY, QMessageBox::Warning, QMessageBox::Ignore},
        {MB_RETRYCANCEL | MB_ICONINFORMATION, QMessageBox::Retry, IDRETRY, QMessageBox::Information, QMessageBox::Retry},
        {MB_YESNO | MB_DEFBUTTON2, QMessageBox::Yes, IDYES, QMessageBox::NoIcon, QMessageBox::No},
        {MB_OK, QMessageBox::Ok, IDOK, QMessageBox::NoIcon, QMessageBox::Ok},
    };
    QtPrompter prompter;
    for (const auto& c : cases) {
        // The callback is registered before ShowMessageBox blocks, and it runs once the box is
        // open.
        tovtest::WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // The button is checked before clicking so a missing button ends the box instead of
            // dereferencing null.
            if (box == nullptr || box->button(c.click) == nullptr)
                return Abandon(modal, "not the expected message box");
            EXPECT_EQ(box->windowTitle(), "Session");
            EXPECT_EQ(box->text(), "Stop the measurement?");
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
            EXPECT_TRUE(box->textInteractionFlags().testFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard))
                << "the text can be selected and copied";
            // The clicked standard button comes back as its ID; here No gives IDNO.
            box->button(c.click)->click();
        });
        MessageBoxRequest request;
        request.text = "Stop the measurement?";
        request.caption = "Session";
        request.type = c.type;
        EXPECT_EQ(prompter.ShowMessageBox(request), c.answer) << "type " << c.type;
    }
}

TEST(QtPrompter, EscapeGivesTheDismissAnswer) {
    const struct {
        UINT type;
        int answer;
    } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}};
    QtPrompter prompter;
    for (const auto& c : cases) {
        tovtest::WhenModal([](QWidget* modal) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(modal, &escape);
            // A box still visible after Escape is closed so the loop cannot hang.
            if (modal->isVisible())
                Abandon(modal, "Escape did not close the box");
        });
        MessageBoxRequest request;
        request.text = "x";
        request.type = c.type;
        EXPECT_EQ(prompter.ShowMessageBox(request), c.answer) << "type " << c.type;
    }
}

TEST(QtPrompter, PromptFromAWorkerThreadIsShownOnTheGuiThread) {
    QThread* shownOn = nullptr;
    tovtest::WhenModal([&](QWidget* modal) {
        // This runs inside the modal box, so it records the thread the box was shown on.
        shownOn = QThread::currentThread();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr)
            return Abandon(modal, "not a message box");
        box->button(QMessageBox::Yes)->click();
    });
    // The worker writes the answer while this thread reads it, hence the atomic. 0 is no button
    // ID, so it means "not answered yet".
    std::atomic<int> answer{0};
    std::thread worker([&] {
        MessageBoxRequest request;
        request.text = "Encoder lost. Reconnect?";
        request.type = MB_YESNO;
        answer = QtPrompter().ShowMessageBox(request);
    });
    // Join only after the answer arrives, once the box has been shown and clicked.
    tovtest::WaitUntil([&] { return answer != 0; });
    worker.join();
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(shownOn, QCoreApplication::instance()->thread());
}

class QtPrompterFiles : public tovtest::TovricTest {};

TEST_F(QtPrompterFiles, SaveTakesFiltersAndAddsTheDefaultExtension) {
    const QString folder = QString::fromStdString(Root());
    tovtest::WhenModal([&](QWidget* modal) {
        auto* dlg = qobject_cast<QFileDialog*>(modal);
        if (dlg == nullptr)
            return Abandon(modal, "not a file dialog");
        EXPECT_EQ(dlg->windowTitle(), "Select File");
        EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
        // The pipe filter becomes Qt name filters, and the "*.*" in "All Files (*.*)" becomes "*".
        EXPECT_EQ(dlg->nameFilters(), (QStringList{"Rich Text Files (*.rtf)", "Text Files (*.txt)",
                                                   "All Files (*)"}));
        // filterIndex 2 counts from 1, so it selects the second filter, "Text Files".
        EXPECT_EQ(dlg->selectedNameFilter(), "Text Files (*.txt)");
        // Canonical paths are compared because the temporary root may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(dlg->directory()).canonicalPath(), QDir(folder).canonicalPath());
        dlg->selectNameFilter("Rich Text Files (*.rtf)");
        dlg->selectFile("notes");
        static_cast<QDialog*>(dlg)->accept();  // as the dialog's own button does
        // A dialog still open after accept refused the choice, so the test closes it rather than
        // wait.
        if (dlg->isVisible())
            Abandon(modal, "the dialog did not accept");
    });
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.title = "Select File";
    request.filter = "Rich Text Files (*.rtf)|*.rtf|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
    request.filterIndex = 2;
    request.defaultExt = ".rtf";
    request.initialFolder = Root();
    request.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    const FileDialogResult result = QtPrompter().ShowFileDialog(request);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.paths.size(), 1u);
    // "notes" was typed with no extension and comes back as "notes.rtf".
    EXPECT_EQ(QFileInfo(QString::fromStdString(result.Path())).fileName(), "notes.rtf");
    // Choosing the first filter comes back as index 1.
    EXPECT_EQ(result.filterIndex, 1);
}

TEST_F(QtPrompterFiles, OpenReturnsTheChosenFileAndCancelReturnsNothing) {
    tovtest::WriteFile(Root() + "/session.mdb", "x");
    tovtest::WhenModal([](QWidget* modal) {
        auto* dlg = qobject_cast<QFileDialog*>(modal);
        if (dlg == nullptr)
            return Abandon(modal, "not a file dialog");
        EXPECT_EQ(dlg->windowTitle(), "Open") << "the title of a dialog without one";
        EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptOpen);
        // OFN_FILEMUSTEXIST gives ExistingFile mode. The file is created first, so the preselected
        // name from request.fileName is accepted as it stands.
        EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFile);
        static_cast<QDialog*>(dlg)->accept();  // as the dialog's own button does
    });
    FileDialogRequest request;
    request.filter = "Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*||";
    request.defaultExt = "mdb";
    request.fileName = Root() + "/session.mdb";
    request.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
    const FileDialogResult chosen = QtPrompter().ShowFileDialog(request);
    ASSERT_TRUE(chosen.ok);
    EXPECT_EQ(QFileInfo(QString::fromStdString(chosen.Path())).canonicalFilePath(),
              QFileInfo(QString::fromStdString(Root() + "/session.mdb")).canonicalFilePath());
    // No index was requested, and the first filter comes back as 1.
    EXPECT_EQ(chosen.filterIndex, 1);

    tovtest::WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    const FileDialogResult cancelled = QtPrompter().ShowFileDialog(request);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_TRUE(cancelled.paths.empty());
}

TEST_F(QtPrompterFiles, FolderDialogShowsFoldersOnly) {
    // The folder must exist for selectFile to pick it.
    QDir(QString::fromStdString(Root())).mkdir("export");
    const QString exportFolder = QString::fromStdString(Root() + "/export");
    tovtest::WhenModal([&](QWidget* modal) {
        auto* dlg = qobject_cast<QFileDialog*>(modal);
        if (dlg == nullptr)
            return Abandon(modal, "not a file dialog");
        EXPECT_EQ(dlg->fileMode(), QFileDialog::Directory);
        // ShowDirsOnly keeps files out of the list.
        EXPECT_TRUE(dlg->testOption(QFileDialog::ShowDirsOnly));
        dlg->selectFile(exportFolder);
        static_cast<QDialog*>(dlg)->accept();  // as the dialog's own button does
        if (dlg->isVisible())
            Abandon(modal, "the dialog did not accept");
    });
    FolderRequest request;
    request.title = "Export folder";
    request.initialFolder = Root();
    const auto folder = QtPrompter().ShowFolderDialog(request);
    ASSERT_TRUE(folder);
    EXPECT_EQ(QDir(QString::fromStdString(*folder)).canonicalPath(), QDir(exportFolder).canonicalPath());
}

TEST(QtPrompter, ColorDialogConvertsColorRefBothWays) {
    tovtest::WhenModal([](QWidget* modal) {
        auto* dlg = qobject_cast<QColorDialog*>(modal);
        if (dlg == nullptr)
            return Abandon(modal, "not a colour dialog");
        // RGB(0x10, 0x20, 0x30) arrives as red 0x10, green 0x20, blue 0x30.
        EXPECT_EQ(dlg->currentColor(), QColor(0x10, 0x20, 0x30));
        dlg->setCurrentColor(QColor(0xAA, 0xBB, 0xCC));
        static_cast<QDialog*>(dlg)->accept();  // as the dialog's own button does
    });
    ColorRequest request;
    request.initial = RGB(0x10, 0x20, 0x30);
    // The chosen QColor(0xAA, 0xBB, 0xCC) goes back with red in the low byte and blue in the
    // third: 0x00CCBBAA.
    EXPECT_EQ(QtPrompter().ShowColorDialog(request), std::optional<COLORREF>(0x00CCBBAAu));
}

TEST_F(QtPrompterFiles, PrintDialogToAFile) {
    const std::string pdf = Root() + "/list.pdf";
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    tovtest::WhenModal([](QWidget* modal) {
        auto* dlg = qobject_cast<QPrintDialog*>(modal);
        if (dlg == nullptr)
            return Abandon(modal, "not a print dialog");
        // PD_NOSELECTION turns off the dialog's print-selection option.
        EXPECT_FALSE(dlg->testOption(QAbstractPrintDialog::PrintSelection));
        dlg->accept();
    });
    PrintRequest request;
    request.printer = &printer;
    request.maxPage = 3;
    request.flags = PD_NOSELECTION;
    const PrintResult result = QtPrompter().ShowPrintDialog(request);
    ASSERT_TRUE(result.ok);
    // The printer was already set to write this PDF, so the result reports that file and an empty
    // printer name.
    EXPECT_EQ(result.outputFile, pdf);
    EXPECT_EQ(result.printerName, "");

    // Rejecting the dialog gives a result with ok false.
    tovtest::WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(QtPrompter().ShowPrintDialog(request).ok);
}

}  // namespace

// A box's details (another program's stored text, say) are shown from the start in
// Qt's read-only area, wrapped at the box's width even through a word longer than
// the screen, and the box stays on the screen; its buttons answer as without them.
TEST(QtPrompter, DetailsAreShownOpenAndWrappedOnTheScreen) {
    // The 600-character word is meant to be wider than the screen, so wrapping has to break inside
    // a word.
    const std::string details = "Start " + std::string(600, 'x') + " end";
    QtPrompter prompter;
    bool seen = false;
    tovtest::WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr || box->button(QMessageBox::No) == nullptr)
            return Abandon(modal, "not the expected message box");
        seen = true;
        // The available geometry leaves out desktop panels, and the frame includes the window
        // decorations.
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_LE(box->frameGeometry().width(), screen.width());
        EXPECT_LE(box->frameGeometry().height(), screen.height());
        EXPECT_EQ(box->text(), "Replace the notes stored now?");
        // The details area is the box's QTextEdit child; being visible means it opened without
        // anyone pressing "Show Details".
        const QTextEdit* area = box->findChild<QTextEdit*>();
        EXPECT_TRUE(area && area->isVisible()) << "shown open";
        if (area) {
            EXPECT_EQ(area->toPlainText().toStdString(), details);
            EXPECT_TRUE(area->isReadOnly());
            // A horizontal maximum of 0 means nothing scrolls sideways, so the long word was
            // broken to fit.
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "wrapped";
            EXPECT_LE(area->document()->idealWidth(), area->viewport()->width());
        }
        box->button(QMessageBox::No)->click();
    });
    MessageBoxRequest request;
    request.text = "Replace the notes stored now?";
    request.details = details;
    request.type = MB_YESNO;
    // No still answers IDNO, as in a box without details.
    EXPECT_EQ(prompter.ShowMessageBox(request), IDNO);
    EXPECT_TRUE(seen);
}
