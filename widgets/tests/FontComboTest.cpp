// The combo box base (strings, data, selection) and the font combo box: its list
// without symbol fonts, filling on creation, the 220-pixel list, the selected font's
// LOGFONT, and drawing each entry.
#include "testing/EventWaits.h"
#include "widgets/FontCombo.h"

#include "widgets/SysColor.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Gathers every entry's text in list order, so a test can compare the whole list at once.
std::vector<std::string> Entries(const CComboBox& box) {
    std::vector<std::string> entries;
    for (int i = 0; i < box.GetCount(); ++i)
        entries.push_back(box.GetLBText(i));
    return entries;
}

TEST(ComboBoxTest, StringsDataAndSelection) {
    // CBS_SORT sorts added strings regardless of case, which puts "Apple" before "apricot".
    CComboBox box(nullptr, CBS_DROPDOWNLIST | CBS_SORT);
    for (const char* text : {"pear", "Apple", "banana", "apricot"})
        box.AddString(text);
    EXPECT_EQ(Entries(box), (std::vector<std::string>{"Apple", "apricot", "banana", "pear"}));
    EXPECT_EQ(box.GetCurSel(), CB_ERR);  // adding never selects
    // After this the list is zebra, Apple, apricot, banana, pear. Index 9 is past the five
    // entries, so that insert fails.
    EXPECT_EQ(box.InsertString(0, "zebra"), 0);  // inserting never sorts
    EXPECT_EQ(box.InsertString(9, "x"), CB_ERR);
    // Item 2 is "apricot". Reading data past the end gives CB_ERR cast to DWORD_PTR.
    EXPECT_EQ(box.SetItemData(2, 77), CB_OKAY);
    EXPECT_EQ(box.GetItemData(2), 77u);
    EXPECT_EQ(box.GetItemData(9), static_cast<DWORD_PTR>(CB_ERR));

    // Matching ignores case. FindString matches a prefix and starts after the given index: from 1
    // it finds apricot at 2, and from 2 it wraps round to Apple at 1. The exact search for "ban"
    // fails.
    EXPECT_EQ(box.FindStringExact(-1, "BANANA"), 3);
    EXPECT_EQ(box.FindString(-1, "ap"), 1);
    EXPECT_EQ(box.FindString(1, "ap"), 2);
    EXPECT_EQ(box.FindString(2, "ap"), 1);  // wraps around
    EXPECT_EQ(box.FindStringExact(-1, "ban"), CB_ERR);
    // SelectString selects the first prefix match, pear at 4. A failed SelectString keeps that
    // selection, while SetCurSel with a bad index clears it.
    EXPECT_EQ(box.SelectString(-1, "pe"), 4);
    EXPECT_EQ(box.GetCurSel(), 4);
    EXPECT_EQ(box.SelectString(-1, "none"), CB_ERR);
    EXPECT_EQ(box.GetCurSel(), 4);
    EXPECT_EQ(box.SetCurSel(99), CB_ERR);
    EXPECT_EQ(box.GetCurSel(), CB_ERR);
    // DeleteString returns the count left, 4 once zebra is gone, and the rest move up.
    EXPECT_EQ(box.DeleteString(0), 4);
    EXPECT_EQ(box.GetLBText(0), "Apple");
    box.ResetContent();
    EXPECT_EQ(box.GetCount(), 0);
}

struct FakeFont {
    const char* face;
    std::uint8_t charset;
    DWORD type;
    std::int32_t height;
};

// Installs itself as the font source while it lives and puts the previous source back when
// destroyed. Copying is deleted so that restore happens only once. enumerations counts EnumFonts
// calls.
class FakeFontSource : public IFontSource {
public:
    explicit FakeFontSource(std::vector<FakeFont> fonts) : m_fonts(std::move(fonts)), m_previous(SetFontSource(this)) {}
    ~FakeFontSource() override { SetFontSource(m_previous); }
    FakeFontSource(const FakeFontSource&) = delete;
    FakeFontSource& operator=(const FakeFontSource&) = delete;

    // Builds one LOGFONT per fake font with a fixed width of 7. It stops as soon as the callback
    // returns false.
    void EnumFonts(const std::function<bool(const LOGFONT&, DWORD)>& proc) override {
        ++enumerations;
        for (const FakeFont& f : m_fonts) {
            LOGFONT font;
            font.lfHeight = f.height;
            font.lfWidth = 7;
            font.lfWeight = FW_NORMAL;
            font.lfCharSet = f.charset;
            SetFaceName(font, f.face);
            if (!proc(font, f.type))
                return;
        }
    }

    int enumerations = 0;

private:
    std::vector<FakeFont> m_fonts;
    IFontSource* m_previous;
};

// Two SYMBOL_CHARSET faces must be left out, while the raster and DEFAULT_CHARSET fonts stay.
// "arial" is lower case to test sorting without regard to case.
const std::vector<FakeFont> kFonts = {
    {"Verdana", ANSI_CHARSET, TRUETYPE_FONTTYPE, 16},
    {"Symbol", SYMBOL_CHARSET, TRUETYPE_FONTTYPE, 16},
    {"arial", ANSI_CHARSET, TRUETYPE_FONTTYPE, 18},
    {"Wingdings", SYMBOL_CHARSET, TRUETYPE_FONTTYPE, 16},
    {"Courier", ANSI_CHARSET, RASTER_FONTTYPE, 13},
    {"Noto Sans CJK", DEFAULT_CHARSET, TRUETYPE_FONTTYPE, 20},
};

TEST(FontComboTest, ListsEveryFontButSymbolFontsSorted) {
    FakeFontSource fonts(kFonts);
    CFontCombo combo;
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_FALSE(combo.FontsLoaded());
    combo.InitFonts();
    EXPECT_TRUE(combo.FontsLoaded());
    // Six fonts minus the two symbol fonts leave four, ordered without regard to case.
    EXPECT_EQ(Entries(combo), (std::vector<std::string>{"arial", "Courier", "Noto Sans CJK", "Verdana"}));
    // A second fill replaces the list.
    combo.InitFonts();
    EXPECT_EQ(combo.GetCount(), 4);
}

TEST(FontComboTest, AnswersMinusOneWithoutASelection) {
    FakeFontSource fonts(kFonts);
    CFontCombo combo;
    combo.InitFonts();
    LOGFONT font;
    font.lfHeight = 1234;
    SetFaceName(font, "untouched");
    const LOGFONT before = font;
    // With no selection, GetSelFont answers CB_ERR and leaves the LOGFONT exactly as it was.
    EXPECT_EQ(combo.GetSelFont(font), CB_ERR);
    EXPECT_EQ(std::memcmp(&font, &before, sizeof font), 0);

    // "Arial" matches "arial" by prefix, ignoring case. The copied font keeps the enumerated
    // height 18 and width 7.
    ASSERT_EQ(combo.SelectString(-1, "Arial"), 0);
    EXPECT_EQ(combo.GetSelFont(font), 0);
    EXPECT_EQ(GetFaceName(font), "arial");
    EXPECT_EQ(font.lfHeight, 18);  // as enumerated
    EXPECT_EQ(font.lfWidth, 7);

    // Item data the owner replaced is never taken for a font.
    combo.SetItemData(0, 42);
    font = before;
    // GetSelFont still returns the index, but it copies nothing when the item data is not the font
    // data the combo stored.
    EXPECT_EQ(combo.GetSelFont(font), 0);
    EXPECT_EQ(std::memcmp(&font, &before, sizeof font), 0);
}

TEST(FontComboTest, OpensTwoHundredTwentyPixelsWide) {
    FakeFontSource fonts(kFonts);
    QWidget dialog;
    dialog.resize(400, 300);
    CFontCombo combo(&dialog);
    combo.setGeometry(10, 10, 120, 24);
    dialog.show();
    combo.InitFonts();
    // The closed box is 120 pixels wide, yet its list opens at 220.
    EXPECT_EQ(combo.GetDroppedWidth(), 220);
    combo.ShowDropDown(true);
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_EQ(combo.view()->window()->width(), 220);
    combo.ShowDropDown(false);
    EXPECT_FALSE(combo.GetDroppedState());
}

TEST(FontComboTest, FillsItselfOnlyWhenCreated) {
    FakeFontSource fonts(kFonts);
    QWidget dialog;
    auto* created = new CFontCombo;
    // Create posts a fill message to the combo, so the list fills only once posted events are
    // passed. A combo built with only a parent, as from a dialog template, stays empty until
    // InitFonts.
    ASSERT_TRUE(created->Create(CFontCombo::kDefaultStyle, RECT{0, 0, 150, 24}, &dialog, 4038));
    EXPECT_EQ(created->GetCount(), 0);  // filled once creation is over
    auto* fromTemplate = new CFontCombo(&dialog);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(created->GetCount(), 4);
    EXPECT_EQ(fromTemplate->GetCount(), 0);
    fromTemplate->InitFonts();
    EXPECT_EQ(fromTemplate->GetCount(), 4);
    // Another style posts no fill message.
    auto* other = new CFontCombo(static_cast<CFontCombo::STYLE>(1));
    ASSERT_TRUE(other->Create(CFontCombo::kDefaultStyle, RECT{0, 30, 150, 54}, &dialog, 4039));
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_EQ(other->GetCount(), 0);
    // There are two enumerations: the posted fill of created and the explicit InitFonts of
    // fromTemplate. other enumerates nothing.
    EXPECT_EQ(fonts.enumerations, 2);
}

// Draws entry `item` into a 100 x 16 image that starts out white.
QImage Draw(CFontCombo& combo, int item, UINT state) {
    QImage image(100, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // hDC carries the QPainter that draws into the image.
    DRAWITEMSTRUCT info;
    info.itemID = static_cast<UINT>(item);
    info.itemState = state;
    info.hDC = &painter;
    info.rcItem = RECT{0, 0, 100, 16};
    // Only a real item passes its item data, because -1 stands for the empty selection field.
    info.itemData = item >= 0 ? combo.GetItemData(item) : 0;
    info.hwndItem = &combo;
    combo.DrawItem(&info);
    painter.end();
    return image;
}

// Counts the pixels that are exactly the given colour.
int CountPixels(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == color;
    return n;
}

TEST(FontComboTest, DrawsEachEntryInItsColours) {
    FakeFontSource fonts(kFonts);
    CFontCombo combo;
    combo.InitFonts();
    // Normal entries use a red background with black text, and highlighted ones a blue background
    // with white text, so each background can be counted on its own.
    combo.SetNormalColors(RGB(255, 0, 0), RGB(0, 0, 0));
    combo.SetHilightColors(RGB(0, 0, 255), RGB(255, 255, 255));
    const QRgb red = qRgb(255, 0, 0);
    const QRgb blue = qRgb(0, 0, 255);

    // The empty selection field: background only, no text.
    const QImage empty = Draw(combo, -1, ODS_COMBOBOXEDIT);
    // All 1600 pixels are red.
    EXPECT_EQ(CountPixels(empty, red), 100 * 16);

    // An entry: the normal background with text on it.
    const QImage normal = Draw(combo, 3, 0);
    // More than half but not all pixels are red, because the text covers part of the background.
    EXPECT_GT(CountPixels(normal, red), 100 * 16 / 2);
    EXPECT_LT(CountPixels(normal, red), 100 * 16);
    EXPECT_EQ(CountPixels(normal, blue), 0);

    // A selected entry has a blue background over more than half the image and no red at all.
    const QImage selected = Draw(combo, 3, ODS_SELECTED);
    EXPECT_GT(CountPixels(selected, blue), 100 * 16 / 2);
    EXPECT_EQ(CountPixels(selected, red), 0);
}

TEST(FontComboTest, DrawingAnEntrySetsItsFontToEightPoints) {
    FakeFontSource fonts(kFonts);
    CFontCombo combo;
    combo.InitFonts();
    // Index 3 is Verdana, enumerated with height 16 and width 7. Drawing it rewrites the stored
    // font to height 80 with width 0, which is eight points in tenths as the test name has it.
    combo.SetCurSel(3);
    LOGFONT font;
    combo.GetSelFont(font);
    EXPECT_EQ(font.lfHeight, 16);
    EXPECT_EQ(font.lfWidth, 7);
    Draw(combo, 3, 0);
    combo.GetSelFont(font);
    EXPECT_EQ(font.lfHeight, 80);
    EXPECT_EQ(font.lfWidth, 0);
    EXPECT_EQ(GetFaceName(font), "Verdana");

    MEASUREITEMSTRUCT measure;
    // MeasureItem gives 16 pixels per entry.
    combo.MeasureItem(&measure);
    EXPECT_EQ(measure.itemHeight, 16u);
}

TEST(FontComboTest, TheListDrawsThroughTheOwner) {
    FakeFontSource fonts(kFonts);
    QWidget dialog;
    dialog.resize(300, 200);
    CFontCombo combo(&dialog);
    combo.setGeometry(0, 0, 150, 24);
    dialog.show();
    combo.InitFonts();
    combo.SetCurSel(1);
    combo.ShowDropDown(true);
    QImage shot(combo.view()->viewport()->size(), QImage::Format_RGB32);
    // Rendering the open list's viewport draws its entries through DrawItem, so the selected entry
    // 1 (Courier) gets height 80 too.
    combo.view()->viewport()->render(&shot);
    combo.ShowDropDown(false);
    // The view's row height equals MeasureItem's 16.
    EXPECT_EQ(combo.view()->sizeHintForRow(0), 16);
    // Every entry drawn has had its font set to 8 points.
    LOGFONT font;
    combo.GetSelFont(font);
    EXPECT_EQ(font.lfHeight, 80);
    // The closed box draws the selection field through the owner too.
    combo.SetCurSel(2);
    QImage box(combo.size(), QImage::Format_RGB32);
    combo.render(&box);
    // Rendering the closed box draws entry 2 through DrawItem, so its font is set to 80 as well.
    combo.GetSelFont(font);
    EXPECT_EQ(font.lfHeight, 80);
}

}  // namespace
