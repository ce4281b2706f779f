// Every text box of the image editor that feeds a column stops at the column's
// width as the file's own CHECK holds it: New Image, Edit Image, the image list's
// cells and the points' cells. A key past the width is refused with the beep, a
// longer paste is cut to fit with one box, and the row stores what the box showed.
#include "anatomy/ProtocolModel.h"
#include "image_editor/ImageDialogs.h"
#include "image_editor/ImageForm.h"
#include "image_editor/MainFrame.h"
#include "image_editor/PointEditDialog.h"
#include "image_editor/TovsketchApp.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/ui/ControlId.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/TextBoxInput.h"
#include "testing/WhenModal.h"
#include "widgets/RecordGrid.h"

#include <QLineEdit>

#include <functional>
#include <memory>
#include <string>

namespace {

using tovtest::Letters;

// Each test gets a fresh protocol.mdb holding four pictures, and an application whose InitInstance
// has opened it and shown the main frame, so Form() has a view.
class TovsketchWidthsTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        ResetProtocolModelProgramState();
        tovtest::MakeProtocolFixture(AppFile("protocol.mdb"));
        // Images 1 to 4 each get a 320 x 240 pattern picture; the edit and cell cases all work on
        // image 4.
        for (long iid : {1, 2, 3, 4})
            tovtest::StorePatternPicture(AppFile("protocol.mdb"), iid, 320, 240);
        // Built with no arguments, so IsEmbeddingRequest is false and InitInstance goes on to
        // create the window.
        app = std::make_unique<CTovsketchApp>(std::vector<std::string>{});
        ASSERT_TRUE(app->InitInstance());
    }
    void TearDown() override {
        // The application goes first, so its ExitInstance runs before the model build is set back
        // to Program and the program state is reset for the next test.
        app.reset();
        SetProtocolModelBuild(ProtocolModelBuild::Program);
        ResetProtocolModelProgramState();
        TovricTest::TearDown();
    }
    CImageForm& Form() { return *app->GetView(); }
    std::string Query(const std::string& sql) { return tovtest::QueryScalar(AppFile("protocol.mdb"), sql); }
    void SelectImage(long iid) {
        // A linear search over the recordset's keys; an id with no row fails the test rather than
        // editing whichever row is current.
        for (int row = 0; row < Form().GetRecordset()->GetRecordCount(); ++row)
            if (Form().GetRecordset()->GetKeyAt(row) == iid) {
                ASSERT_TRUE(Form().GetGrid()->SetRow(row));
                return;
            }
        FAIL() << "no row for image " << iid;
    }
    // Opens the cell of `field` on the grid's current row; its editor.
    static QWidget* OpenCell(CRecordGrid* grid, const std::string& field) {
        // Stays -1 when no column has that field, which gives an invalid index; if a field appears
        // twice, the last match wins.
        int column = -1;
        for (std::size_t i = 0; i < grid->GetColumns().size(); ++i)
            if (grid->GetColumns()[i].field == field)
                column = static_cast<int>(i);
        const QModelIndex index = grid->Model()->index(grid->Row(), column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        return grid->CellEditor();
    }

    std::unique_ptr<CTovsketchApp> app;
};

using Check = std::function<void(QWidget* box)>;

// One box under test, with the table and column whose stored width bounds it.
struct Case {
    const char* what;     // the box's name in the words of the cut
    const char* table;
    const char* column;
    // Opens the box, gives it the check, writes it as the window does; answers
    // the query's tail that reads the row back.
    std::function<std::string(const Check& check)> run;
};

TEST_F(TovsketchWidthsTest, EveryBoxStopsAtItsColumnsWidthAndTheRowStoresWhatItShowed) {
    // Starts New Image; when the box under test is not the name, the name box gets "Knee" first.
    const auto newImage = [this](int id) {
        return [this, id](const Check& check) {
            tovtest::WhenModal([&](QWidget* dialog) {
                if (id != CNewImageDlg::IDC_IMAGE_NAME)
                    SetDlgItemText(dialog, CNewImageDlg::IDC_IMAGE_NAME, "Knee");
                check(GetDlgItem<QLineEdit>(dialog, id));
                // Registered before OK is clicked, so the next modal window, which opens as this
                // dialog is accepted, is answered with OK as well.
                tovtest::WhenModal([](QWidget* properties) { tovtest::ClickButton(properties, IDOK); });
                tovtest::ClickButton(dialog, IDOK);
            });
            Form().OnNewImage();
            // Reads back the row with the largest IID, taken to be the one just created.
            return std::string("FROM tblImages WHERE IID = (SELECT max(IID) FROM tblImages)");
        };
    };
    const auto editImage = [this](int id) {
        return [this, id](const Check& check) {
            // Image 4 is made current, so Edit Image opens its properties.
            SelectImage(4);
            tovtest::WhenModal([&](QWidget* dialog) {
                check(FindControl(dialog, id));
                tovtest::ClickButton(dialog, IDOK);
            });
            Form().OnEditImage();
            return std::string("FROM tblImages WHERE IID = 4");
        };
    };
    const auto imageCell = [this](const char* field) {
        return [this, field](const Check& check) {
            SelectImage(4);
            check(OpenCell(Form().GetGrid(), field));
            // Commits the open cell editor's text to the row before the query reads it back.
            EXPECT_TRUE(Form().GetGrid()->Update());
            return std::string("FROM tblImages WHERE IID = 4");
        };
    };
    const auto pointCell = [this](const char* field) {
        return [this, field](const Check& check) {
            // Shown at 900 x 700 so its grid has room; row 0's key is read before editing so that
            // the query can find the same point afterwards.
            CPointEditDialog dialog(1, app->m_pProtocolDatabase, app->GetMainFrame());
            dialog.resize(900, 700);
            dialog.show();
            CRecordGrid* grid = dialog.GetPointsForm()->GetGrid();
            EXPECT_TRUE(grid->SetRow(0));
            const std::string pid = std::to_string(dialog.GetPointsForm()->GetRecordset()->GetKeyAt(0));
            check(OpenCell(grid, field));
            EXPECT_TRUE(grid->Update());
            return "FROM tblPoints WHERE PID = " + pid;
        };
    };
    const Case cases[] = {
        {"The image code", "tblImages", "ImageCode", newImage(CNewImageDlg::IDC_IMAGE_CODE)},
        {"The image name", "tblImages", "ImageName", newImage(CNewImageDlg::IDC_IMAGE_NAME)},
        {"The image name", "tblImages", "ImageName", editImage(CImagePropertiesDialog::IDC_IMAGE_NAME)},
        {"The image code", "tblImages", "ImageCode", editImage(CImagePropertiesDialog::IDC_IMAGE_CODE)},
        {"The image notes", "tblImages", "Notes", editImage(CImagePropertiesDialog::IDC_NOTES)},
        {"The ImageCode", "tblImages", "ImageCode", imageCell("ImageCode")},
        {"The ImageName", "tblImages", "ImageName", imageCell("ImageName")},
        {"The Notes", "tblImages", "Notes", imageCell("Notes")},
        {"The PointCode", "tblPoints", "PointCode", pointCell("PointCode")},
        {"The Description", "tblPoints", "Description", pointCell("Description")},
        {"The Notes", "tblPoints", "Notes", pointCell("Notes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (" + c.table + "." + c.column + ")");
        // The width comes from the stored table definition, not from the box, so a box with the
        // wrong limit fails; the bounds keep the typed text to a workable length.
        const std::size_t width = tovtest::StoredWidth(AppFile("protocol.mdb"), c.table, c.column);
        ASSERT_GT(width, 1u);
        ASSERT_LT(width, 100000u);
        // An ASSERT inside the lambda only returns from the lambda, so this flag is what fails a
        // case whose box was never reached or was null.
        bool checked = false;
        const std::string where = c.run([&](QWidget* box) {
            ASSERT_NE(box, nullptr);
            tovtest::TypeAndPastePastTheWidth(box, width, c.what);
            checked = true;
        });
        EXPECT_TRUE(checked);
        // The column must hold exactly the `width` letters the box kept after the over-long typing
        // and paste; a wrong value is shown only up to its first 80 characters.
        const std::string stored = Query(std::string("SELECT ") + c.column + " " + where);
        EXPECT_TRUE(stored == Letters(width).toStdString()) << "the row holds what the box showed, not "
                                                             << stored.substr(0, 80);
    }
}

}  // namespace
