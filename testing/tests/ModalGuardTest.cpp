// The guard of the Qt test main: a modal window that no test scripted fails the test,
// named by its title and text, and is closed, so the test goes on instead of waiting
// for an answer nobody gives.
#include "platform/ui/Dialog.h"
#include "testing/EventWaits.h"
#include "testing/WhenModal.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

class NoticeDialog : public CDialog {
public:
    explicit NoticeDialog(bool refuseCancel = false) : CDialog(100), m_refuseCancel(refuseCancel) {
        setWindowTitle("Battery");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel("The battery is low.", this));
        auto* hidden = new QLabel("never shown", this);
        hidden->hide();
        layout->addWidget(hidden);
        layout->addWidget(new QLabel("Replace it soon.", this));
        // A message in a read-only text box is what the dialog says too; a field
        // the user types into is not.
        auto* message = new QPlainTextEdit("Encoder device not found.", this);
        message->setReadOnly(true);
        layout->addWidget(message);
        layout->addWidget(new QPlainTextEdit("typed", this));
        layout->addWidget(CreateOkCancelButtons());
    }
    void OnCancel() override {
        if (!m_refuseCancel)
            CDialog::OnCancel();
    }

private:
    bool m_refuseCancel;
};

TEST(ModalGuard, AnUnscriptedDialogFailsTheTestNamingItsTitleAndLabelsAndIsCancelled) {
    for (const bool refuseCancel : {false, true}) {
        SCOPED_TRACE(refuseCancel ? "its Cancel keeps it open" : "its Cancel closes it");
        NoticeDialog dialog(refuseCancel);
        int result = 0;
        EXPECT_NONFATAL_FAILURE(result = dialog.DoModal(),
                                "did not script: \"Battery\": \"The battery is low. | Replace it soon. | "
                                "Encoder device not found.\"");
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(ModalGuard, AnUnscriptedMessageBoxFailsTheTestNamingItsTitleAndText) {
    QMessageBox box(QMessageBox::Warning, "Ostrand Error", "Encoder device is not returning data.",
                    QMessageBox::Retry | QMessageBox::Cancel);
    box.setInformativeText("Check device power.");
    EXPECT_NONFATAL_FAILURE(
        box.exec(), "\"Ostrand Error\": \"Encoder device is not returning data. | Check device power.\"");
    EXPECT_FALSE(box.isVisible());
}

TEST(ModalGuard, ScriptedDialogsPassUntouched) {
    NoticeDialog dialog;
    tovtest::WhenModal([](QWidget* modal) { tovtest::ClickButton(modal, IDOK); });
    EXPECT_EQ(dialog.DoModal(), IDOK) << "a waiting WhenModal action answers it";

    EXPECT_EQ(tovtest::CountModalsWhile([&] { EXPECT_EQ(dialog.DoModal(), IDCANCEL); }), 1);

    // A test that closes dialogs by means of its own says so.
    const tovtest::ScriptedModals own;
    QTimer::singleShot(0, &dialog, [&] { dialog.EndDialog(IDRETRY); });
    EXPECT_EQ(dialog.DoModal(), IDRETRY);
}

TEST(ModalGuard, AStatusWindowShownModallyWhileWorkGoesOnIsLeftAlone) {
    NoticeDialog status;
    status.setWindowModality(Qt::ApplicationModal);
    status.show();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_TRUE(status.isVisible());
    status.hide();
}

TEST(ModalGuard, AWhenModalActionLeftWaitingFailsItsOwnTest) {
    if (std::getenv("TOVTEST_MODAL_GUARD_CHILD") != nullptr) {
        // The child's part: the dialog it waits for never comes.
        tovtest::WhenModal([](QWidget*) {});
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TOVTEST_MODAL_GUARD_CHILD", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ModalGuard.AWhenModalActionLeftWaitingFailsItsOwnTest"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 1) << output;
    EXPECT_NE(output.find("1 WhenModal action(s) still waiting when the test ended"), std::string::npos) << output;
    EXPECT_NE(output.find("[  FAILED  ] ModalGuard.AWhenModalActionLeftWaitingFailsItsOwnTest"), std::string::npos)
        << output;
}

}  // namespace
