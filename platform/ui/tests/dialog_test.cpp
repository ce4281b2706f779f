// CDialog driven modally on the offscreen platform: OnInitDialog before the dialog
// shows, OK and Cancel through OnOK and OnCancel, EndDialog codes, the first focus.
#include "platform/ui/Dialog.h"

#include "testing/WhenModal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr UINT IDD_NEWNAME = 130;
constexpr int IDC_NAME = 1000;
constexpr int IDC_NOTES = 1001;
constexpr int IDC_RETRY = 1002;

// A small name-entry dialog, the way the system's dialogs are written.
class CNameDlg : public CDialog {
public:
    // The constructor builds the controls, so they exist before either DoModal or show runs
    // OnInitDialog.
    explicit CNameDlg(bool focusNotes = false) : CDialog(IDD_NEWNAME), m_focusNotes(focusNotes) {
        auto* layout = new QVBoxLayout(this);
        auto* name = new QLineEdit(this);
        SetControlId(name, IDC_NAME);
        auto* notes = new QLineEdit(this);
        SetControlId(notes, IDC_NOTES);
        auto* retry = new QPushButton("Retry", this);
        // Retry is kept from becoming an auto-default button, so Enter in the name field reaches
        // OK, as OnOKMayKeepTheDialogOpen expects.
        retry->setAutoDefault(false);
        SetControlId(retry, IDC_RETRY);
        // Retry ends the modal run with IDRETRY directly, without going through OnOK or OnCancel.
        connect(retry, &QPushButton::clicked, this, [this] { EndDialog(IDRETRY); });
        layout->addWidget(name);
        layout->addWidget(notes);
        layout->addWidget(retry);
        layout->addWidget(CreateOkCancelButtons());
    }

    bool OnInitDialog() override {
        ++initCalls;
        // isVisible() is recorded at initialisation time so the test can check that OnInitDialog
        // runs before the dialog shows.
        visibleAtInit = isVisible();
        SetDlgItemText(IDC_NAME, m_name);
        if (m_focusNotes) {
            GetDlgItem(IDC_NOTES)->setFocus();
            // The focus has just been moved to Notes, and false is returned so the framework
            // leaves that focus alone instead of focusing the first control.
            return false;
        }
        return true;
    }

    void OnOK() override {
        const std::string name = GetDlgItemText(IDC_NAME);
        if (name.empty())
            return;  // stays open, an empty name is refused
        m_name = name;
        CDialog::OnOK();
    }

    void OnCancel() override {
        ++cancelCalls;
        CDialog::OnCancel();
    }

    std::string m_name = "Untitled";
    int initCalls = 0;
    int cancelCalls = 0;
    // The flag starts true, so the later EXPECT_FALSE only passes if OnInitDialog actually ran and
    // saw a hidden dialog.
    bool visibleAtInit = true;

private:
    bool m_focusNotes;
};

TEST(CDialog, ModalRunReturnsIdOkAfterAScriptedClick) {
    CNameDlg dlg;
    EXPECT_EQ(dlg.GetTemplateId(), IDD_NEWNAME);
    // The callback runs once the dialog is shown modally. It has to end the dialog itself, or
    // DoModal would not return.
    tovtest::WhenModal([&](QWidget* modal) {
        EXPECT_EQ(modal, &dlg);
        EXPECT_EQ(GetDlgItemText(modal, IDC_NAME), "Untitled") << "OnInitDialog filled it";
        EXPECT_EQ(modal->focusWidget(), FindControl(modal, IDC_NAME)) << "first control has the focus";
        SetDlgItemText(modal, IDC_NAME, "Knee flexion");
        tovtest::ClickButton(modal, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_name, "Knee flexion");
    EXPECT_EQ(dlg.initCalls, 1);
    EXPECT_FALSE(dlg.visibleAtInit) << "OnInitDialog runs before the dialog shows";
    // After DoModal has returned, the dialog is hidden again.
    EXPECT_FALSE(dlg.isVisible());
}

TEST(CDialog, OnOKMayKeepTheDialogOpen) {
    CNameDlg dlg;
    tovtest::WhenModal([&](QWidget* modal) {
        SetDlgItemText(modal, IDC_NAME, "");
        tovtest::ClickButton(modal, IDOK);
        EXPECT_TRUE(modal->isVisible()) << "an empty name is refused";
        // Enter reaches the default button, OK.
        SetDlgItemText(modal, IDC_NAME, "Hip");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(FindControl(modal, IDC_NAME), &enter);
        // If Enter failed, Cancel still ends the modal run, so the test reports the failure
        // instead of hanging in DoModal.
        if (modal->isVisible()) {
            ADD_FAILURE() << "Enter did not press OK";
            tovtest::ClickButton(modal, IDCANCEL);
        }
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_name, "Hip");
}

TEST(CDialog, CancelEscapeAndCloseAllGoThroughOnCancel) {
    // Three ways of dismissing the dialog: the Cancel button, the Escape key and closing the
    // window. Each must reach OnCancel exactly once and return IDCANCEL.
    const std::function<void(QWidget*)> ways[] = {
        [](QWidget* modal) { tovtest::ClickButton(modal, IDCANCEL); },
        [](QWidget* modal) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(modal, &escape);
        },
        [](QWidget* modal) { modal->close(); },
    };
    for (const auto& way : ways) {
        // A fresh dialog for each way keeps cancelCalls at zero before each run.
        CNameDlg dlg;
        tovtest::WhenModal([&](QWidget* modal) {
            SetDlgItemText(modal, IDC_NAME, "discarded");
            way(modal);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.cancelCalls, 1);
        // The name stays "Untitled" because only OnOK copies the edit's text into m_name.
        EXPECT_EQ(dlg.m_name, "Untitled");
    }
}

TEST(CDialog, EndDialogCodeIsReturnedAndEveryRunInitialises) {
    CNameDlg dlg;
    tovtest::WhenModal([](QWidget* modal) { tovtest::ClickButton(modal, IDC_RETRY); });
    EXPECT_EQ(dlg.DoModal(), IDRETRY);
    tovtest::WhenModal([](QWidget* modal) { tovtest::ClickButton(modal, IDOK); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Two runs give two OnInitDialog calls, so every DoModal initialises again.
    EXPECT_EQ(dlg.initCalls, 2);
}

TEST(CDialog, OnInitDialogReturningFalseKeepsItsOwnFocus) {
    CNameDlg dlg(/*focusNotes=*/true);
    QWidget* focused = nullptr;
    tovtest::WhenModal([&](QWidget* modal) {
        focused = modal->focusWidget();
        tovtest::ClickButton(modal, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(focused, dlg.GetDlgItem(IDC_NOTES));
}

// When shown modelessly, the dialog is initialised on the first show only; hiding it and showing
// it again does not call OnInitDialog again.
TEST(CDialog, ModelessShowInitialisesOnce) {
    CNameDlg dlg;
    dlg.show();
    dlg.hide();
    dlg.show();
    EXPECT_EQ(dlg.initCalls, 1);
    EXPECT_NE(dlg.GetDlgItem<QLineEdit>(IDC_NAME), nullptr);
    EXPECT_EQ(dlg.GetDlgItem<QPushButton>(IDC_NAME), nullptr);
    dlg.hide();
}

}  // namespace
