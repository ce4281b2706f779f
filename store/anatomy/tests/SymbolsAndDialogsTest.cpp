/*
 * Checks the pictures and dialogs of point symbols and image records against fixed expectations.
 * MakePointSymbolStrip is read pixel by pixel in 10-pixel cells. PointSymbolImages and the legend
 * dialog's image list are checked for the same symbols, now with magenta turned transparent. The
 * legend list's rows are matched to their image indexes. The image properties sheet is driven
 * through WhenModal on fixture records, and the page's own data exchange is tested alone.
 */
#include "store/anatomy/Dib.h"
#include "store/anatomy/ImagePropertiesPage.h"
#include "store/anatomy/PointLegendDialog.h"
#include "store/anatomy/PointSymbols.h"

#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/WhenModal.h"
#include "widgets/ListCtrl.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Turns a COLORREF into a fully opaque QRgb so it compares equal to pixels read from CreateBitmap.
QRgb Opaque(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

TEST(PointSymbols, TheStripHoldsEighteenDotsInSixteenColours) {
    CDib strip;
    MakePointSymbolStrip(strip);
    // Eighteen cells of 10 x 10 pixels side by side: 18 × 10 = 180 wide, 10 high.
    ASSERT_EQ(strip.GetDimensions(), QSize(180, 10));
    EXPECT_EQ(strip.GetBitCount(), 4);
    EXPECT_EQ(strip.GetColorEntries(), 16);

    const QImage image = strip.CreateBitmap();
    const QRgb magenta = Opaque(kPointSymbolMask), black = qRgb(0, 0, 0);
    // Indexed by base symbol; a special symbol (index at or above kSymbolSpecial) is looked up by
    // its index less kSymbolSpecial, so it shares its plain twin's fill.
    const QRgb fills[11] = {qRgb(192, 192, 192), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0),
                            qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(192, 192, 192), qRgb(255, 255, 0),
                            qRgb(255, 0, 0),     qRgb(255, 255, 0),   qRgb(255, 0, 0)};
    for (int symbol = 0; symbol < kPointSymbolCount; ++symbol) {
        SCOPED_TRACE(symbol);
        const bool special = symbol >= kSymbolSpecial;
        const int base = special ? symbol - kSymbolSpecial : symbol;
        auto at = [&](int x, int y) { return image.pixel(symbol * 10 + x, y); };
        EXPECT_EQ(at(4, 4), magenta) << "transparent centre";
        EXPECT_EQ(at(2, 4), fills[base]);
        EXPECT_EQ(at(6, 3), fills[base]);
        // The disabled symbol has no black outline, so its edge pixel shows the fill colour
        // instead.
        EXPECT_EQ(at(1, 4), base == kSymbolDisabled ? fills[base] : black) << "outline";
        EXPECT_EQ(at(4, 7), base == kSymbolDisabled ? fills[base] : black) << "outline";
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(at(9, i), magenta) << "only the upper-left 9 x 9 pixels are drawn";
            EXPECT_EQ(at(i, 9), magenta);
        }
        EXPECT_EQ(at(0, 0), magenta);
        // Special symbols add black ticks at the midpoints of the 9 x 9 cell's edges; plain
        // symbols leave those four pixels magenta.
        for (auto [x, y] : {std::pair{4, 0}, {4, 8}, {0, 4}, {8, 4}})
            EXPECT_EQ(at(x, y), special ? black : magenta) << "tick at " << x << "," << y;
        // Counts drawn pixels in the 9 x 9 area, leaving out the tick pixels: x or y equals 4
        // while the other is 0 or 8, e.g. (4,0) or (8,4). The centre (4,4) is not counted, since
        // it stays magenta.
        int dot = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                dot += at(x, y) != magenta && !(special && (x == 4 || y == 4) && (x % 8 == 0 || y % 8 == 0));
        EXPECT_EQ(dot, 36) << "a dot seven pixels across, less its centre";
    }

    // Each ready-made image is one 10 x 10 cell with magenta made fully transparent; symbol 4's
    // fill is yellow, as fills[4] says.
    const std::vector<QImage>& symbols = PointSymbolImages();
    ASSERT_EQ(symbols.size(), 18u);
    EXPECT_EQ(symbols[4].size(), QSize(10, 10));
    EXPECT_EQ(qAlpha(symbols[4].pixel(4, 4)), 0);
    EXPECT_EQ(symbols[4].pixel(2, 4), qRgb(255, 255, 0));
}

TEST(PointLegend, ListsTheFourteenStatesWithTheirSymbols) {
    CPointLegendDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Point Protocol Legend");
    auto* close = dialog.GetDlgItem<QPushButton>(IDOK);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "&Close");
    EXPECT_TRUE(close->isDefault());

    CListCtrl* list = dialog.GetDlgItem<CListCtrl>(CPointLegendDialog::IDC_LIST_SYMBOLS);
    // The control looked up by its ID must be the dialog's own list member, not a second list.
    ASSERT_EQ(list, dialog.m_listSymbols);
    EXPECT_EQ(list->GetStyle() & LVS_TYPEMASK, LVS_LIST);
    // Fourteen rows, but image indexes jump from 6 to 11, so images 7 to 10 of the 18 are in the
    // list but shown in no row.
    const std::pair<const char*, int> rows[] = {
        {"Normal", 0},          {"Mouseover", 1},          {"Selected", 2},          {"Protocol", 3},
        {"Meridian", 4},        {"Branch", 5},             {"Disabled", 6},          {"Normal special", 11},
        {"Mouseover special", 12}, {"Selected special", 13}, {"Protocol special", 14}, {"Meridian special", 15},
        {"Branch special", 16}, {"Disabled special", 17},
    };
    ASSERT_EQ(list->GetItemCount(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(list->GetItemText(i, 0), rows[i].first);
        LVITEM item;
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        ASSERT_TRUE(list->GetItem(&item));
        EXPECT_EQ(item.iImage, rows[i].second) << rows[i].first;
    }

    CImageList* images = list->GetImageList(LVSIL_SMALL);
    ASSERT_EQ(images, &dialog.m_imageList);
    ASSERT_EQ(images->GetImageCount(), 18);
    // Samples a plain, a disabled and a special image: the magenta centre and unused corner must
    // be transparent, while the fill stays opaque.
    for (int i : {0, 6, 15}) {
        const QImage symbol = images->GetImage(i).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(qAlpha(symbol.pixel(4, 4)), 0) << "magenta shows transparent";
        EXPECT_EQ(qAlpha(symbol.pixel(9, 9)), 0);
        EXPECT_EQ(qAlpha(symbol.pixel(2, 4)), 255);
    }
    close->click();
    EXPECT_FALSE(dialog.isVisible());
}

class ImagePropertiesTest : public tovtest::ProtocolStoreTest {};

TEST_F(ImagePropertiesTest, TheSheetShowsTheRecordReadOnly) {
    // With its name NULL, record 4 must show an empty name field and a caption made of only "
    // Properties".
    Exec("UPDATE tblImages SET ImageName = NULL WHERE IID = 4;");
    CProtocolDatabase db;
    Open(db);
    struct Case { long iid; const char* caption; const char* name; const char* code; const char* points; bool detail; }
    const cases[] = {
        {1, "Front Properties", "Front", "F", "2", false},
        {3, "Hand Properties", "Hand", "", "0", true},   // its point shows only through SIID
        {4, " Properties", "", "", "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iid);
        bool shown = false;
        // The callback runs while the sheet is modal and closes it with OK so PropertiesDialog
        // returns; shown proves it ran for each record.
        tovtest::WhenModal([&](QWidget* sheet) {
            shown = true;
            EXPECT_EQ(sheet->windowTitle().toStdString(), c.caption);
            auto* tabs = sheet->findChild<QTabWidget*>();
            ASSERT_NE(tabs, nullptr);
            EXPECT_EQ(tabs->count(), 1);
            EXPECT_EQ(tabs->tabText(0), "General");
            EXPECT_EQ(GetDlgItemText(sheet, CImagePropertiesPage::IDC_IMAGE_NAME), c.name);
            EXPECT_EQ(GetDlgItemText(sheet, CImagePropertiesPage::IDC_IMAGE_CODE), c.code);
            EXPECT_EQ(GetDlgItemText(sheet, CImagePropertiesPage::IDC_NUMBER_OF_POINTS), c.points);
            EXPECT_EQ(IsDlgButtonChecked(sheet, CImagePropertiesPage::IDC_ALTERNATE_VIEW), c.detail);
            auto* check = GetDlgItem<QCheckBox>(sheet, CImagePropertiesPage::IDC_ALTERNATE_VIEW);
            ASSERT_NE(check, nullptr);
            EXPECT_FALSE(check->isEnabled());
            if (c.iid == 1) {
                EXPECT_EQ(GetDlgItemText(sheet, CImagePropertiesPage::IDC_WIDTH), "640");
                EXPECT_EQ(GetDlgItemText(sheet, CImagePropertiesPage::IDC_HEIGHT), "480");
                EXPECT_EQ(GetDlgItemText(sheet, CImagePropertiesPage::IDC_UNCOMPRESSED_SIZE), "1000");
                EXPECT_EQ(GetDlgItemText(sheet, CImagePropertiesPage::IDC_NOTES), "Front of the body");
            }
            for (QPushButton* button : sheet->findChildren<QPushButton*>())
                EXPECT_NE(button->text(), "&Apply") << "no Apply button";
            tovtest::ClickButton(sheet, IDOK);
        });
        db.m_pImageList->GetItemFromId(c.iid)->PropertiesDialog();
        EXPECT_TRUE(shown);
    }
}

// Fields set before show() are pushed into the controls; UpdateData(true) reads the controls back,
// changing only what was edited.
TEST(ImagePropertiesPage, ExchangesItsValuesWithTheControls) {
    CImagePropertiesPage page;
    page.m_strImageName = "Ear";
    page.m_nWidth = 321;
    page.m_bDetailImage = true;
    page.show();
    EXPECT_EQ(GetDlgItemText(&page, CImagePropertiesPage::IDC_WIDTH), "321");
    SetDlgItemText(&page, CImagePropertiesPage::IDC_HEIGHT, "77");
    page.UpdateData(true);
    EXPECT_EQ(page.m_nHeight, 77);
    EXPECT_EQ(page.m_strImageName, "Ear");
    EXPECT_TRUE(page.m_bDetailImage);
}

}  // namespace
