// The image editor: start-up, the image list with New, Edit and Delete, the
// bitmap's way into the row and back out to a file, and the point editing form.
#include "anatomy/AnatomyView.h"
#include "anatomy/ProtocolModel.h"
#include "image_editor/ImageDialogs.h"
#include "image_editor/ImageForm.h"
#include "image_editor/MainFrame.h"
#include "image_editor/PointEditDialog.h"
#include "image_editor/TovsketchApp.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/media/AudioDevice.h"
#include "platform/media/RecordingAudioDevice.h"
#include "platform/base/Strings.h"
#include "platform/media/tests/WaveFixture.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/FileFilter.h"
#include "platform/ui/HtmlHelp.h"
#include "store/anatomy/AnatomyDib2.h"
#include "store/anatomy/Dib.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "store/core/tests/RowsWithoutParent.h"
#include "testing/ActingPrompter.h"
#include "testing/DatabaseFixture.h"
#include "testing/EventWaits.h"
#include "testing/KeyInput.h"
#include "testing/MouseInput.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/TextBoxInput.h"
#include "testing/Waits.h"
#include "testing/WhenModal.h"
#include "widgets/AboutDlg.h"
#include "widgets/ControlBars.h"
#include "widgets/RecordGrid.h"
#include "widgets/tests/ChangedBehind.h"
#include "widgets/tests/ClickAndType.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

TEST(TovsketchStartTest, AnEmbeddingSwitchIsKnownInEitherFormAndTheTitleNamesTheFile) {
    struct Case {
        std::vector<std::string> arguments;
        bool embedding;
    };
    for (const Case& c : {Case{{"-Embedding"}, true}, Case{{"/automation"}, true}, Case{{"--EMBEDDING"}, true},
                          Case{{"Embedding"}, false}, Case{{"-x", "12"}, false}, Case{{}, false}})
        EXPECT_EQ(IsEmbeddingRequest(c.arguments), c.embedding) << (c.arguments.empty() ? "" : c.arguments[0]);
    EXPECT_EQ(MakeFrameTitle("/home/a/protocol.mdb"), "Tovric Image Database Editor -- protocol.mdb");
    EXPECT_EQ(MakeFrameTitle("protocol.mdb"), "Tovric Image Database Editor -- protocol.mdb");
}

class TovsketchTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        ResetProtocolModelProgramState();
        MakeFixture();
    }
    void MakeFixture() {
        std::remove(AppFile("protocol.mdb").c_str());
        tovtest::MakeProtocolFixture(AppFile("protocol.mdb"));
        for (long iid : {1, 2, 3, 4})
            tovtest::StorePatternPicture(AppFile("protocol.mdb"), iid, 320, 240);
    }
    // Ends the program and starts the next case of a table on a fresh fixture.
    void Restart() {
        app.reset();
        ResetProtocolModelProgramState();
        MakeFixture();
    }
    void TearDown() override {
        app.reset();
        SetProtocolModelBuild(ProtocolModelBuild::Program);
        ResetProtocolModelProgramState();
        TovricTest::TearDown();
    }
    CTovsketchApp& Start(std::vector<std::string> arguments = {}) {
        app = std::make_unique<CTovsketchApp>(std::move(arguments));
        EXPECT_TRUE(app->InitInstance());
        return *app;
    }
    CImageForm& Form() { return *app->GetView(); }
    CProtocolDatabase& Database() { return *app->m_pProtocolDatabase; }
    std::string Query(const std::string& sql) { return tovtest::QueryScalar(AppFile("protocol.mdb"), sql); }
    // Moves the image grid to the row of that image.
    void SelectImage(long iid) {
        CRecordGrid* grid = Form().GetGrid();
        for (int row = 0; row < Form().GetRecordset()->GetRecordCount(); ++row)
            if (Form().GetRecordset()->GetKeyAt(row) == iid) {
                ASSERT_TRUE(grid->SetRow(row));
                return;
            }
        FAIL() << "no row for image " << iid;
    }
    std::string WriteBitmap(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = Root() + name;
        tovtest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    static QImage PixelsOfFile(const std::string& path) {
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        CDib dib;
        EXPECT_TRUE(dib.ReadSilently(&file));
        return dib.CreateBitmap().copy();
    }

    // With no picture chosen the view says nothing (no picture failed to load),
    // the model holds no picture, and the status bar names none.
    void ExpectNoPictureChosenShown() {
        EXPECT_EQ(app->m_pProtocolModel->GetCurrentImageId(), 0);
        const QImage shown = Form().GetAnatomyView()->viewport()->grab().toImage();
        int others = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                others += shown.pixel(x, y) != shown.pixel(0, 0);
        EXPECT_EQ(others, 0) << "the view is empty";
        app->GetMainFrame()->UpdateStatusPanes();
        EXPECT_EQ(app->GetMainFrame()->GetStatusBar()->GetPaneText(1), "");
    }

    std::unique_ptr<CTovsketchApp> app;
};

TEST_F(TovsketchTest, AnEmbeddingStartMakesNoWindowAndTheNormalOneShowsTheImagesInNameOrder) {
    Start({"-Embedding"});
    EXPECT_EQ(app->GetMainFrame(), nullptr);
    app.reset();
    ResetProtocolModelProgramState();
    Start();
    ASSERT_NE(app->GetMainFrame(), nullptr);
    EXPECT_EQ(app->GetMainFrame()->windowTitle().toStdString(), "Tovric Image Database Editor -- protocol.mdb");
    CRecordGrid* grid = Form().GetGrid();
    EXPECT_EQ(grid->Model()->Text(0, 3).toStdString(), "Back");
    EXPECT_EQ(grid->Model()->Text(1, 3).toStdString(), "Front");
    // The first row's image is shown.
    EXPECT_EQ(app->m_pProtocolModel->GetCurrentImageId(), 2);
    SelectImage(4);
    EXPECT_EQ(app->m_pProtocolModel->GetCurrentImageId(), 4);
    app->GetMainFrame()->UpdateStatusPanes();
    EXPECT_EQ(app->GetMainFrame()->GetStatusBar()->GetPaneText(2), "Point: ");
}

TEST_F(TovsketchTest, ANewImageFromABitmapKeepsItsCodeSizeAndPixelsAndSavesBackEqual) {
    Start();
    const std::string bitmap = WriteBitmap("knee.bmp", tovtest::MakeBitmapFile({1024, 768, 24}));
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(bitmap).ExpectMessageBox(IDOK, kImageSavedText);
    tovtest::WhenModal([](QWidget* dialog) {
        GetDlgItem<QLineEdit>(dialog, CNewImageDlg::IDC_IMAGE_NAME)->setText("  Knee ");
        GetDlgItem<QLineEdit>(dialog, CNewImageDlg::IDC_IMAGE_CODE)->setText("KN");
        tovtest::WhenModal([](QWidget* properties) {
            tovtest::ClickButton(properties, CImagePropertiesDialog::IDC_LOAD_BITMAP);
            tovtest::ClickButton(properties, IDOK);
        });
        tovtest::ClickButton(dialog, IDOK);
    });
    Form().OnNewImage();
    EXPECT_EQ(prompts.Pending(), 0u);
    ASSERT_FALSE(prompts.Shown().empty());
    EXPECT_EQ(prompts.Shown()[0].filter, kBitmapFilter);
    EXPECT_EQ(prompts.Shown()[0].text, "Select bitmap file...");
    EXPECT_EQ(prompts.Shown()[1].Icon(), static_cast<UINT>(MB_ICONINFORMATION)) << "a success, not a warning";
    const std::string iid = Query("SELECT IID FROM tblImages WHERE ImageName = 'Knee'");
    ASSERT_FALSE(iid.empty());
    const CTovricImage* record = Database().m_pImageList->GetItemFromId(std::stol(iid));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_strImageCode, "KN");

    app.reset();
    EXPECT_EQ(Query("SELECT ImageCode || ' ' || Width || ' ' || Height FROM tblImages WHERE IID = " + iid), "KN 1024 768");
    CProtocolDatabase again;
    ASSERT_EQ(again.OpenDatabase(AppFile("protocol.mdb")), S_OK);
    CAnatomyDib2 stored;
    ASSERT_EQ(stored.LoadFromOleDB(&again, std::stol(iid), false), S_OK);
    EXPECT_EQ(stored.CreateBitmap(), PixelsOfFile(bitmap));

    // Save Bitmap writes the same pixels out again.
    Start();
    CImagePropertiesDialog properties(Form().GetRecordset(), std::stol(iid), &Database(), &Form());
    properties.OnInitDialog();
    const std::string out = Root() + "out.bmp";
    tovtest::ScriptedPrompter save;
    save.ExpectSaveFile(out);
    properties.OnSaveBitmap();
    EXPECT_EQ(PixelsOfFile(out), PixelsOfFile(bitmap));
    again.CloseDatabase(false);
}

TEST_F(TovsketchTest, AnUnreadableBitmapLeavesTheRowAsItWas) {
    Start();
    std::vector<std::uint8_t> whole = tovtest::MakeBitmapFile({64, 48, 8});
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    std::vector<std::uint8_t> lying = whole;
    tovtest::Poke32(lying, tovtest::kOffBiHeight, 4800);
    const std::string before = Query("SELECT hex(BlobData) || Width FROM tblImages WHERE IID = 1");
    for (const auto& [name, bytes] : {std::pair{"cut.bmp", cut}, std::pair{"lying.bmp", lying}}) {
        const std::string path = WriteBitmap(name, bytes);
        CImagePropertiesDialog properties(Form().GetRecordset(), 1, &Database(), &Form());
        properties.OnInitDialog();
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(path).ExpectMessageBox(IDOK, kUnableToReadText);
        properties.OnLoadBitmap();
        EXPECT_EQ(prompts.Pending(), 0u) << name;
        // The reason alone: nothing was being saved.
        EXPECT_EQ(prompts.Shown().size(), 2u) << name;
        EXPECT_EQ(Query("SELECT hex(BlobData) || Width FROM tblImages WHERE IID = 1"), before) << name;
    }
}

// BMP files as Windows and common tools write them - ImageMagick's V5 header,
// rows top-down - are stored as the pictures made here are; a sound BMP file of a
// kind no picture is stored as says what it is and what to do, and nothing after
// it blames the database.
TEST_F(TovsketchTest, LoadBitmapStoresEveryCommonBmpAndSaysWhatIsWrongWithTheRest) {
    Start();
    for (const bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const std::string path = WriteBitmap(
            "magick.bmp", tovtest::MakeOtherBitmapFile({124, topDown, tovtest::BitmapPixels::Rgb24, 40, 30}));
        CImagePropertiesDialog properties(Form().GetRecordset(), 1, &Database(), &Form());
        properties.OnInitDialog();
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(path).ExpectMessageBox(IDOK, kImageSavedText);
        properties.OnLoadBitmap();
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(Query("SELECT Width || ' ' || Height FROM tblImages WHERE IID = 1"), "40 30");
        CAnatomyDib2 stored;
        ASSERT_EQ(stored.LoadFromOleDB(&Database(), 1, false), S_OK);
        EXPECT_EQ(stored.GetInfoHeader().biSize, 40u);
        EXPECT_EQ(stored.CreateBitmap().pixel(1, 0), 0xFFFF0000u | tovtest::OtherBitmapColor(1, 0));
        EXPECT_EQ(stored.CreateBitmap().pixel(0, 1), 0xFF000000u | tovtest::OtherBitmapColor(0, 1));
    }

    using Spoil = void (*)(std::vector<std::uint8_t>&);
    const struct {
        const char* name;
        Spoil spoil;
        std::string message;
    } refused[] = {
        {"jpeg.bmp",
         [](std::vector<std::uint8_t>& f) {
             tovtest::Poke32(f, tovtest::kOffBiCompression, BI_JPEG);
             tovtest::Poke16(f, tovtest::kOffBiBitCount, 0);
         },
         StrFormat(kBmpHoldsOtherKindText, "JPEG")},
        {"png.bmp", [](std::vector<std::uint8_t>& f) { tovtest::Poke32(f, tovtest::kOffBiCompression, BI_PNG); },
         StrFormat(kBmpHoldsOtherKindText, "PNG")},
        {"rle-top-down.bmp",
         [](std::vector<std::uint8_t>& f) {
             tovtest::Poke16(f, tovtest::kOffBiBitCount, 8);
             tovtest::Poke32(f, tovtest::kOffBiCompression, BI_RLE8);
         },
         StrFormat(kBmpCompressionText, 1u)},
        {"os2.bmp", [](std::vector<std::uint8_t>& f) { tovtest::Poke32(f, tovtest::kOffBiSize, 12); }, kOs2BitmapText},
        {"deep.bmp", [](std::vector<std::uint8_t>& f) { tovtest::Poke16(f, tovtest::kOffBiBitCount, 64); },
         StrFormat(kBmpBitCountText, 64u)},
        {"wide.bmp",
         [](std::vector<std::uint8_t>& f) {
             tovtest::Poke32(f, tovtest::kOffBiWidth, 32768);
             tovtest::Poke32(f, tovtest::kOffBiSizeImage, 0);
         },
         StrFormat(kBmpTooLargeText, 32768, 3, static_cast<long long>(kMaxDibPixels))},
    };
    const std::string before = Query("SELECT hex(BlobData) || Width FROM tblImages WHERE IID = 1");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> file = tovtest::MakeOtherBitmapFile({124, true, tovtest::BitmapPixels::Rgb24});
        c.spoil(file);
        if (std::string(c.name) == "wide.bmp")   // bits enough for every row
            file.resize(file.size() + 3 * 32768 * 3, 0);
        const std::string path = WriteBitmap(c.name, file);
        CImagePropertiesDialog properties(Form().GetRecordset(), 1, &Database(), &Form());
        properties.OnInitDialog();
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(path).ExpectMessageBox(IDOK, c.message);
        properties.OnLoadBitmap();
        EXPECT_EQ(prompts.Pending(), 0u);
        ASSERT_EQ(prompts.Shown().size(), 2u) << "nothing after it";
        EXPECT_EQ(prompts.Shown()[1].Icon(), static_cast<UINT>(MB_ICONINFORMATION));
        EXPECT_EQ(Query("SELECT hex(BlobData) || Width FROM tblImages WHERE IID = 1"), before);
    }
}

// A write the database refuses is told by its own reason, once.
TEST_F(TovsketchTest, AFailedWriteOfTheBitmapIsToldByItsReasonAlone) {
    Start();
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "CREATE TRIGGER refuse BEFORE UPDATE OF BlobData ON tblImages "
                                                     "BEGIN SELECT RAISE(ABORT, 'no pictures today'); END;");
    const std::string path = WriteBitmap("fine.bmp", tovtest::MakeBitmapFile({64, 48, 8}));
    const std::string before = Query("SELECT hex(BlobData) || Width FROM tblImages WHERE IID = 1");
    CImagePropertiesDialog properties(Form().GetRecordset(), 1, &Database(), &Form());
    properties.OnInitDialog();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(path).ExpectMessageBox(IDOK);
    properties.OnLoadBitmap();
    EXPECT_EQ(prompts.Pending(), 0u);
    ASSERT_EQ(prompts.Shown().size(), 2u);
    EXPECT_NE(prompts.Shown()[1].text.find("no pictures today"), std::string::npos) << prompts.Shown()[1].text;
    EXPECT_EQ(Query("SELECT hex(BlobData) || Width FROM tblImages WHERE IID = 1"), before);
}

// Load Bitmap into a picture another program deleted since Edit Image showed it:
// one box in the program's words and nothing stored; the list then shows what is
// stored (no row of the picture that is gone, and no other picture chosen in its
// place), and Edit Points and Edit Image without a picture say so.
TEST_F(TovsketchTest, LoadBitmapIntoAPictureAnotherProgramDeletedIsToldInWordsAndTheListShowsWhatIsStored) {
    Start();
    SelectImage(2);
    app->GetMainFrame()->UpdateStatusPanes();
    ASSERT_EQ(app->GetMainFrame()->GetStatusBar()->GetPaneText(1), "Image: Back");
    const std::string path = WriteBitmap("fine.bmp", tovtest::MakeBitmapFile({64, 48, 8}));
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(path).ExpectMessageBox(
            IDOK, "Another program deleted the picture 'Back' since it was shown here, so the bitmap was not stored.");
        tovtest::WhenModal([&](QWidget* dialog) {
            tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "DELETE FROM tblPoints WHERE IID = 2;"
                                                             "DELETE FROM tblImages WHERE IID = 2;");
            tovtest::ClickButton(dialog, CImagePropertiesDialog::IDC_LOAD_BITMAP);
            tovtest::ClickButton(dialog, IDOK);
        });
        Form().OnEditImage();
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(prompts.Shown().size(), 2u) << prompts.Shown().back().text;
    }
    EXPECT_EQ(Query("SELECT count(*) FROM tblImages WHERE IID = 2"), "0");
    EXPECT_EQ(std::to_string(Form().GetRecordset()->GetRecordCount()), Query("SELECT count(*) FROM tblImages"));
    EXPECT_EQ(Form().GetGrid()->Row(), -1);
    EXPECT_FALSE(Form().GetAnatomyView()->HasBitmap()) << "no picture is shown as if it were stored";
    ExpectNoPictureChosenShown();
    EXPECT_EQ(Database().m_pImageList->GetItemFromId(2), nullptr);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, kNoPictureChosenText).ExpectMessageBox(IDOK, kNoPictureChosenText);
    Form().OnEditPoints();
    Form().OnEditImage();
    EXPECT_EQ(prompts.Pending(), 0u);
}

// Refresh List after another program deleted the chosen picture: the list shows
// what is stored with no picture chosen in its place, and the picture beside it
// and the status bar show none.
TEST_F(TovsketchTest, RefreshListAfterAnotherProgramDeletedTheChosenPictureShowsNone) {
    Start();
    SelectImage(4);
    app->GetMainFrame()->UpdateStatusPanes();
    ASSERT_NE(app->GetMainFrame()->GetStatusBar()->GetPaneText(1), "");
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "DELETE FROM tblPoints WHERE IID = 4;"
                                                     "DELETE FROM tblImages WHERE IID = 4;");
    tovtest::ScriptedPrompter none;
    Form().OnRefreshList();
    EXPECT_EQ(Form().GetGrid()->Row(), -1);
    EXPECT_FALSE(Form().GetAnatomyView()->HasBitmap());
    ExpectNoPictureChosenShown();
    // A click on the empty view has no picture to load a bitmap for: no box.
    tovtest::MouseClick(Form().GetAnatomyView()->viewport(), QPoint(20, 20));
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_TRUE(none.Shown().empty());
    // The user chooses again.
    SelectImage(2);
    EXPECT_EQ(app->m_pProtocolModel->GetCurrentImageId(), 2);
    EXPECT_TRUE(Form().GetAnatomyView()->HasBitmap());
}

// The open dialog offers every kind of picture its preview shows, each kind, and
// any file; a picture of another kind than BMP is refused with what can be
// stored, and nothing after it blames the database.
TEST_F(TovsketchTest, LoadBitmapOffersThePictureKindsAndRefusesAnotherKindWithWhatIsStored) {
    const std::vector<FileFilter> filters = ParseFileFilter(kBitmapFilter);
    ASSERT_GE(filters.size(), 2u);
    const auto patterns = [&](std::size_t i) {
        std::string joined;
        for (const std::string& p : filters[i].patterns)
            joined += p + " ";
        return joined;
    };
    for (const char* kind : {"*.bmp", "*.dib", "*.jpg", "*.jpeg", "*.tif", "*.tiff", "*.gif", "*.pcx", "*.tga"})
        EXPECT_NE(patterns(0).find(std::string(kind) + " "), std::string::npos) << "all pictures: " << kind;
    EXPECT_EQ(patterns(filters.size() - 1), "*.* ") << "and all files last";
    for (const char* kind : {"*.bmp ", "*.jpg ", "*.tif ", "*.gif ", "*.pcx ", "*.tga "}) {
        bool own = false;
        for (std::size_t i = 1; i + 1 < filters.size(); ++i)
            own = own || patterns(i).rfind(kind, 0) == 0;
        EXPECT_TRUE(own) << "a filter of its own: " << kind;
    }

    Start();
    const std::string before = Query("SELECT hex(BlobData) || Width FROM tblImages WHERE IID = 1");
    const std::pair<const char*, std::string> pictures[] = {
        {"photo.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11)},
        {"scan.tif", std::string("II*\0\x08\0\0\0", 8)},
        {"sketch.gif", std::string("GIF89a\x01\0\x01\0", 10)},
        {"paint.pcx", std::string("\x0A\x05\x01\x08", 4)},
        {"render.tga", std::string("\0\0\x02\0", 4)},
    };
    for (const auto& [name, bytes] : pictures) {
        const std::string path = Root() + name;
        tovtest::WriteFile(path, bytes);
        CImagePropertiesDialog properties(Form().GetRecordset(), 1, &Database(), &Form());
        properties.OnInitDialog();
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(path).ExpectMessageBox(IDOK, kOnlyBmpText);
        properties.OnLoadBitmap();
        EXPECT_EQ(prompts.Pending(), 0u) << name;
        EXPECT_EQ(prompts.Shown().size(), 2u) << name << ": nothing after it";
        EXPECT_EQ(Query("SELECT hex(BlobData) || Width FROM tblImages WHERE IID = 1"), before) << name;
    }
}

TEST_F(TovsketchTest, HelpOpensTheGuideOfTheProgramFolderAndAboutShowsItsOwnVersion) {
    // The guide first: the windows take their What's This texts from it.
    tovtest::InstallUserGuide();
    Start();
    // Three entry points of the guide, in the program folder.
    EXPECT_EQ(tovtest::HelpOpenedBy([&] {
                  for (UINT id : {ID_HELP_CONTENTS, ID_HELP_SEARCH, ID_HELP_INDEX})
                      app->GetMainFrame()->RouteCommand(id);
              }),
              (std::vector<std::string>{ProgramFile("help/contents.html"), ProgramFile("help/search.html"),
                                        ProgramFile("help/index.html")}));
    // Each window: F1 its place in the guide, What's This texts for its commands and controls.
    tovtest::ExpectContextHelp(app->GetMainFrame(), kTovsketchHelpTopic,
                               {IDC_IMAGE_GRID, IDC_NEW_IMAGE, IDC_DELETE_IMAGE, IDC_EDIT_IMAGE, IDC_EDIT_POINTS,
                                IDC_REFRESH_LIST, IDC_IMAGE_FORM_VIEW});
    {
        CNewImageDlg dialog(app->GetMainFrame());
        tovtest::ExpectContextHelp(&dialog, kNewImageHelpTopic,
                                   {CNewImageDlg::IDC_IMAGE_CODE, CNewImageDlg::IDC_IMAGE_NAME});
    }
    {
        CImagePropertiesDialog dialog(Form().GetRecordset(), 1, &Database(), app->GetMainFrame());
        tovtest::ExpectContextHelp(
            &dialog, kImagePropertiesHelpTopic,
            {CImagePropertiesDialog::IDC_IMAGE_CODE, CImagePropertiesDialog::IDC_IMAGE_NAME,
             CImagePropertiesDialog::IDC_NOTES, CImagePropertiesDialog::IDC_ALTERNATE_VIEW,
             CImagePropertiesDialog::IDC_LOAD_BITMAP, CImagePropertiesDialog::IDC_SAVE_BITMAP,
             CImagePropertiesDialog::IDC_ANATOMY_VIEW});
    }
    {
        CPointEditDialog dialog(1, &Database(), app->GetMainFrame());
        tovtest::ExpectContextHelp(&dialog, kImagePointsHelpTopic, {IDC_POINTS_GRID, IDC_POINTS_VIEW});
    }

    std::string version;
    tovtest::WhenModal([&](QWidget* about) {
        version = GetDlgItemText(about, CAboutDlg::IDC_VERSION);
        static_cast<QDialog*>(about)->reject();
    });
    app->GetMainFrame()->RouteCommand(ID_APP_ABOUT);
    EXPECT_EQ(version, "Version 4.02.06");
}

// A FIFO chosen in Load Bitmap is refused at once: nothing writes to it, and an
// open that waited for a writer would hang the program. The row stays as it was.
TEST_F(TovsketchTest, AFifoChosenAsBitmapIsRefusedAtOnce) {
    Start();
    const std::string fifo = Root() + "/picture.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A rescue for a program that would wait in the open: a writer comes and goes,
    // so that the test ends (and fails on its messages) rather than hangs.
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        while (!done) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    const std::string before = Query("SELECT hex(BlobData) || Width FROM tblImages WHERE IID = 1");
    CImagePropertiesDialog properties(Form().GetRecordset(), 1, &Database(), &Form());
    properties.OnInitDialog();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectOpenFile(fifo).ExpectMessageBox(IDOK, "Unable to open file.");
    properties.OnLoadBitmap();
    done = true;
    rescue.join();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(prompts.Shown().size(), 2u);
    EXPECT_EQ(Query("SELECT hex(BlobData) || Width FROM tblImages WHERE IID = 1"), before);
}

// Save Bitmap never writes over a database: the protocol database open here, nor
// one that no program holds.
TEST_F(TovsketchTest, SaveBitmapNeverReplacesADatabase) {
    Start();
    const std::string closed = Root() + "/session.mdb";
    tovtest::MakeDatabase(closed, tovtest::DatabaseKind::Session);
    CImagePropertiesDialog properties(Form().GetRecordset(), 1, &Database(), &Form());
    properties.OnInitDialog();
    for (const std::string& path : {AppFile("protocol.mdb"), closed}) {
        SCOPED_TRACE(path);
        const std::string before = tovtest::ReadFile(path);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectSaveFile(path).ExpectMessageBox(IDOK, "Unable to create file.\nThe file is ");
        properties.OnSaveBitmap();
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_TRUE(tovtest::ReadFile(path) == before) << "the database changed";
    }
}

TEST_F(TovsketchTest, EditImageWritesTheTextsAndTheAlternateViewFlagIntoRowAndRecord) {
    Start();
    SelectImage(4);
    tovtest::WhenModal([](QWidget* dialog) {
        SetDlgItemText(dialog, CImagePropertiesDialog::IDC_NOTES, "Top of the head");
        SetDlgItemText(dialog, CImagePropertiesDialog::IDC_IMAGE_CODE, "S");
        CheckDlgButton(dialog, CImagePropertiesDialog::IDC_ALTERNATE_VIEW, true);
        tovtest::ClickButton(dialog, IDOK);
    });
    Form().OnEditImage();
    EXPECT_EQ(Query("SELECT ImageCode || ' ' || Notes || ' ' || IsDetailImage FROM tblImages WHERE IID = 4"),
              "S Top of the head 1");
    const CTovricImage* record = Database().m_pImageList->GetItemFromId(4);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_strNotes, "Top of the head");
    EXPECT_TRUE(record->m_bIsDetailImage);
    EXPECT_EQ(Form().GetCurrentImageId(), 4);
}

// Every text box of the image editor that feeds a column stops at the column's
// width as the file's own CHECK holds it: New Image, Edit Image, the image list's
// cells and the points' cells. A key past the width is refused with the beep, a
// longer paste is cut to fit with one box, and the row stores what the box showed.
TEST_F(TovsketchTest, EveryTextBoxStopsAtItsColumnsWidthAndTheRowStoresWhatItShowed) {
    Start();
    using Check = std::function<void(QWidget* box)>;
    // The cell of `field` on the grid's current row, open for editing.
    const auto openCell = [](CRecordGrid* grid, const std::string& field) {
        int column = -1;
        for (std::size_t i = 0; i < grid->GetColumns().size(); ++i)
            if (grid->GetColumns()[i].field == field)
                column = static_cast<int>(i);
        const QModelIndex index = grid->Model()->index(grid->Row(), column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        return grid->CellEditor();
    };
    const auto newImage = [this](int id) {
        return [this, id](const Check& check) {
            tovtest::WhenModal([&](QWidget* dialog) {
                if (id != CNewImageDlg::IDC_IMAGE_NAME)
                    SetDlgItemText(dialog, CNewImageDlg::IDC_IMAGE_NAME, "Knee");
                check(GetDlgItem<QLineEdit>(dialog, id));
                tovtest::WhenModal([](QWidget* properties) { tovtest::ClickButton(properties, IDOK); });
                tovtest::ClickButton(dialog, IDOK);
            });
            Form().OnNewImage();
            return std::string("FROM tblImages WHERE IID = (SELECT max(IID) FROM tblImages)");
        };
    };
    const auto editImage = [this](int id) {
        return [this, id](const Check& check) {
            SelectImage(4);
            tovtest::WhenModal([&](QWidget* dialog) {
                check(FindControl(dialog, id));
                tovtest::ClickButton(dialog, IDOK);
            });
            Form().OnEditImage();
            return std::string("FROM tblImages WHERE IID = 4");
        };
    };
    const auto imageCell = [this, openCell](const char* field) {
        return [this, openCell, field](const Check& check) {
            SelectImage(4);
            check(openCell(Form().GetGrid(), field));
            EXPECT_TRUE(Form().GetGrid()->Update());
            return std::string("FROM tblImages WHERE IID = 4");
        };
    };
    const auto pointCell = [this, openCell](const char* field) {
        return [this, openCell, field](const Check& check) {
            CPointEditDialog dialog(1, &Database(), app->GetMainFrame());
            dialog.resize(900, 700);
            dialog.show();
            CRecordGrid* grid = dialog.GetPointsForm()->GetGrid();
            EXPECT_TRUE(grid->SetRow(0));
            const std::string pid = std::to_string(dialog.GetPointsForm()->GetRecordset()->GetKeyAt(0));
            check(openCell(grid, field));
            EXPECT_TRUE(grid->Update());
            return "FROM tblPoints WHERE PID = " + pid;
        };
    };
    tovtest::ExpectEveryBoxStopsAtItsColumnsWidth(
        AppFile("protocol.mdb"),
        {{"The image code", "tblImages", "ImageCode", newImage(CNewImageDlg::IDC_IMAGE_CODE)},
         {"The image name", "tblImages", "ImageName", newImage(CNewImageDlg::IDC_IMAGE_NAME)},
         {"The image name", "tblImages", "ImageName", editImage(CImagePropertiesDialog::IDC_IMAGE_NAME)},
         {"The image code", "tblImages", "ImageCode", editImage(CImagePropertiesDialog::IDC_IMAGE_CODE)},
         {"The image notes", "tblImages", "Notes", editImage(CImagePropertiesDialog::IDC_NOTES)},
         {"The ImageCode", "tblImages", "ImageCode", imageCell("ImageCode")},
         {"The ImageName", "tblImages", "ImageName", imageCell("ImageName")},
         {"The Notes", "tblImages", "Notes", imageCell("Notes")},
         {"The PointCode", "tblPoints", "PointCode", pointCell("PointCode")},
         {"The Description", "tblPoints", "Description", pointCell("Description")},
         {"The Notes", "tblPoints", "Notes", pointCell("Notes")}});
}

// Edit Image shows the row as stored, also after another program changed it since
// the list read it, and writes only what the user changed: another program's
// change to another field is kept, a change to the same field is told in words
// and kept; the image's record holds the row as stored.
TEST_F(TovsketchTest, EditImageShowsTheStoredRowAndKeepsAnotherProgramsChange) {
    struct Case {
        const char* name;
        const char* before;   // the other program, before the dialog opens
        const char* during;   // the other program, while it is open
        bool refused;
        const char* stored;   // ImageName, Notes
    };
    const Case cases[] = {
        {"another field", "UPDATE tblImages SET ImageCode = 'SC' WHERE IID = 4",
         "UPDATE tblImages SET Notes = 'Theirs' WHERE IID = 4", false, "Crown|Theirs"},
        {"the same field", "UPDATE tblImages SET ImageCode = 'SC' WHERE IID = 4",
         "UPDATE tblImages SET ImageName = 'Vertex' WHERE IID = 4", true, "Vertex|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        SelectImage(4);
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"), c.before);
        std::string codeShown;
        tovtest::WhenModal([&](QWidget* dialog) {
            codeShown = GetDlgItemText(dialog, CImagePropertiesDialog::IDC_IMAGE_CODE);
            SetDlgItemText(dialog, CImagePropertiesDialog::IDC_IMAGE_NAME, "Crown");
            tovtest::ExecOnDatabase(AppFile("protocol.mdb"), c.during);
            tovtest::ClickButton(dialog, IDOK);
        });
        tovtest::ScriptedPrompter prompts;
        if (c.refused)
            prompts.ExpectMessageBox(IDOK, tovtest::kChangedBehindHead);
        Form().OnEditImage();
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(codeShown, "SC") << "the dialog shows the row as stored";
        if (!c.refused) {
            EXPECT_TRUE(prompts.Shown().empty());
        }
        EXPECT_EQ(Query("SELECT ImageName || '|' || ifnull(Notes, '') || '|' || ImageCode FROM tblImages WHERE IID = 4"),
                  std::string(c.stored) + "|SC");
        const CTovricImage* record = Database().m_pImageList->GetItemFromId(4);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_strImageName + "|" + record->m_strNotes + "|" + record->m_strImageCode,
                  std::string(c.stored) + "|SC");
        Restart();
    }
}

TEST_F(TovsketchTest, DeletingAnImageTakesItsPointsAndTheirStepsInOneGo) {
    Start();
    SelectImage(1);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDYES, "Delete image: Front and all its points?");
    Form().OnDeleteImage();
    EXPECT_EQ(Query("SELECT count(*) FROM tblImages WHERE IID = 1"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE IID = 1"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr WHERE PID IN (101, 102)"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr"), "3");
    EXPECT_EQ(Database().GetPointFromId(101), nullptr);
    EXPECT_EQ(Database().m_pImageList->GetItemFromId(1), nullptr);
    EXPECT_EQ(Database().GetProtocolFromId(1)->m_pointList.GetItemFromId(101), nullptr);
    EXPECT_EQ(Form().GetRecordset()->GetRecordCount(), 3);
    // The list goes on from its first picture, which the picture beside it shows.
    EXPECT_EQ(Form().GetGrid()->Row(), 0);
    EXPECT_EQ(Form().GetAnatomyView()->GetImage().m_nIID, Form().GetCurrentImageId());
    EXPECT_NE(Form().GetCurrentImageId(), 1);
}

// The question before an image goes says how many protocol steps go with its
// points, as the database holds them when it is asked.
TEST_F(TovsketchTest, TheDeleteImageQuestionSaysHowManyProtocolStepsGoWithThePoints) {
    Start();
    struct Case {
        long iid;
        std::string question;
    };
    const auto ask = [&](const Case& c) {
        SCOPED_TRACE(c.iid);
        SelectImage(c.iid);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDNO);
        Form().OnDeleteImage();
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].text, c.question + " There is no way to undo the delete.");
    };
    for (const Case& c :
         {Case{1, "Delete image: Front and all its points? 2 protocol steps on these points are deleted too."},
          Case{2, "Delete image: Back and all its points? 1 protocol step on these points is deleted too."},
          Case{3, "Delete image: Hand? 1 point placed on it stays on its main picture, without a place on this one."}})
        ask(c);
    // The protocol editor adds a step on Back meanwhile.
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (3, 105, 0);");
    ask(Case{2, "Delete image: Back and all its points? 2 protocol steps on these points are deleted too."});
    EXPECT_EQ(Query("SELECT count(*) FROM tblImages"), "4");
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr"), "6");
}

// New Image on a full disk: one worded box, no row, nothing in the image list.
TEST_F(TovsketchTest, ANewImageOnAFullDiskIsToldInWordsAndAddsNothing) {
    Start();
    const std::string before = Query("SELECT count(*) FROM tblImages");
    ASSERT_EQ(Database().ExecuteSQL("PRAGMA max_page_count = 1;", false), S_OK);
    // The file fills up to its last page.
    int added = 0;
    while (added < 100000 && SUCCEEDED(Database().ExecuteSQL("INSERT INTO tblImages (ImageName) VALUES ('k');", false)))
        ++added;
    ASSERT_LT(added, 100000);
    const int listed = Database().m_pImageList->GetCount();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, kDiskFullText);
    tovtest::WhenModal([](QWidget* dialog) {
        GetDlgItem<QLineEdit>(dialog, CNewImageDlg::IDC_IMAGE_NAME)->setText("Knee of the left leg");
        GetDlgItem<QLineEdit>(dialog, CNewImageDlg::IDC_IMAGE_CODE)->setText("KN");
        tovtest::ClickButton(dialog, IDOK);
    });
    Form().OnNewImage();
    EXPECT_EQ(prompts.Pending(), 0u);
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(prompts.Shown()[0].text, kDiskFullText);
    EXPECT_EQ(Query("SELECT count(*) FROM tblImages WHERE ImageName = 'Knee of the left leg'"), "0");
    EXPECT_EQ(Database().m_pImageList->GetCount(), listed);
    EXPECT_EQ(std::stoi(Query("SELECT count(*) FROM tblImages")), std::stoi(before) + added);
}

// Deleting a detail picture asks what is true: the points placed on it belong to
// other pictures and stay, and keep no link to the picture that is gone.
TEST_F(TovsketchTest, DeletingADetailPictureKeepsThePointsPlacedOnItWithoutTheirLink) {
    Start();
    SelectImage(3);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDYES, "Delete image: Hand? 1 point placed on it stays on its main picture, without a "
                                    "place on this one. There is no way to undo the delete.");
    Form().OnDeleteImage();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Query("SELECT count(*) FROM tblImages WHERE IID = 3"), "0");
    EXPECT_EQ(Query("SELECT IID || ' ' || ifnull(SIID, 'none') FROM tblPoints WHERE PID = 103"), "4 none");
    ASSERT_NE(Database().GetPointFromId(103), nullptr);
    EXPECT_EQ(Database().GetPointFromId(103)->m_nSIID, 0);
}

// The Delete key on a row of the image grid asks first: No keeps everything, Yes
// takes the image with its points and their steps.
TEST_F(TovsketchTest, TheDeleteKeyInTheImageGridAsksAndTakesTheImageWithItsPoints) {
    Start();
    CRecordGrid* grid = Form().GetGrid();
    for (const UINT answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        SelectImage(1);
        grid->setFocus();
        grid->selectRow(grid->Row());
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(answer, "Delete image: Front and all its points? 2 protocol steps on these points are "
                                         "deleted too. There is no way to undo the delete.");
        tovtest::KeyClick(grid, Qt::Key_Delete);
        ASSERT_TRUE(tovtest::PassPostedEvents());   // the delete the answer posted
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Query("SELECT count(*) FROM tblImages WHERE IID = 1"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE IID = 1"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr WHERE PID IN (101, 102)"), "0");
    EXPECT_EQ(Database().m_pImageList->GetItemFromId(1), nullptr);
    EXPECT_EQ(Database().GetPointFromId(101), nullptr);
    EXPECT_EQ(Form().GetRecordset()->GetRecordCount(), 3);
    EXPECT_EQ(grid->Model()->rowCount(), 3 + (grid->GetAllowAddNew() ? 1 : 0));
}

// Every delete of the protocol database through the programs' roads - a detail
// picture, a picture with points and steps, a point, a protocol - takes the rows
// that refer to what it deletes; afterwards no row of the file names a parent it
// lacks (the same queries for every table, from the one table of references).
TEST_F(TovsketchTest, EveryDeleteOfTheProtocolDatabaseLeavesNoRowWithoutItsParent) {
    const std::string path = AppFile("protocol.mdb");
    // The fixture's point on a picture it lacks (another test's case) is not this one's.
    tovtest::ExecOnDatabase(path, "DELETE FROM tblPoints WHERE PID = 107;");
    ASSERT_EQ(tovtest::RowsWithoutParent(path, ReferenceDatabase::Protocol), "");
    const std::string sid = Query("SELECT max(SID) FROM tblSeqDescr");
    ASSERT_FALSE(sid.empty());
    Start();
    struct Road {
        const char* what;
        std::function<void()> act;
        std::string check;   // answers "1" afterwards
    };
    const Road roads[] = {
        {"a detail picture",
         [&] {
             SelectImage(3);
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDYES, "Delete image: Hand?");
             Form().OnDeleteImage();
         },
         "SELECT count(*) = 0 FROM tblImages WHERE IID = 3"},
        {"a picture with points and steps",
         [&] {
             SelectImage(1);
             tovtest::ScriptedPrompter prompts;
             prompts.ExpectMessageBox(IDYES, "Delete image: Front and all its points?");
             Form().OnDeleteImage();
         },
         "SELECT count(*) = 0 FROM tblPoints WHERE IID = 1"},
        {"a picture through the store's own delete", [&] { EXPECT_EQ(Database().DeleteImage(2), S_OK); },
         "SELECT count(*) = 0 FROM tblPoints WHERE IID = 2"},
        {"a point", [&] { EXPECT_EQ(DeletePointRows(&Database(), 103), S_OK); },
         "SELECT count(*) = 0 FROM tblPoints WHERE PID = 103"},
        {"a protocol with steps", [&] { EXPECT_EQ(Database().DeleteProtocol(std::stol(sid)), S_OK); },
         "SELECT count(*) = 0 FROM tblSeq WHERE SID = " + sid},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        road.act();
        EXPECT_EQ(Query(road.check), "1");
        EXPECT_EQ(tovtest::RowsWithoutParent(path, ReferenceDatabase::Protocol), "");
    }
}

// A picture goes with what its question named: when another program put a point
// on it while the question was shown, nothing is deleted and the user is told.
TEST_F(TovsketchTest, APictureGoesWithWhatItsQuestionNamedOrNotAtAll) {
    // The other program writes while the question is up.
    struct Meanwhile : tovtest::ScriptedPrompter {
        std::function<void()> act;
        int ShowMessageBox(const MessageBoxRequest& request) override {
            if (act)
                std::exchange(act, nullptr)();
            return tovtest::ScriptedPrompter::ShowMessageBox(request);
        }
    };
    const std::string path = AppFile("protocol.mdb");
    const std::string points = Query("SELECT count(*) FROM tblPoints WHERE IID = 1");
    Start();
    SelectImage(1);
    {
        Meanwhile prompts;
        prompts.act = [&] {
            tovtest::ExecOnDatabase(path, "INSERT INTO tblPoints (PID, IID, PointCode) VALUES (900, 1, 'X 1');");
        };
        prompts.ExpectMessageBox(IDYES, "Delete image: Front")
            .ExpectMessageBox(IDOK, "Another program changed what goes with it since you were asked, so nothing "
                                    "was deleted.");
        Form().OnDeleteImage();
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Query("SELECT count(*) FROM tblImages WHERE IID = 1"), "1");
    EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE IID = 1"), std::to_string(std::stoi(points) + 1));
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "Delete image: Front");
        Form().OnDeleteImage();
    }
    EXPECT_EQ(Query("SELECT count(*) FROM tblImages WHERE IID = 1"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE IID = 1"), "0");
}

// A picture another program deletes while its delete's question waits: Yes says
// it is gone, and it leaves the list with no other picture chosen in its place.
TEST_F(TovsketchTest, APictureAnotherProgramDeletesWhileTheQuestionWaitsLeavesTheList) {
    const std::string path = AppFile("protocol.mdb");
    Start();
    SelectImage(1);
    {
        tovtest::ActingPrompter prompts("Delete image: Front", [&] {
            tovtest::ExecOnDatabase(path, "DELETE FROM tblSeqDescr WHERE PID IN (SELECT PID FROM tblPoints WHERE IID = 1);"
                                          "DELETE FROM tblPoints WHERE IID = 1; DELETE FROM tblImages WHERE IID = 1;");
        });
        prompts.ExpectMessageBox(IDYES, "Delete image: Front")
            .ExpectMessageBox(IDOK, "Another program deleted the picture 'Front' since it was shown here.");
        Form().OnDeleteImage();
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(std::to_string(Form().GetRecordset()->GetRecordCount()), Query("SELECT count(*) FROM tblImages"));
    EXPECT_EQ(Form().GetGrid()->Row(), -1) << "no picture is chosen in its place";
    EXPECT_FALSE(Form().GetAnatomyView()->HasBitmap());
    EXPECT_EQ(Database().m_pImageList->GetItemFromId(1), nullptr);
}

// What goes with a picture cannot be read (another tool renamed the steps' table):
// the user is told that, in words, and asked nothing; the picture stays.
TEST_F(TovsketchTest, APictureWhoseDeleteCannotBeCountedSaysWhatFailed) {
    const std::string path = AppFile("protocol.mdb");
    Start();
    SelectImage(1);
    tovtest::ExecOnDatabase(path, "ALTER TABLE tblSeqDescr RENAME TO tblSteps;");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "The image Front was not deleted: what goes with it (its points and the "
                                       "protocol steps on them) could not be read.");
        tovtest::ClickButton(&Form(), IDC_DELETE_IMAGE);
        EXPECT_EQ(prompts.Pending(), 0u);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_NE(prompts.Shown()[0].text.find("tblSeqDescr"), std::string::npos) << prompts.Shown()[0].text;
    }
    EXPECT_EQ(Query("SELECT count(*) FROM tblImages WHERE IID = 1"), "1");
}

// Edit Points and Edit Image on a picture another program deleted name it, open no
// window on it, and leave no picture chosen in its place.
TEST_F(TovsketchTest, EditingAPictureAnotherProgramDeletedNamesItAndOpensNothing) {
    for (const int button : {IDC_EDIT_POINTS, IDC_EDIT_IMAGE}) {
        SCOPED_TRACE(button);
        Start();
        SelectImage(1);
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "DELETE FROM tblImages WHERE IID = 1;");
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Another program deleted the picture 'Front' since it was shown here, so it "
                                       "was not opened.");
        EXPECT_EQ(tovtest::CountModalsWhile([&] { tovtest::ClickButton(&Form(), button); }), 0);
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_LT(Form().GetGrid()->Row(), 0) << "no picture is chosen in its place";
        EXPECT_EQ(Form().GetCurrentImageId(), 0);
        Restart();
    }
}

// Refresh List reads the rows again: a picture another program added shows, in
// name order.
TEST_F(TovsketchTest, RefreshListShowsARowAddedBehindTheProgramsBack) {
    Start();
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "INSERT INTO tblImages (IID, ImageName) VALUES (9, 'Arm');");
    EXPECT_EQ(Form().GetRecordset()->GetRecordCount(), 4);
    tovtest::ClickButton(&Form(), IDC_REFRESH_LIST);
    EXPECT_EQ(Form().GetRecordset()->GetRecordCount(), 5);
    EXPECT_EQ(Form().GetGrid()->Model()->Text(0, 3).toStdString(), "Arm");
}

// Edit Points, from its button and from the Image menu, opens the points of the
// selected picture; afterwards the list's picture is that one, loaded again.
TEST_F(TovsketchTest, EditPointsOpensThePointsOfTheSelectedPicture) {
    Start();
    struct Case {
        const char* how;
        std::function<void()> run;
        long iid;
        const char* caption;
        long points;
    };
    const Case cases[] = {
        {"button", [&] { tovtest::ClickButton(&Form(), IDC_EDIT_POINTS); }, 1, "Points for image: Front", 2},
        {"menu", [&] { app->GetMainFrame()->FindAction(ID_EDIT_POINTS)->trigger(); }, 4, "Points for image: Scalp", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SelectImage(c.iid);
        std::string caption;
        long rows = -1;
        int opened = 0;
        tovtest::WhenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<CPointEditDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            ++opened;
            caption = dialog->GetPointsForm()->GetGrid()->GetCaption();
            rows = dialog->GetPointsForm()->GetRecordset()->GetRecordCount();
            dialog->findChild<QMenuBar*>()->actions().at(0)->trigger();   // "&Close"
        });
        c.run();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(rows, c.points);
        EXPECT_EQ(app->m_pProtocolModel->GetCurrentImageId(), c.iid);
    }
}

class PointsFormTest : public TovsketchTest {
protected:
    void Open(long iid) {
        Start();
        Show(iid);
    }
    // Opens the points window in the running program.
    void Show(long iid) {
        dialog = std::make_unique<CPointEditDialog>(iid, &Database(), app->GetMainFrame());
        dialog->resize(900, 700);
        form = dialog->GetPointsForm();
        // Shown once the picture is drawn and what the opening posted is done.
        ASSERT_TRUE(tovtest::WaitForPaint(form->GetAnatomyView()->viewport(), [&] { dialog->show(); }));
    }
    void TearDown() override {
        dialog.reset();
        TovsketchTest::TearDown();
    }
    CRecordGrid& Grid() { return *form->GetGrid(); }
    int Column(const std::string& field) {
        for (int c = 0; c < static_cast<int>(Grid().GetColumns().size()); ++c)
            if (Grid().GetColumns()[static_cast<std::size_t>(c)].field == field)
                return c;
        return -1;
    }

    // Presses on the point, moves by `by` window pixels and lets go, with the mouse
    // as the window system hands it over: the pointer comes to the point first.
    // `whilePressed` runs once the point is held (another program's change during the drag).
    void Drag(long pid, QPoint by, const std::function<void()>& whilePressed = {}) {
        CAnatomyView* view = form->GetAnatomyView();
        QRect rect;
        view->GetImage().GetPointRect(Database().GetPointFromId(pid), rect);
        ASSERT_TRUE(rect.isValid());
        const QPoint from = rect.center();
        const QPoint to = from + by;
        QWidget* viewport = view->viewport();
        ASSERT_TRUE(viewport->rect().contains(from));
        tovtest::MouseMove(viewport, from);
        tovtest::MousePress(viewport, from);
        // The moves go to the grabber: the viewport, where the view handles them.
        EXPECT_EQ(QWidget::mouseGrabber(), viewport);
        if (whilePressed)
            whilePressed();
        tovtest::MouseMove(viewport, from + by / 2);
        tovtest::MouseMove(viewport, to);
        tovtest::MouseRelease(viewport, to);
        ASSERT_TRUE(tovtest::PassPostedEvents());   // a refusal the drop posted is told
    }
    // Clicks the point's row in the grid, on its code.
    void ClickRowOf(long pid) {
        for (int row = 0; row < form->GetRecordset()->GetRecordCount(); ++row)
            if (form->GetRecordset()->GetKeyAt(row) == pid) {
                const QRect cell = Grid().visualRect(Grid().model()->index(row, Column("PointCode")));
                ASSERT_TRUE(Grid().viewport()->rect().contains(cell.center()));
                tovtest::MouseClick(Grid().viewport(), cell.center());
                ASSERT_TRUE(tovtest::PassPostedEvents());   // the picture's selection follows
                return;
            }
        FAIL() << "no row for point " << pid;
    }
    std::string Position(long pid) {
        return Query("SELECT X || ' ' || Y FROM tblPoints WHERE PID = " + std::to_string(pid));
    }

    std::unique_ptr<CPointEditDialog> dialog;
    CPointsForm* form = nullptr;
};

TEST_F(PointsFormTest, XIsCheckedAgainstTheWidthOfThePicture) {
    Open(1);
    ASSERT_EQ(Grid().Row(), 0);
    const long pid = form->GetCurrentPointId();
    ASSERT_NE(pid, 0);
    ASSERT_EQ(Grid().SetCellValue("X", CComVariant(320)), S_OK);
    EXPECT_TRUE(Grid().Update());
    EXPECT_EQ(Query("SELECT X FROM tblPoints WHERE PID = " + std::to_string(pid)), "320");
    EXPECT_EQ(Database().GetPointFromId(pid)->m_ptPosition.x(), 320);

    struct Case {
        const char* field;
        int value;
        const char* warning;
    };
    for (const Case& c : {Case{"X", 321, kXTooLargeText}, Case{"Y", 241, kYTooLargeText},
                          Case{"X", 0, kXTooSmallText}, Case{"Y", 0, kYTooSmallText}}) {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, c.warning);
        ASSERT_EQ(Grid().SetCellValue(c.field, CComVariant(c.value)), S_OK);
        EXPECT_FALSE(Grid().Update()) << c.field << " " << c.value;
        EXPECT_FALSE(Grid().IsDataChanged());
        EXPECT_EQ(Query("SELECT X || ' ' || Y FROM tblPoints WHERE PID = " + std::to_string(pid)), "320 200");
    }
}

// The picture list and the points grid take what is typed right after a click
// on their current cell, whatever the timing.
TEST_F(PointsFormTest, BothGridsStoreWhatIsTypedRightAfterAClickOnTheirCurrentCell) {
    Open(1);
    {
        SCOPED_TRACE("the image points");
        tovtest::ExpectEveryClickAndTypeTimingStored(
            &Grid(), "PointCode", Grid().Model()->Text(0, Column("PointCode")).toStdString(), QStringLiteral("Kiwi"),
            [this](const std::string& typed) {
                return Query("SELECT count(*) FROM tblPoints WHERE PointCode = '" + typed + "'") == "1";
            });
    }
    dialog.reset();
    SCOPED_TRACE("the image list");
    tovtest::ExpectEveryClickAndTypeTimingStored(
        Form().GetGrid(), "ImageName", "Front", QStringLiteral("Side"), [this](const std::string& typed) {
            return Query("SELECT count(*) FROM tblImages WHERE ImageName = '" + typed + "'") == "1";
        });
}

// Another program changes the record that a row shows while the user types in
// it: the points grid and the picture list say so, with what is stored now and
// what was typed, and keep the other program's value.
TEST_F(PointsFormTest, BothGridsTellOfAnotherProgramsChangeAndKeepIt) {
    Open(1);
    const auto otherProgram = [this](std::string sql) {
        return [this, sql] { tovtest::ExecOnDatabase(AppFile("protocol.mdb"), sql); };
    };
    const auto storedBy = [this](std::string sql) { return [this, sql] { return Query(sql); }; };
    {
        SCOPED_TRACE("the image points");
        const std::string pid = std::to_string(form->GetCurrentPointId());
        tovtest::ExpectAnotherProgramsChangeTold(
            &Grid(), Grid().Row(), "PointCode", QStringLiteral("Kiwi"),
            otherProgram("UPDATE tblPoints SET PointCode = 'LU 1' WHERE PID = " + pid), "LU 1",
            storedBy("SELECT PointCode FROM tblPoints WHERE PID = " + pid));
    }
    dialog.reset();
    SCOPED_TRACE("the image list");
    SelectImage(1);
    tovtest::ExpectAnotherProgramsChangeTold(
        Form().GetGrid(), Form().GetGrid()->Row(), "ImageName", QStringLiteral("Side"), otherProgram("UPDATE tblImages SET ImageName = 'Anterior' WHERE IID = 1"), "Anterior",
        storedBy("SELECT ImageName FROM tblImages WHERE IID = 1"));
}

TEST_F(PointsFormTest, ANewRowGetsTheImageAndCoordinatesTen) {
    Open(1);
    const int code = Column("PointCode");
    // The new-row line below the last row.
    const int newLine = static_cast<int>(form->GetRecordset()->GetRecordCount());
    ASSERT_TRUE(Grid().SetRow(newLine));
    const QModelIndex index = Grid().Model()->index(newLine, code);
    Grid().setCurrentIndex(index);
    Grid().edit(index);
    auto* editor = qobject_cast<QLineEdit*>(Grid().CellEditor());
    ASSERT_NE(editor, nullptr);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
    QApplication::sendEvent(editor, &key);
    EXPECT_TRUE(Grid().Update());
    ASSERT_TRUE(tovtest::PassPostedEvents());   // the new point joins the picture
    EXPECT_EQ(Query("SELECT IID || ' ' || X || ' ' || Y || ' ' || X2 || ' ' || Y2 FROM tblPoints WHERE PointCode = '7'"),
              "1 10 10 10 10");
    const long pid = std::stol(Query("SELECT PID FROM tblPoints WHERE PointCode = '7'"));
    EXPECT_NE(Database().GetPointFromId(pid), nullptr);
    EXPECT_TRUE(form->GetAnatomyView()->GetImage().ContainsPoint(pid));
    // From its corner to its place.
    Drag(pid, QPoint(60, 50));
    EXPECT_NE(Query("SELECT X || ' ' || Y FROM tblPoints WHERE PID = " + std::to_string(pid)), "10 10");
}

// A new point is stored however the user leaves its row - not only by a click
// on the picture - and joins the picture.
TEST_F(PointsFormTest, ANewPointIsStoredWhicheverWayTheUserLeavesItsRow) {
    Open(1);
    const int last = static_cast<int>(Grid().GetColumns().size()) - 2;   // "Audio Size"; the sound itself is hidden
    const struct {
        const char* code;
        int key;   // 0: the dialog's Close
    } ways[] = {{"71", Qt::Key_Down}, {"72", Qt::Key_Return}, {"73", Qt::Key_Tab}, {"74", 0}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.code);
        const int newLine = static_cast<int>(form->GetRecordset()->GetRecordCount());
        ASSERT_TRUE(Grid().SetRow(newLine));
        Grid().setCurrentIndex(Grid().Model()->index(newLine, last));
        ASSERT_EQ(Grid().SetCellValue("PointCode", CComVariant(way.code)), S_OK);
        if (way.key != 0) {
            tovtest::KeyClick(&Grid(), way.key);
        } else {
            dialog->findChild<QMenuBar*>()->actions().at(0)->trigger();
            EXPECT_FALSE(dialog->isVisible());
        }
        ASSERT_TRUE(tovtest::PassPostedEvents());   // the new point joins the picture
        const std::string pid =
            Query(std::string("SELECT PID FROM tblPoints WHERE IID = 1 AND PointCode = '") + way.code + "'");
        ASSERT_FALSE(pid.empty());
        EXPECT_TRUE(form->GetAnatomyView()->GetImage().ContainsPoint(std::stol(pid)));
        EXPECT_FALSE(Grid().IsDataChanged());
        // The new point is selected on the picture; the grid stays where the user
        // went, on a fresh new line.
        EXPECT_EQ(form->GetModel()->GetSelectedPoint(), Database().GetPointFromId(std::stol(pid)));
        if (way.key != 0) {
            EXPECT_EQ(Grid().Row(), static_cast<int>(form->GetRecordset()->GetRecordCount())) << "the new line";
        }
    }
}

// Points entered one after another, each left with Down, Return or Tab past the
// last column: the cursor is on a fresh new line after each, as in the other
// record grids, and every point typed is stored.
TEST_F(PointsFormTest, PointsTypedOneAfterAnotherAreAllStored) {
    Open(1);
    const int code = Column("PointCode");
    // Typed into the cell where the cursor is, in the code's column.
    const auto typeHere = [this, code](const QString& text) {
        const QModelIndex index = Grid().Model()->index(Grid().Row(), code);
        Grid().setCurrentIndex(index);
        Grid().edit(index);
        ASSERT_NE(Grid().CellEditor(), nullptr);
        tovtest::KeyClicks(Grid().CellEditor(), text);
    };
    const struct {
        const char* prefix;
        int key;
    } ways[] = {{"Dn", Qt::Key_Down}, {"Rt", Qt::Key_Return}, {"Tb", Qt::Key_Tab}};
    const int before = static_cast<int>(form->GetRecordset()->GetRecordCount());
    ASSERT_TRUE(Grid().SetRow(before));
    Grid().setFocus();
    int typed = 0;
    for (const auto& way : ways) {
        for (int n = 1; n <= 3; ++n) {
            const std::string name = way.prefix + std::to_string(n);
            SCOPED_TRACE(name);
            // Where the cursor is, in the code's column.
            ASSERT_EQ(Grid().Row(), static_cast<int>(form->GetRecordset()->GetRecordCount())) << "the new line";
            typeHere(QString::fromStdString(name));
            if (way.key == Qt::Key_Down) {
                tovtest::KeyClick(Grid().CellEditor(), Qt::Key_Down);
            } else {
                // In the cell, then from cell to cell past the last column.
                const QString text = way.key == Qt::Key_Return ? QStringLiteral("\r") : QStringLiteral("\t");
                const int row = Grid().Row();
                tovtest::KeyClick(Grid().CellEditor(), way.key, text);
                ASSERT_TRUE(tovtest::PassPostedEvents());
                for (int i = 0; i < 40 && Grid().Row() == row; ++i)
                    tovtest::KeyClick(&Grid(), way.key, text);
            }
            ASSERT_TRUE(tovtest::PassPostedEvents());
            ++typed;
            EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE IID = 1 AND PointCode = '" + name + "'"), "1");
            EXPECT_EQ(static_cast<int>(form->GetRecordset()->GetRecordCount()), before + typed);
        }
    }
    EXPECT_EQ(Query("SELECT group_concat(PointCode, ' ') FROM (SELECT PointCode FROM tblPoints WHERE IID = 1 AND "
                    "substr(PointCode, 1, 2) IN ('Dn', 'Rt', 'Tb') ORDER BY PID)"),
              "Dn1 Dn2 Dn3 Rt1 Rt2 Rt3 Tb1 Tb2 Tb3");
}

TEST_F(PointsFormTest, DraggingAPointStoresWhereItWasDropped) {
    Open(1);
    ASSERT_TRUE(form->GetAnatomyView()->HasBitmap());
    CAnatomyPoint* point = Database().GetPointFromId(101);
    ASSERT_NE(point, nullptr);
    Drag(101, QPoint(30, 20));
    EXPECT_NE(point->m_ptPosition, QPoint(100, 200));
    EXPECT_EQ(Query("SELECT X || ' ' || Y FROM tblPoints WHERE PID = 101"),
              std::to_string(point->m_ptPosition.x()) + " " + std::to_string(point->m_ptPosition.y()));
    // The grid stands on the dragged point.
    EXPECT_EQ(form->GetCurrentPointId(), 101);
}

// A drag and the arrow steps after it write only the place on the picture they
// happen on, and only where the row still holds the place the picture showed:
// another program's place on the other picture is kept, its move on this picture
// is told in words and kept, and the picture, the tool tip's point and the grid
// then show what is stored.
TEST_F(PointsFormTest, ADragWritesOnlyItsPicturesPlaceAndKeepsAnotherProgramsMove) {
    struct Case {
        const char* name;
        long iid;           // the picture the points window shows
        long pid;
        const char* other;  // what the other program sets meanwhile
        bool refused;
    };
    const Case cases[] = {
        {"main, the other picture's place changed", 1, 101, "X2 = 300, Y2 = 300", false},
        {"main, this picture's place changed", 1, 101, "X = 150, Y = 150", true},
        {"detail, the other picture's place changed", 3, 103, "X = 11, Y = 12", false},
        {"detail, this picture's place changed", 3, 103, "X2 = 150, Y2 = 150", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.iid);
        const bool second = form->IsAlternateView();
        const std::string pid = std::to_string(c.pid);
        const std::string mine = second ? "X2 || ' ' || Y2" : "X || ' ' || Y";
        const std::string theirs = second ? "X || ' ' || Y" : "X2 || ' ' || Y2";
        const std::string where = " FROM tblPoints WHERE PID = " + pid;
        std::string theirsBefore;
        std::string mineBefore;
        tovtest::ScriptedPrompter prompts;
        if (c.refused)
            prompts.ExpectMessageBox(IDOK, kPointMovedBehindText);
        // The other program moves the point while it is dragged: the window shows
        // what is stored whenever the mouse comes, so only a move during the drag
        // can meet a stale place.
        Drag(c.pid, QPoint(30, 20), [&] {
            tovtest::ExecOnDatabase(AppFile("protocol.mdb"),
                                    std::string("UPDATE tblPoints SET ") + c.other + " WHERE PID = " + pid);
            theirsBefore = Query("SELECT " + theirs + where);
            mineBefore = Query("SELECT " + mine + where);
        });
        EXPECT_EQ(prompts.Pending(), 0u);
        CAnatomyPoint* point = Database().GetPointFromId(c.pid);
        ASSERT_NE(point, nullptr);
        QPoint at;
        point->GetPosition(at, second);
        const std::string shown = std::to_string(at.x()) + " " + std::to_string(at.y());
        EXPECT_EQ(Query("SELECT " + theirs + where), theirsBefore) << "the other picture's place is kept";
        EXPECT_EQ(Query("SELECT " + mine + where), shown) << "the picture shows what is stored";
        QPoint other;
        point->GetPosition(other, !second);
        EXPECT_EQ(std::to_string(other.x()) + " " + std::to_string(other.y()), theirsBefore) << "the record is current";
        if (c.refused) {
            EXPECT_EQ(shown, mineBefore) << "the other program's move is kept";
            ASSERT_EQ(prompts.Shown().size(), 1u);
            EXPECT_NE(prompts.Shown()[0].text.find(std::string(second ? "\nX2, Y2" : "\nX, Y") + "\nStored now: " +
                                                   StrFormat("%d, %d", at.x(), at.y())),
                      std::string::npos)
                << prompts.Shown()[0].text;
        } else {
            EXPECT_NE(shown, mineBefore);
            EXPECT_TRUE(prompts.Shown().empty());
        }
        EXPECT_EQ(Grid().Model()->Text(Grid().Row(), Column(second ? "X2" : "X")).toStdString(),
                  std::to_string(at.x()));
        // Two steps to the right move on from what is stored, the other place kept.
        tovtest::ScriptedPrompter none;
        tovtest::KeyClick(form->GetAnatomyView(), Qt::Key_Right);
        tovtest::KeyClick(form->GetAnatomyView(), Qt::Key_Right);
        ASSERT_TRUE(tovtest::PassPostedEvents());
        EXPECT_EQ(Query("SELECT " + mine + where), std::to_string(at.x() + 2) + " " + std::to_string(at.y()));
        EXPECT_EQ(Query("SELECT " + theirs + where), theirsBefore);
        dialog.reset();
        Restart();
    }
}

// Points another program moved after the program started are shown where they
// are stored when the points window opens, and a drag from there is stored.
TEST_F(PointsFormTest, ThePointsWindowShowsThePointsAsStoredWhenItOpens) {
    Start();
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "UPDATE tblPoints SET X = 150, Y = 120, Description = 'Moved' WHERE PID = 101");
    dialog = std::make_unique<CPointEditDialog>(1, &Database(), app->GetMainFrame());
    dialog->resize(900, 700);
    form = dialog->GetPointsForm();
    ASSERT_TRUE(tovtest::WaitForPaint(form->GetAnatomyView()->viewport(), [&] { dialog->show(); }));
    const CAnatomyPoint* point = Database().GetPointFromId(101);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->m_ptPosition, QPoint(150, 120));
    EXPECT_EQ(point->m_strDescription, "Moved");
    tovtest::ScriptedPrompter none;
    Drag(101, QPoint(30, 20));
    EXPECT_EQ(Position(101), StrFormat("%d %d", point->m_ptPosition.x(), point->m_ptPosition.y()));
    EXPECT_NE(Position(101), "150 120");
}

// Whether the points window shows a main or a detail picture, and its name, are
// read from the image's row when it opens: another program may have changed
// them after the program started.
TEST_F(PointsFormTest, ThePointsWindowTakesMainOrDetailFromTheStoredImage) {
    struct Case {
        long iid;
        int detail;   // what the other program stores
        bool alternate;
        const char* message;   // told on opening; null: none
    };
    for (const Case& c : {Case{3, 0, false, nullptr},
                          Case{1, 1, true, "There are no points associated with this alternate view."}}) {
        SCOPED_TRACE(c.iid);
        Start();
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"), StrFormat("UPDATE tblImages SET IsDetailImage = %d, "
                                                                   "ImageName = 'Renamed' WHERE IID = %ld",
                                                                   c.detail, c.iid));
        tovtest::ScriptedPrompter prompts;
        if (c.message)
            prompts.ExpectMessageBox(IDOK, c.message);
        Show(c.iid);
        EXPECT_EQ(form->IsAlternateView(), c.alternate);
        EXPECT_EQ(form->GetAnatomyView()->IsAlternateView(), c.alternate);
        if (!c.message)
            EXPECT_EQ(Grid().GetCaption(), "Points for image: Renamed");
        EXPECT_EQ(prompts.Pending(), 0u);
        dialog.reset();
        Restart();
    }
}

// The delete question names the point as stored, and the delete takes only the
// point it named: another program's change or delete before or after the
// question is told in words and kept.
TEST_F(PointsFormTest, DeletingAPointNamesWhatIsStoredAndTakesOnlyThePointNamed) {
    struct Case {
        const char* name;
        const char* before;   // what the other program does before Delete is pressed
        const char* after;    // ... after the question was answered
        const char* question; // null: no question
        const char* told;     // null: nothing told
        bool deleted;         // the row is gone, and the point with it
    };
    const Case cases[] = {
        {"renamed before", "UPDATE tblPoints SET PointCode = '9'", nullptr,
         "delete the point: 9, Zhongfu (right side) and its place in 1 protocol?", nullptr, true},
        {"renamed while asked", nullptr, "UPDATE tblPoints SET PointCode = '9'",
         "delete the point: 1, Zhongfu (right side) and its place in 1 protocol?", kPointChangedBeforeDeleteText,
         false},
        {"deleted before", "DELETE FROM tblPoints", nullptr, nullptr, kPointDeletedBeforeText, true},
        {"deleted while asked", nullptr, "DELETE FROM tblPoints",
         "delete the point: 1, Zhongfu (right side) and its place in 1 protocol?",
         kPointDeletedBeforeText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(1);
        const long pid = form->GetCurrentPointId();
        ASSERT_NE(pid, 0);
        const std::string ofPoint = " WHERE PID = " + std::to_string(pid);
        if (c.before)
            tovtest::ExecOnDatabase(AppFile("protocol.mdb"), c.before + ofPoint);
        tovtest::ScriptedPrompter prompts;
        if (c.question)
            prompts.ExpectMessageBox(IDYES, c.question);
        if (c.told)
            prompts.ExpectMessageBox(IDOK, c.told);
        tovtest::KeyClick(form->GetAnatomyView(), Qt::Key_Delete);
        if (c.after)
            tovtest::ExecOnDatabase(AppFile("protocol.mdb"), c.after + ofPoint);
        // The delete runs from a posted message and tells what it met; a point it
        // found gone leaves the lists from another message, posted before the box.
        ASSERT_TRUE(tovtest::WaitUntil([&] { return prompts.Pending() == 0u; }));
        ASSERT_TRUE(tovtest::PassPostedEvents());
        EXPECT_EQ(prompts.Pending(), 0u);
        const std::string where = " FROM tblPoints WHERE PID = " + std::to_string(pid);
        EXPECT_EQ(Query("SELECT count(*)" + where), c.deleted ? "0" : "1");
        if (!c.deleted)
            EXPECT_EQ(Query("SELECT PointCode" + where), "9");
        EXPECT_EQ(Database().GetPointFromId(pid) == nullptr, c.deleted);
        EXPECT_EQ(form->GetAnatomyView()->GetImage().ContainsPoint(pid), !c.deleted);
        dialog.reset();
        Restart();
    }
}

// The Delete key's question names the point by its code, description and side
// (the right and the left point share a code) and the protocol places that go with
// it; the delete takes those or nothing: a step another program adds while the
// question waits keeps the point and every step, said in words.
TEST_F(PointsFormTest, DeletingAPointNamesItsSideAndProtocolPlacesAndHoldsToThem) {
    const std::string path = AppFile("protocol.mdb");
    // 101 (1, Zhongfu, right) is a step of "Lung"; "Empty" gets it twice.
    tovtest::ExecOnDatabase(path, "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (3, 101, 0), (3, 101, 1);");
    Open(1);
    const auto steps = [&] { return Query("SELECT count(*) FROM tblSeqDescr WHERE PID = 101"); };
    const auto choose = [&](long pid) {
        for (int row = 0; Grid().SetRow(row) && form->GetCurrentPointId() != pid; ++row) {
            ASSERT_LT(row, 50) << pid;
        }
        ASSERT_EQ(form->GetCurrentPointId(), pid);
    };
    choose(101);
    {
        tovtest::ActingPrompter prompts("delete the point", [&] {
            tovtest::ExecOnDatabase(path, "INSERT INTO tblSeqDescr (SID, PID, SeqOrder) VALUES (2, 101, 5);");
        });
        prompts.ExpectMessageBox(IDYES, "Are you sure you want to delete the point: 1, Zhongfu (right side) and its 3 "
                                        "places in 2 protocols? There is no way to undo the delete.")
            .ExpectMessageBox(IDOK, "Another program changed the protocol steps on the point 1, Zhongfu (right side) "
                                    "since you were asked, so nothing was deleted.");
        tovtest::KeyClick(form->GetAnatomyView(), Qt::Key_Delete);
        ASSERT_TRUE(tovtest::WaitUntil([&] { return prompts.Pending() == 0u; }));
    }
    EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE PID = 101"), "1");
    EXPECT_EQ(steps(), "4");
    EXPECT_NE(Database().GetPointFromId(101), nullptr);
    choose(101);
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "delete the point: 1, Zhongfu (right side) and its 4 places in 3 protocols?");
        tovtest::KeyClick(form->GetAnatomyView(), Qt::Key_Delete);
        ASSERT_TRUE(tovtest::WaitUntil([&] { return Query("SELECT count(*) FROM tblPoints WHERE PID = 101") == "0"; }));
    }
    EXPECT_EQ(steps(), "0");
    // The left point of the same code, on no protocol.
    tovtest::ExecOnDatabase(path, "DELETE FROM tblSeqDescr WHERE PID = 102;");
    choose(102);
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDYES, "delete the point: 1, Zhongfu (left side)? There is no way");
        tovtest::KeyClick(form->GetAnatomyView(), Qt::Key_Delete);
        ASSERT_TRUE(tovtest::WaitUntil([&] { return Query("SELECT count(*) FROM tblPoints WHERE PID = 102") == "0"; }));
    }
}

// Points another program adds, moves or deletes while the points window is open
// are on the picture as stored before the mouse points at them or it is drawn
// again: a new point can be dragged at once.
TEST_F(PointsFormTest, ThePictureShowsAnotherProgramsPointsBeforeItIsUsed) {
    struct Case {
        const char* how;
        bool repaint;   // else the mouse comes over the picture
    };
    const Case cases[] = {{"the mouse comes", false}, {"it is drawn again", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Open(1);
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"),
                                "INSERT INTO tblPoints (PID, IID, MID, PointCode, ModifierID, SeqOrder, Symmetry, "
                                "Description, X, Y, X2, Y2) VALUES (120, 1, 2, '5', 0, 5, 0, 'Added', 200, 100, 0, 0);"
                                "UPDATE tblPoints SET X = 150, Y = 120 WHERE PID = 101;"
                                "DELETE FROM tblPoints WHERE PID = 102;");
        QWidget* viewport = form->GetAnatomyView()->viewport();
        if (c.repaint)
            ASSERT_TRUE(tovtest::WaitForPaint(viewport, [&] { viewport->update(); }));
        else
            tovtest::MouseMove(viewport, QPoint(5, 5));
        // The point read as gone leaves the lists from a message posted as it is read.
        ASSERT_TRUE(tovtest::WaitUntil([&] { return Database().GetPointFromId(102) == nullptr; }));
        ASSERT_TRUE(tovtest::PassPostedEvents());
        const CAnatomyDib2& image = form->GetAnatomyView()->GetImage();
        EXPECT_TRUE(image.ContainsPoint(120));
        EXPECT_FALSE(image.ContainsPoint(102));
        EXPECT_EQ(Database().GetPointFromId(102), nullptr);
        ASSERT_NE(Database().GetPointFromId(101), nullptr);
        EXPECT_EQ(Database().GetPointFromId(101)->m_ptPosition, QPoint(150, 120));
        ASSERT_NE(Database().GetPointFromId(120), nullptr);
        EXPECT_EQ(Database().GetPointFromId(120)->m_strDescription, "Added");
        tovtest::ScriptedPrompter none;
        Drag(120, QPoint(30, 20));
        EXPECT_EQ(Position(120), StrFormat("%d %d", Database().GetPointFromId(120)->m_ptPosition.x(),
                                           Database().GetPointFromId(120)->m_ptPosition.y()));
        EXPECT_NE(Position(120), "200 100");
        dialog.reset();
        Restart();
    }
}

// An arrow step after another program moved the point on this picture, and a
// drag of a point another program deleted: told in words, nothing written over,
// the point shows what is stored or leaves the window.
TEST_F(PointsFormTest, AStepOrADragAfterAnotherProgramsChangeIsRefusedInWords) {
    Open(1);
    Drag(101, QPoint(30, 20));
    const std::string placed = Position(101);
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "UPDATE tblPoints SET X = 50, Y = 60 WHERE PID = 101");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, kPointMovedBehindText);
        tovtest::KeyClick(form->GetAnatomyView(), Qt::Key_Right);
        ASSERT_TRUE(tovtest::PassPostedEvents());   // the refusal is told from a posted message
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Position(101), "50 60");
    EXPECT_EQ(Database().GetPointFromId(101)->m_ptPosition, QPoint(50, 60));
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "DELETE FROM tblPoints WHERE PID = 102");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, kPointDeletedBehindText);
        Drag(102, QPoint(-30, 20));
        EXPECT_EQ(prompts.Pending(), 0u);
        ASSERT_EQ(prompts.Shown().size(), 1u);
    }
    EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE PID = 102"), "0");
    EXPECT_EQ(Database().GetPointFromId(102), nullptr);
    EXPECT_FALSE(form->GetAnatomyView()->GetImage().ContainsPoint(102));
    EXPECT_EQ(form->GetRecordset()->GetRecordCount(), 1);
}

// A description refused for another program's change is not what the picture's
// tool tip names: the point takes what is stored.
TEST_F(PointsFormTest, TheToolTipNamesTheStoredDescriptionAfterARefusal) {
    Open(1);
    const std::string pid = std::to_string(form->GetCurrentPointId());
    tovtest::ExpectAnotherProgramsChangeTold(
        &Grid(), Grid().Row(), "Description", QStringLiteral("Mine"),
        [&] {
            tovtest::ExecOnDatabase(AppFile("protocol.mdb"),
                                    "UPDATE tblPoints SET Description = 'Theirs' WHERE PID = " + pid);
        },
        "Theirs", [&] { return Query("SELECT Description FROM tblPoints WHERE PID = " + pid); });
    const CAnatomyPoint* point = Database().GetPointFromId(std::stol(pid));
    QRect rect;
    form->GetAnatomyView()->GetImage().GetPointRect(point, rect);
    EXPECT_EQ(form->GetAnatomyView()->PointToolTipAt(rect.center()), "1, Theirs");
    // A description the database takes is named at once.
    ASSERT_EQ(Grid().SetCellValue("Description", CComVariant("Ours")), S_OK);
    EXPECT_TRUE(Grid().Update());
    EXPECT_EQ(form->GetAnatomyView()->PointToolTipAt(rect.center()), "1, Ours");
}

// Points stacked at one place: a drag from there takes the one selected in the
// grid, wherever it stands in the picture's list, and leaves the others where they
// are. The row is clicked and the picture dragged as a user does it.
TEST_F(PointsFormTest, DraggingFromAStackOfPointsMovesTheOneSelectedInTheGrid) {
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"),
                            "INSERT INTO tblPoints (PID, IID, MID, PointCode, ModifierID, SeqOrder, Symmetry, "
                            "Description, X, Y, X2, Y2) VALUES (108, 1, 1, '2', 0, 2, 2, 'Yunmen', 0, 0, 0, 0);");
    const std::vector<long> stack = {101, 102, 108};
    for (const long selected : stack) {
        SCOPED_TRACE(selected);
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "UPDATE tblPoints SET X = 100, Y = 200 WHERE PID IN (101, 102, 108);");
        Open(1);
        std::vector<long> listed;
        for (const CAnatomyPoint* point : form->GetAnatomyView()->GetImage().GetPointList())
            listed.push_back(point->m_nPID);
        ASSERT_EQ(listed, stack);
        ClickRowOf(selected);
        ASSERT_EQ(form->GetCurrentPointId(), selected);
        CAnatomyPoint* point = Database().GetPointFromId(selected);
        ASSERT_EQ(form->GetModel()->GetSelectedPoint(), point);
        // The pointer resting on the stack names the selected point as well.
        QRect rect;
        form->GetAnatomyView()->GetImage().GetPointRect(point, rect);
        tovtest::MouseMove(form->GetAnatomyView()->viewport(), rect.center());
        EXPECT_EQ(form->GetModel()->GetHoverPoint(), point);
        Drag(selected, QPoint(30, 20));
        for (const long pid : stack)
            if (pid == selected)
                EXPECT_NE(Position(pid), "100 200");
            else
                EXPECT_EQ(Position(pid), "100 200") << pid;
        EXPECT_EQ(form->GetCurrentPointId(), selected);
        EXPECT_EQ(form->GetModel()->GetSelectedPoint(), point);
        dialog.reset();
        app.reset();
        ResetProtocolModelProgramState();
    }
}

// Escape closes the window from the grid, and from the picture after a drag,
// which it ends with the point where it was dropped.
TEST_F(PointsFormTest, EscapeClosesTheWindowFromTheGridAndFromThePicture) {
    for (const bool picture : {false, true}) {
        SCOPED_TRACE(picture ? "the picture" : "the grid");
        Open(1);
        ASSERT_TRUE(dialog->isVisible());
        QWidget* target = &Grid();
        if (picture) {
            Drag(101, QPoint(30, 20));
            target = form->GetAnatomyView();
        }
        target->setFocus();
        tovtest::ScriptedPrompter none;
        tovtest::KeyClick(target, Qt::Key_Escape);
        ASSERT_TRUE(tovtest::PassPostedEvents());
        EXPECT_FALSE(dialog->isVisible());
        if (picture) {
            const QPoint at = Database().GetPointFromId(101)->m_ptPosition;
            EXPECT_EQ(Position(101), std::to_string(at.x()) + " " + std::to_string(at.y()));
            EXPECT_NE(Position(101), "100 200");
        }
        dialog.reset();
        app.reset();
        ResetProtocolModelProgramState();
    }
}

TEST_F(PointsFormTest, AnAlternateViewLocksEverythingButX2AndY2) {
    Open(3);
    EXPECT_TRUE(form->IsAlternateView());
    EXPECT_EQ(form->GetSplitCaption()->text().toStdString(), kAlternateCaption);
    EXPECT_FALSE(Grid().GetAllowAddNew());
    for (const char* field : {"X", "Y", "MID", "PointCode", "Description"})
        EXPECT_TRUE(Grid().GetColumns()[static_cast<std::size_t>(Column(field))].locked) << field;
    for (const char* field : {"X2", "Y2"})
        EXPECT_FALSE(Grid().GetColumns()[static_cast<std::size_t>(Column(field))].locked) << field;
    ASSERT_EQ(form->GetCurrentPointId(), 103);
    // Only X2 and Y2 are checked, against the detail picture; IID stays.
    ASSERT_EQ(Grid().SetCellValue("X2", CComVariant(300)), S_OK);
    EXPECT_TRUE(Grid().Update());
    EXPECT_EQ(Query("SELECT IID || ' ' || X2 FROM tblPoints WHERE PID = 103"), "4 300");
}

TEST_F(PointsFormTest, ADeletedPointLeavesNoStepsAndLeavesEveryList) {
    Open(1);
    ASSERT_EQ(form->GetCurrentPointId(), 101);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDYES, "Are you sure you want to delete the point: 1, Zhongfu (right side) and its place "
                                    "in 1 protocol?");
    EXPECT_FALSE(Grid().DeleteRow());
    ASSERT_TRUE(tovtest::PassPostedEvents());   // the delete the answer posted
    EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE PID = 101"), "0");
    EXPECT_EQ(Query("SELECT count(*) FROM tblSeqDescr WHERE PID = 101"), "0");
    EXPECT_EQ(Database().GetPointFromId(101), nullptr);
    EXPECT_FALSE(form->GetAnatomyView()->GetImage().ContainsPoint(101));
    EXPECT_EQ(Database().GetProtocolFromId(1)->m_pointList.GetItemFromId(101), nullptr);
    EXPECT_EQ(form->GetRecordset()->GetRecordCount(), 1);
}

TEST_F(PointsFormTest, TheSoundButtonsStoreAndDeleteThePointsSound) {
    Open(1);
    ASSERT_EQ(form->GetCurrentPointId(), 101);
    const std::string wave = Root() + "chime.wav";
    tovtest::WriteFile(wave, std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(64, '\x11'));
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(wave).ExpectMessageBox(IDOK, "Wave file successfully saved in database.");
        Grid().ButtonClick(0);
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(prompts.Shown()[1].Icon(), static_cast<UINT>(MB_ICONINFORMATION));
        EXPECT_EQ(prompts.Shown()[0].filter, "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*||");
    }
    EXPECT_EQ(Query("SELECT UncompressedSize FROM tblPoints WHERE PID = 101"), "80");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDNO, "Delete the sound sample for point 'F:LU 1 [R]' (Zhongfu)?");
        Grid().ButtonClick(2);
        EXPECT_EQ(Query("SELECT UncompressedSize FROM tblPoints WHERE PID = 101"), "80");
        prompts.ExpectMessageBox(IDYES, "Delete the sound sample for point 'F:LU 1 [R]' (Zhongfu)?")
            .ExpectMessageBox(IDOK, "Wave file successfully deleted from database.");
        Grid().ButtonClick(2);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Query("SELECT UncompressedSize FROM tblPoints WHERE PID = 101"), "0");
}

// Another program deletes points while the points window is open, and the window
// reads them again by itself: the chosen row stays on its point whatever else
// goes; when the chosen point itself goes, no other point becomes the chosen one.
// Nothing is chosen then, and the sound buttons refuse in words; the question
// names the point it acts on.
TEST_F(PointsFormTest, TheChosenRowFollowsItsPointAndIsNoneOnceAnotherProgramDeletedIt) {
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"),
                            "UPDATE tblPoints SET UncompressedSize = 80, AudioBlob = x'01' WHERE IID = 4;");
    Open(4);
    ClickRowOf(104);
    ASSERT_EQ(form->GetCurrentPointId(), 104);
    const auto deletedBehind = [&](long pid) {
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"), StrFormat("DELETE FROM tblPoints WHERE PID = %ld;", pid));
        // The window looks again when the mouse comes.
        tovtest::MouseMove(form->GetAnatomyView()->viewport(), QPoint(5, static_cast<int>(pid % 100)));
        ASSERT_TRUE(tovtest::WaitUntil([&] { return Database().GetPointFromId(pid) == nullptr; }));
        ASSERT_TRUE(tovtest::PassPostedEvents());
        ASSERT_EQ(form->GetRecordset()->GetRecordCount(), 3 - (pid == 106 ? 1 : 2));
    };
    const std::string sounds = "SELECT group_concat(PID || ':' || UncompressedSize) FROM tblPoints WHERE IID = 4";

    tovtest::ScriptedPrompter none;
    deletedBehind(106);
    EXPECT_EQ(form->GetCurrentPointId(), 104) << "another point's delete";
    EXPECT_EQ(form->GetModel()->GetSelectedPoint(), Database().GetPointFromId(104));

    // The grid has the focus, as after a click on its row.
    Grid().setFocus();
    ASSERT_TRUE(tovtest::WaitUntil([&] { return Grid().hasFocus(); }));
    deletedBehind(104);
    EXPECT_EQ(form->GetCurrentPointId(), 0) << "the chosen point's delete chooses no other";
    EXPECT_EQ(Grid().Row(), -1);
    EXPECT_EQ(form->GetModel()->GetSelectedPoint(), nullptr);
    EXPECT_TRUE(none.Shown().empty());
    {
        tovtest::ScriptedPrompter prompts;
        for (int i = 0; i < 4; ++i)
            prompts.ExpectMessageBox(IDOK, kNoPointChosenText);
        form->OnLoadSound();
        form->OnDeleteSound();
        form->OnTestSound();
        tovtest::KeyClick(form->GetAnatomyView(), Qt::Key_Delete);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Query(sounds), "103:80");
    EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE PID = 103"), "1");

    // The question names the point it acts on.
    ClickRowOf(103);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDNO, "Delete the sound sample for point '" +
                                       Database().GetPointFromId(103)->m_strAbbrev + "' (Yunmen)?");
    Grid().ButtonClick(2);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Query(sounds), "103:80");
}

// Test plays the point's stored sound: the frames that reach the sound device are
// those of the file loaded with Load.
TEST_F(PointsFormTest, TestPlaysThePointsSoundOnTheSoundDevice) {
    CRecordingAudioDevice device;
    ScopedAudioDevice installed(device);
    Open(1);
    ASSERT_EQ(form->GetCurrentPointId(), 101);
    const std::string wave = Root() + "/chime.wav";
    const std::vector<std::uint8_t> bytes = tovtest::MakeWave(1, 8000, 800);
    tovtest::WriteFile(wave, std::string(bytes.begin(), bytes.end()));
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectOpenFile(wave).ExpectMessageBox(IDOK, "Wave file successfully saved in database.");
        Grid().ButtonClick(0);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    tovtest::ScriptedPrompter none;
    Grid().ButtonClick(1);
    ASSERT_TRUE(device.WaitForEnd(1, tovtest::kHangMs));
    EXPECT_EQ(device.GetRecording(1).frames, tovtest::DecodeWithSndfile(wave));
    // The player closes the device after its end, on its own thread: the device
    // the test installed must outlive that.
    EXPECT_TRUE(tovtest::PollUntil([&] {
        const std::vector<std::string> log = device.Log();
        return std::find(log.begin(), log.end(), "close 1") != log.end();
    }));
}

TEST_F(PointsFormTest, TheGridAndThePictureFollowEachOthersSelection) {
    Open(1);
    EXPECT_EQ(form->GetModel()->GetSelectedPoint(), Database().GetPointFromId(101));
    ASSERT_TRUE(Grid().SetRow(1));
    ASSERT_TRUE(tovtest::PassPostedEvents());   // the picture's selection follows
    EXPECT_EQ(form->GetModel()->GetSelectedPoint(), Database().GetPointFromId(102));
    form->GetModel()->SelectPoint(nullptr, Database().GetPointFromId(101), true, false, true, false);
    EXPECT_EQ(form->GetCurrentPointId(), 101);
}

}  // namespace

namespace {

// A point whose place the file leaves empty (NULL) is shown at the picture's
// corner; its first drag is its place, stored without a word: the guard carries
// the place as read, no place as none, not as 0, 0.
TEST_F(PointsFormTest, APointWithoutAPlaceTakesTheFirstDrag) {
    Open(1);
    // Another program takes the place away after the window showed the point.
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "UPDATE tblPoints SET X = NULL, Y = NULL WHERE PID = 101");
    QWidget* viewport = form->GetAnatomyView()->viewport();
    tovtest::MouseMove(viewport, QPoint(5, 5));   // the window reads it when the mouse comes
    CAnatomyPoint* point = Database().GetPointFromId(101);
    ASSERT_TRUE(tovtest::WaitUntil([&] { return point->GetPlaceAsRead(false) == CPlaceAsRead{{0, 0}, true, true}; }));
    tovtest::ScriptedPrompter none;   // no box
    Drag(101, QPoint(17, 18));
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_TRUE(none.Shown().empty()) << (none.Shown().empty() ? "" : none.Shown()[0].text);
    EXPECT_EQ(Position(101), StrFormat("%d %d", point->m_ptPosition.x(), point->m_ptPosition.y()));
    EXPECT_NE(Position(101), " ") << "a place is stored";
    EXPECT_EQ(point->GetPlaceAsRead(false).xNone, false);
    // And the next drag moves on from there.
    Drag(101, QPoint(20, 10));
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_TRUE(none.Shown().empty());
    EXPECT_EQ(Position(101), StrFormat("%d %d", point->m_ptPosition.x(), point->m_ptPosition.y()));
}

// Every way the points window writes a point's row - a new point typed into the
// grid, a detail picture chosen for a point, a drag on a main or a detail picture,
// a sound loaded or deleted - against the picture or the point another program
// deleted between showing and acting: no row is left naming a picture that is not
// stored, the refusal is said in the window's words once, and the window shows
// what is stored.
TEST_F(PointsFormTest, EveryPointWriterRefusesAPictureOrPointAnotherProgramDeleted) {
    const std::string wave = Root() + "chime.wav";
    tovtest::WriteFile(wave, std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(64, '\x11'));
    // As Tovsketch deletes a picture and a point.
    const auto deletePicture = [this](long iid) {
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"),
                                StrFormat("DELETE FROM tblSeqDescr WHERE PID IN (SELECT PID FROM tblPoints WHERE IID = %ld);"
                                          "DELETE FROM tblPoints WHERE IID = %ld;"
                                          "UPDATE tblPoints SET SIID = NULL WHERE SIID = %ld;"
                                          "DELETE FROM tblImages WHERE IID = %ld;",
                                          iid, iid, iid, iid));
    };
    const auto deletePoint = [this](long pid) {
        tovtest::ExecOnDatabase(AppFile("protocol.mdb"), StrFormat("DELETE FROM tblSeqDescr WHERE PID = %ld;"
                                                                   "DELETE FROM tblPoints WHERE PID = %ld;",
                                                                   pid, pid));
    };
    const auto clickButton = [this](long pid, int column) {
        for (int row = 0; row < form->GetRecordset()->GetRecordCount(); ++row)
            if (form->GetRecordset()->GetKeyAt(row) == pid) {
                const QRect cell = Grid().visualRect(Grid().model()->index(row, column));
                tovtest::MouseClick(Grid().viewport(), cell.center());
                return;
            }
        ADD_FAILURE() << "no row for point " << pid;
    };
    struct Case {
        const char* writer;
        long iid;   // the picture the window shows
        std::function<void()> act;
        std::string said;
        std::function<void(tovtest::ScriptedPrompter&)> asked = {};   // what is asked before
        long goneWithPoints = 0;   // a picture whose points must have left the window
    };
    const Case cases[] = {
        {"a new point typed into the grid", 1,
         [&] {
             const int newLine = static_cast<int>(form->GetRecordset()->GetRecordCount());
             ASSERT_TRUE(Grid().SetRow(newLine));
             const QModelIndex index = Grid().Model()->index(newLine, Column("PointCode"));
             Grid().setCurrentIndex(index);
             Grid().edit(index);
             ASSERT_NE(Grid().CellEditor(), nullptr);
             tovtest::KeyClicks(Grid().CellEditor(), "77");
             deletePicture(1);
             tovtest::KeyClick(Grid().CellEditor(), Qt::Key_Down);
         },
         "Another program deleted the picture 'Front' since it was shown here, so the new point was not stored.", {}, 1},
        {"a detail picture chosen for a point", 1,
         [&] {
             ASSERT_EQ(form->GetCurrentPointId(), 101);
             ASSERT_EQ(Grid().SetCellValue("SIID", CComVariant(static_cast<std::int32_t>(3))), S_OK);
             deletePicture(3);
             tovtest::KeyClick(&Grid(), Qt::Key_Down);
         },
         "Another program deleted the picture 'Hand' since it was shown here, so your change was not stored."},
        {"a place typed into a detail picture's grid", 3,
         [&] {
             ASSERT_EQ(form->GetCurrentPointId(), 103);
             ASSERT_EQ(Grid().SetCellValue("X2", CComVariant(90)), S_OK);
             deletePicture(3);
             // A click on the picture ends the row being typed.
             tovtest::MouseClick(form->GetAnatomyView()->viewport(), QPoint(5, 5));
         },
         "Another program deleted the picture 'Hand' since it was shown here, so your change was not stored.", {}, 3},
        {"a drag on a detail picture", 3, [&] { Drag(103, QPoint(20, 15), [&] { deletePicture(3); }); },
         "Another program deleted the picture 'Hand' since it was shown here, so your move was not stored.", {}, 3},
        {"a drag on a main picture", 1, [&] { Drag(101, QPoint(20, 15), [&] { deletePicture(1); }); },
         "Another program deleted the picture 'Front' since it was shown here, so your move was not stored.", {}, 1},
        {"a drag of a point deleted", 1, [&] { Drag(101, QPoint(20, 15), [&] { deletePoint(101); }); },
         kPointDeletedBehindText},
        {"a sound loaded", 1,
         [&] {
             deletePoint(101);
             clickButton(101, 0);
         },
         kPointSoundNotStoredText, [&](tovtest::ScriptedPrompter& prompts) { prompts.ExpectOpenFile(wave); }},
        {"a sound deleted", 1,
         [&] {
             deletePoint(101);
             clickButton(101, 2);
         },
         // Refused before the question, which would name a point that is gone.
         kPointDeletedBeforeText},
    };
    const std::string strays =
        "SELECT count(*) FROM tblPoints p WHERE PID <> 107 AND ("
        "NOT EXISTS (SELECT 1 FROM tblImages i WHERE i.IID = p.IID) OR "
        "(ifnull(p.SIID, 0) <> 0 AND NOT EXISTS (SELECT 1 FROM tblImages i WHERE i.IID = p.SIID)))";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        Open(c.iid);
        const std::string sounds = Query("SELECT group_concat(PID || ':' || ifnull(UncompressedSize, 0)) FROM tblPoints");
        {
            tovtest::ScriptedPrompter prompts;
            if (c.asked)
                c.asked(prompts);
            prompts.ExpectMessageBox(IDOK, c.said);
            c.act();
            ASSERT_TRUE(tovtest::WaitUntil([&] { return prompts.Pending() == 0; }));
            ASSERT_TRUE(tovtest::PassPostedEvents());
            EXPECT_EQ(prompts.Shown().back().text.rfind(c.said, 0), 0u) << prompts.Shown().back().text;
        }
        EXPECT_EQ(Query(strays), "0") << "no point names a picture that is not stored";
        EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE PointCode = '77'"), "0");
        EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE PID = 101 AND SIID = 3"), "0");
        EXPECT_EQ(Query("SELECT count(*) FROM tblPoints WHERE PID = 103 AND X2 || ' ' || Y2 <> '70 80'"), "0")
            << "no place written on a picture that is gone";
        EXPECT_FALSE(Grid().IsDataChanged());
        if (c.goneWithPoints != 0) {
            EXPECT_TRUE(tovtest::WaitUntil([&] { return form->GetAnatomyView()->GetImage().GetPointCount() == 0; }));
        }
        // The window shows what is stored: the grid's rows are the file's, and no
        // point of a picture gone or a point gone stays on the picture.
        EXPECT_EQ(std::to_string(form->GetRecordset()->GetRecordCount()),
                  Query(StrFormat("SELECT count(*) FROM tblPoints WHERE %s = %ld", form->IsAlternateView() ? "SIID" : "IID",
                                  c.iid)));
        for (const CAnatomyPoint* point : form->GetAnatomyView()->GetImage().GetPointList())
            EXPECT_EQ(Query(StrFormat("SELECT count(*) FROM tblPoints WHERE PID = %ld AND %s = %ld",
                                      static_cast<long>(point->m_nPID), form->IsAlternateView() ? "SIID" : "IID", c.iid)),
                      "1")
                << point->m_nPID;
        dialog.reset();
        Restart();
    }
}

}  // namespace
