// The shell's small dialogs driven modally: the item font dialog against a fixed
// set of fonts (no font of the machine is assumed), the item database page in its
// sheet, and the hold-tray load options.
#include "app/review/LoadOptionsDialog.h"
#include "app/session/tests/SessionModelFixture.h"
#include "app/shell/ShellDialogs.h"
#include "app/shell/SplashWnd.h"
#include "testing/EventWaits.h"
#include "testing/Waits.h"
#include "widgets/FontCombo.h"
#include "widgets/FontSource.h"

#include "testing/WhenModal.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <string>
#include <vector>

namespace {

using apptest::SessionModelTest;

// Replaces the global font source for as long as the object lives, so the font dialog sees only
// the faces given here, and puts back the source that was there before when destroyed. Copying is
// deleted because two copies would both put the old source back.
class FixedFonts : public IFontSource {
public:
    // m_faces is set before m_previous because of the order the fields are declared in, and the
    // source that SetFontSource hands back is kept so the destructor can restore it.
    explicit FixedFonts(std::vector<std::string> faces) : m_faces(std::move(faces)), m_previous(SetFontSource(this)) {}
    ~FixedFonts() override { SetFontSource(m_previous); }
    FixedFonts(const FixedFonts&) = delete;
    FixedFonts& operator=(const FixedFonts&) = delete;

    // Each face is reported as a normal-weight, 16-high, ANSI TrueType font. Enumeration stops
    // early at the first face for which proc returns false.
    void EnumFonts(const std::function<bool(const LOGFONT&, DWORD)>& proc) override {
        for (const std::string& face : m_faces) {
            LOGFONT font;
            font.lfHeight = 16;
            font.lfWeight = FW_NORMAL;
            font.lfCharSet = ANSI_CHARSET;
            SetFaceName(font, face);
            if (!proc(font, TRUETYPE_FONTTYPE))
                return;
        }
    }

private:
    std::vector<std::string> m_faces;
    IFontSource* m_previous;
};

class ShellDialogsTest : public SessionModelTest {
protected:
    // As a fixture member it is installed before each test body runs and removed after it, so
    // every test here sees only these three faces, with Arial first.
    FixedFonts fonts{{"Arial", "Courier New", "Verdana"}};
};

// Returns the current text of the combo box with the given id in the dialog.
std::string Selected(QWidget* dialog, int id) { return GetDlgItem<CComboBox>(dialog, id)->currentText().toStdString(); }

// The size goes from 54 up to 60 in three clicks and stays there, then from 60 down to 6 in thirty
// clicks. Each change is written to the model at once, which is why Cancel leaves the model
// changed.
TEST_F(ShellDialogsTest, TheItemFontSpinStopsAtSixtyAndSixAndEveryChangeReachesTheModel) {
    Model().m_strItemFontName = "Verdana";
    Model().m_nItemFontSize = 54;
    CItemFontDialog dialog(&Model());
    tovtest::WhenModal([&](QWidget* dlg) {
        EXPECT_EQ(dlg->windowTitle().toStdString(), "Item Font");
        EXPECT_EQ(Selected(dlg, CItemFontDialog::IDC_FONT), "Verdana");
        EXPECT_EQ(Selected(dlg, CItemFontDialog::IDC_SIZE), "54");
        EXPECT_EQ(GetDlgItem<CComboBox>(dlg, CItemFontDialog::IDC_SIZE)->GetCount(), 23);
        EXPECT_EQ(GetDlgItemText(dlg, CItemFontDialog::IDC_SAMPLE), "Quillmar Tovric");
        auto* up = GetDlgItem<QToolButton>(dlg, CItemFontDialog::IDC_SPIN_UP);
        auto* down = GetDlgItem<QToolButton>(dlg, CItemFontDialog::IDC_SPIN_DOWN);
        for (int i = 0; i < 3; ++i)
            up->click();
        EXPECT_EQ(Selected(dlg, CItemFontDialog::IDC_SIZE), "60");
        EXPECT_EQ(Model().m_nItemFontSize, 60);
        EXPECT_EQ(dialog.GetSampleFont().pixelSize(), 60);
        for (int i = 0; i < 30; ++i)
            down->click();
        EXPECT_EQ(Selected(dlg, CItemFontDialog::IDC_SIZE), "6");
        EXPECT_EQ(Model().m_nItemFontSize, 6);
        // Another font from the list.
        auto* face = GetDlgItem<CComboBox>(dlg, CItemFontDialog::IDC_FONT);
        // Setting the selection in code is followed by a direct call to the handler, which writes
        // the new face to the model and the sample font.
        face->SetCurSel(face->FindStringExact(-1, "Courier New"));
        dialog.OnSelChange();
        EXPECT_EQ(Model().m_strItemFontName, "Courier New");
        EXPECT_EQ(dialog.GetSampleFont().family().toStdString(), "Courier New");
        // One step up from 6 gives the 8 that the model is expected to hold after Cancel.
        up->click();
        tovtest::ClickButton(dlg, IDCANCEL);
    });
    // WhenModal registers the callback before DoModal, so it runs once the dialog is up, and
    // DoModal returns the id of the button it clicked.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Cancel keeps what was changed.
    EXPECT_EQ(Model().m_nItemFontSize, 8);
    EXPECT_EQ(Model().m_strItemFontName, "Courier New");
}

// A face that is not in the fixed list selects the first listed face, Arial, in the combo box,
// while the sample is drawn in an extra-bold MS Sans Serif at the model's size.
TEST_F(ShellDialogsTest, AnItemFontThatIsNotInstalledShowsTheFallbackSample) {
    Model().m_strItemFontName = "Ghost Sans";
    Model().m_nItemFontSize = 16;
    CItemFontDialog dialog(&Model());
    tovtest::WhenModal([&](QWidget* dlg) {
        EXPECT_EQ(Selected(dlg, CItemFontDialog::IDC_FONT), "Arial");
        EXPECT_EQ(Selected(dlg, CItemFontDialog::IDC_SIZE), "16");
        const QFont& sample = dialog.GetSampleFont();
        EXPECT_EQ(sample.family().toStdString(), "MS Sans Serif");
        EXPECT_EQ(sample.pixelSize(), 16);
        EXPECT_EQ(sample.weight(), QFont::ExtraBold);
        tovtest::ClickButton(dlg, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Nothing was changed, so the model keeps its font.
    EXPECT_EQ(Model().m_strItemFontName, "Ghost Sans");
}

// The page is shown inside a property sheet. Its file field is read-only, and the sheet's Apply
// and Help buttons exist but are hidden.
TEST_F(ShellDialogsTest, TheItemDatabasePageShowsItsValuesInASheetWithoutApplyOrHelp) {
    tovtest::WhenModal([](QWidget* sheet) {
        EXPECT_EQ(sheet->windowTitle().toStdString(), "Item Database Properties");
        EXPECT_EQ(GetDlgItemText(sheet, CItemDbPropertyPage::IDC_DISK_FILE), "/data/item.mdb");
        EXPECT_EQ(GetDlgItemText(sheet, CItemDbPropertyPage::IDC_NUMBER_OF_ITEMS), "4711");
        const auto* file = GetDlgItem<QLineEdit>(sheet, CItemDbPropertyPage::IDC_DISK_FILE);
        EXPECT_TRUE(file && file->isReadOnly());
        for (int id : {ID_APPLY_NOW, IDHELP}) {
            const QWidget* button = FindControl(sheet, id);
            // The id is streamed into the failure message so a failure shows which button it was.
            EXPECT_TRUE(button && !button->isVisible()) << id;
        }
        tovtest::ClickButton(sheet, IDOK);
    });
    EXPECT_EQ(ShowItemDatabaseProperties("/data/item.mdb", 4711), IDOK);
}

TEST_F(ShellDialogsTest, TheLoadOptionsDialogShowsAndReturnsItsBox) {
    struct Case {
        int preset;
        bool click;
        int button;
        int expected;
    };
    // A preset of 1 clicked once gives 0, a preset of 0 clicked once gives 1, 0 left alone stays
    // 0, and Cancel throws the click away so 0 stays 0.
    const Case cases[] = {{1, true, IDOK, 0}, {0, true, IDOK, 1}, {0, false, IDOK, 0}, {0, true, IDCANCEL, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preset << c.click << c.button);
        CLoadOptionsDialog dialog;
        // Set before DoModal so the box opens in this state.
        dialog.m_bLoadHoldTrayItems = c.preset;
        tovtest::WhenModal([&](QWidget* dlg) {
            EXPECT_EQ(dlg->windowTitle().toStdString(), "Hold Tray Items");
            EXPECT_TRUE(dlg->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            auto* box = GetDlgItem<QCheckBox>(dlg, CLoadOptionsDialog::IDC_LOAD_HOLD_TRAY_ITEMS);
            EXPECT_EQ(box->isChecked(), c.preset != 0);
            if (c.click)
                box->click();
            tovtest::ClickButton(dlg, c.button);
        });
        EXPECT_EQ(dialog.DoModal(), c.button);
        EXPECT_EQ(dialog.m_bLoadHoldTrayItems, c.expected);
    }
}

// The splash lives on the stack, so it must not delete itself when it closes. It closes on its own
// once its time runs out, and a later Close then finds nothing left to do.
TEST_F(ShellDialogsTest, TheSplashClosesWhenItsTimeIsUpAndAClosingStartUpFindsItGone) {
    CMySplashWnd splash(20);
    EXPECT_TRUE(splash.IsOpen());
    EXPECT_FALSE(splash.pixmap().isNull());
    EXPECT_FALSE(splash.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(tovtest::WaitUntil([&] { return !splash.IsOpen(); }));
    splash.Close();   // start-up's own close: nothing further
    EXPECT_FALSE(splash.IsOpen());
}

}  // namespace
