// The owner-drawn picture button: placement of image, text and focus rectangle for
// the automatic and explicit modes, and one offscreen rendering of a masked bitmap
// with a colour tab.
#include "widgets/SXButton.h"

#include "widgets/SysColor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// Builds a POINT field by field. The layout code reads -1 in either coordinate as "centre on that
// axis": imagePos (-1, 3) yields x = (40 - 16) / 2 = 12 and keeps y = 3.
POINT Pt(int x, int y) {
    POINT p;
    p.x = x;
    p.y = y;
    return p;
}

TEST(SXButtonLayoutTest, PlacesImageTextAndFocus) {
    struct Case {
        const char* name;
        SXButtonLayoutInput in;
        QPoint image;
        QPoint text;
    };
    // A default-constructed QSize is empty, so passing {} for the image or the text marks that
    // part as absent.
    auto in = [](QSize client, QSize image, QSize text) {
        SXButtonLayoutInput i;
        i.client = client;
        i.hasImage = !image.isEmpty();
        i.image = image;
        i.hasText = !text.isEmpty();
        i.text = text;
        return i;
    };
    // The image's y is (20 - 16) / 2 = 2. In the second case, 28 + 30 overflows the width of 40,
    // so the text gets no extra centring and stays at 28. Alone, each part is centred: the icon at
    // (40 - 16) / 2 = 12, the text at (40 - 10) / 2 = 15.
    Case cases[] = {
        // 8 + 16 + 4 = 28; (40 - 28 - 10) / 2 = 1 more.
        {"icon and text", in({40, 20}, {16, 16}, {10, 12}), {4, 2}, {29, 3}},
        {"text too wide for the room", in({40, 20}, {16, 16}, {30, 12}), {4, 2}, {28, 3}},
        {"icon alone is centred", in({40, 20}, {16, 16}, {}), {12, 2}, {0, 0}},
        {"text alone is centred", in({40, 20}, {}, {10, 12}), {0, 0}, {15, 3}},
    };

    SXButtonLayoutInput explicitPos = in({40, 20}, {16, 16}, {10, 12});
    explicitPos.automatic = false;
    explicitPos.imagePos = Pt(-1, 3);
    explicitPos.textPos = Pt(5, -1);
    SXButtonLayoutInput pressed = in({40, 20}, {16, 16}, {10, 12});
    pressed.pressed = true;

    // Only the points of the parts that are present are compared; the point for an absent part is
    // left unchecked.
    for (const Case& c : cases) {
        const SXButtonLayout out = ComputeSXButtonLayout(c.in);
        if (c.in.hasImage) {
            EXPECT_EQ(out.image, c.image) << c.name;
        }
        if (c.in.hasText) {
            EXPECT_EQ(out.text, c.text) << c.name;
        }
    }
    const SXButtonLayout e = ComputeSXButtonLayout(explicitPos);
    EXPECT_EQ(e.image, QPoint(12, 3));
    EXPECT_EQ(e.text, QPoint(5, 3));  // centred vertically, one pixel higher
    // A pressed button moves both parts one pixel right and down, from (4, 2) and (29, 3) to (5,
    // 3) and (30, 4).
    const SXButtonLayout p = ComputeSXButtonLayout(pressed);
    EXPECT_EQ(p.image, QPoint(5, 3));
    EXPECT_EQ(p.text, QPoint(30, 4));
}

// The inset is the smaller side divided by four, capped at 3: 10 gives 2, 30 gives 7 (capped to
// 3), 100 x 8 gives 2, and 3 gives 0.
TEST(SXButtonLayoutTest, FocusInsetIsQuarterOfSmallerSideAtMostThree) {
    struct Case {
        QSize client;
        int inset;
    } cases[] = {{{10, 10}, 2}, {{30, 30}, 3}, {{100, 8}, 2}, {{3, 3}, 0}};
    for (const Case& c : cases) {
        SXButtonLayoutInput in;
        in.client = c.client;
        const QRect focus = ComputeSXButtonLayout(in).focus;
        EXPECT_EQ(focus, QRect(QPoint(0, 0), c.client).adjusted(c.inset, c.inset, -c.inset, -c.inset))
            << c.client.width() << "x" << c.client.height();
    }
}

TEST(SXButtonTest, ModesOffsetsAndPictures) {
    CSXButton button;
    EXPECT_FALSE(button.HasImage());
    EXPECT_FALSE(button.SetIcon(UINT{9999}, 16, 16));  // no such resource
    // An empty pixmap is refused, and neither failed call leaves an image behind.
    EXPECT_FALSE(button.SetBitmap(QPixmap(), 16, 16));
    EXPECT_FALSE(button.HasImage());

    // SetImagePos returns the previous position, which starts as (-1, -1).
    const POINT previous = button.SetImagePos(Pt(3, 4));
    EXPECT_EQ(previous.x, -1);
    EXPECT_EQ(previous.y, -1);
    EXPECT_EQ(button.SetImageOffset(6), 4);  // back to automatic mode
    // The offset setters also return the previous values: 4 for the image offset and 8 for the
    // text offset.
    EXPECT_EQ(button.SetTextOffset(2), 8);

    button.resize(40, 20);
    POINT p = Pt(-1, 7);
    // With the button 40 wide, the x of -1 becomes (40 - 16) / 2 = 12, and the given y of 7 stays
    // as it is.
    button.CheckPointForCentering(p, 16, 16);
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 7);
}

TEST(SXButtonTest, MaskedBitmapShowsButtonFaceAndColourTab) {
    // 16 x 16 magenta with a black 4 x 4 block in the middle.
    QImage picture(16, 16, QImage::Format_RGB32);
    // The magenta fill is the colour passed as transparent below, so only the black block should
    // be drawn.
    picture.fill(QColor(255, 0, 255));
    for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x)
            picture.setPixelColor(x, y, Qt::black);

    CSXButton button;
    button.resize(40, 24);
    ASSERT_TRUE(button.SetMaskedBitmap(QPixmap::fromImage(picture), 16, 16, RGB(255, 0, 255)));
    button.SetColorTab(RGB(255, 0, 0));
    EXPECT_TRUE(button.HasImage());
    // The disabled-look copy maps the transparent colour to white.
    EXPECT_EQ(button.GetDisabledBitmap().toImage().pixelColor(0, 0), QColor(Qt::white));

    // grab() renders the widget offscreen, so the pixels can be read without showing a window.
    const QImage shot = button.grab().toImage();
    const QColor face = ToQColor(GetSysColor(COLOR_BTNFACE));
    // No text: the image is centred at (12, 4).
    EXPECT_EQ(shot.pixelColor(12, 4), face);
    // (27, 19) is the image's opposite corner, 12 + 15 by 4 + 15, and is also transparent.
    EXPECT_EQ(shot.pixelColor(27, 19), face);
    // The block's pixels 6..9 land at 18..21 by 10..13 on the button, so (19, 11) lies inside it.
    EXPECT_EQ(shot.pixelColor(12 + 7, 4 + 7), QColor(Qt::black));
    // The tab: rows 1..8, the first 8 pixels long, each next one shorter.
    const QColor red(255, 0, 0);
    // Row r of the tab runs from x = 1 to x = 9 - r: row 1 ends at 8, row 5 at 4, row 8 at 1.
    EXPECT_EQ(shot.pixelColor(1, 1), red);
    EXPECT_EQ(shot.pixelColor(8, 1), red);
    EXPECT_EQ(shot.pixelColor(4, 5), red);
    EXPECT_EQ(shot.pixelColor(1, 8), red);
    // Each pixel just past a row's end must not be red, which pins the exact length of every
    // checked row.
    EXPECT_NE(shot.pixelColor(9, 1), red);
    EXPECT_NE(shot.pixelColor(5, 5), red);
    EXPECT_NE(shot.pixelColor(2, 8), red);
}

}  // namespace
