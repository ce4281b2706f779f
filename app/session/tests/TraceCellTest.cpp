// The trace cell drawn into an offscreen image: the grid steps, the line of numbers,
// the bar, the curves behind the trace, the cross over a disabled trace, and cells
// that must draw nothing.
#include "app/session/tests/SessionModelFixture.h"

#include "app/session/TraceGridComponent.h"
#include "store/session/tests/SessionFixture.h"
#include "widgets/SysColor.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

using apptest::SessionModelTest;

// The cell is 600 x 800: chart x 75..573, y 50..649 (600 rows); bar x 50..74.
constexpr int kWidth = 600;
constexpr int kHeight = 800;
constexpr int kChartLeft = 75;
// 499 columns, so the chart's right edge is x 573; with GridX 10 the chart spans ten seconds of
// about 50 pixels each.
constexpr int kChartWidth = 499;
constexpr int kChartTop = 50;
// With GridY 100 the chart covers values 0..1000, so one value unit is 0.6 rows: value 100 sits at
// row 50 + 600 - 60 = 590.
constexpr int kChartHeight = 600;
constexpr int kBarLeft = 50;
constexpr int kBarWidth = 25;

const QRgb kCanvas = qRgb(255, 255, 255);

// Goes through ToQColor, the conversion the cell draws with, so expected and drawn pixels compare
// exactly.
QRgb Rgb(COLORREF color) { return ToQColor(color).rgb(); }

// How many pixels of a colour lie in a rectangle of the image.
int Count(const QImage& image, const QRect& area, QRgb color) {
    int n = 0;
    // Clipping first keeps pixel() inside the image for rectangles that reach past its edge. Only
    // exact colour matches count, so blended edge pixels are left out.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            n += image.pixel(x, y) == color;
    return n;
}

// Draws cells for the fixture's own trace with the history trace settings. Each element gets a
// colour of its own, so a count of that colour measures that element alone.
class TraceCellTest : public SessionModelTest {
protected:
    void SetUp() override {
        SessionModelTest::SetUp();
        CGraphDisplaySettings& settings = Model().m_HistoryTraceSettings;
        settings.m_crBkgnd = RGB(255, 255, 224);
        settings.m_crGrid = RGB(0, 160, 0);
        settings.m_crLabel = RGB(0, 0, 0);
        settings.m_crTrace = RGB(255, 0, 255);
        settings.m_crTraceRef = RGB(0, 255, 255);
        settings.m_crTraceArch = RGB(255, 128, 0);
        settings.m_crPeak = RGB(192, 0, 0);
        settings.m_crDrop = RGB(0, 0, 192);
        settings.m_crItemNormal = RGB(96, 96, 96);
        // GridX 10 and GridY 100 give a ten-second chart over values 0..1000, and the single
        // sample of 0 draws no curve.
        trace.m_GridX = 10;
        trace.m_GridY = 100;
        trace.m_Samples = {0};
    }

    QImage Draw(CTraceGridComponent& cell) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        // Filled with the canvas colour first, so any pixel still kCanvas afterwards was not
        // painted by the cell.
        image.fill(kCanvas);
        cell.SetOrigin(0, 0);
        cell.SetSize(kWidth, kHeight);
        QPainter painter(&image);
        cell.Draw(&painter);
        return image;
    }
    QImage Draw() {
        // A fresh cell for each draw, so whatever a test has changed on the trace or the model is
        // drawn.
        CTraceGridComponent cell(&trace, &Model());
        return Draw(cell);
    }

    // The line of numbers as it should look: the three texts at 0, 8 and 16
    // average character widths in the medium font.
    QImage Numbers(const std::string& peak, const std::string& drop, const std::string& sensitivity) {
        // Draws the expected numbers directly with the cell's medium font, so the cell's line can
        // be compared pixel for pixel. A baseline at the ascent puts the top of the text at row 0.
        CTraceGridComponent cell(&trace, &Model());
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(kCanvas);
        QPainter painter(&image);
        painter.setFont(cell.GetMediumFont());
        const QFontMetrics metrics = painter.fontMetrics();
        // Positions are counted in average character widths: with a width of 7, the drop starts at
        // x 56 and the sensitivity at x 112.
        const int column = metrics.averageCharWidth();
        const CGraphDisplaySettings& settings = Model().m_HistoryTraceSettings;
        const struct {
            const std::string& text;
            QColor color;
            int x;
        } texts[] = {{peak, ToQColor(settings.m_crPeak), 0},
                     {drop, ToQColor(settings.m_crDrop), 8 * column},
                     {sensitivity, ToQColor(GetSysColor(COLOR_WINDOWTEXT)), 16 * column}};
        for (const auto& text : texts) {
            painter.setPen(text.color);
            painter.drawText(QPoint(text.x, metrics.ascent()), QString::fromStdString(text.text));
        }
        return image;
    }

    // Keeps rows 0..47, above the chart's frame, so only the numbers are compared.
    static QImage NumberLine(const QImage& image) { return image.copy(0, 0, kWidth, kChartTop - 2); }

    CMeasurementTrace trace;
};

TEST_F(TraceCellTest, TheGridStepFollowsTheVerticalScale) {
    struct Case {
        long gridY;
        int step;
    };
    const Case cases[] = {{25, 50}, {100, 100}, {300, 200}, {600, 500}, {601, 1000}};
    const QRgb grid = Rgb(Model().m_HistoryTraceSettings.m_crGrid);
    // x 100, about half a second in, away from every vertical grid line.
    const int column = kChartLeft + 25;   // between the first two seconds
    for (const Case& c : cases) {
        trace.m_GridY = c.gridY;
        const QImage image = Draw();
        // The value range is ten times GridY. YStepFor turns it into the spacing of the horizontal
        // lines: 250 gives 50, 1000 gives 100, 3000 gives 200, 6000 gives 500 and 6010 gives 1000.
        const long e = c.gridY * 10;
        EXPECT_EQ(TraceGridPart::YStepFor(e), c.step) << c.gridY;

        // The rows of grid colour inside the chart, away from the frame.
        std::vector<int> found;   // the first row of each run
        // Three rows of margin at each end keep the frame out. Taking only the first row of each
        // run lets a line be thicker than one pixel.
        for (int y = kChartTop + 3; y < kChartTop + kChartHeight - 3; ++y)
            if (image.pixel(column, y) == grid && image.pixel(column, y - 1) != grid)
                found.push_back(y);
        std::vector<int> expected;
        // Each multiple of the step below the range gives one line. For GridY 100 and step 100, v
        // 100 lands at row 590 and v 900 at row 110, nine lines in all.
        for (long v = c.step; v < e; v += c.step) {
            const int row = kChartTop + kChartHeight - static_cast<int>(v * kChartHeight / e);
            if (row >= kChartTop + 3 && row < kChartTop + kChartHeight - 3)
                expected.push_back(row);
        }
        std::reverse(expected.begin(), expected.end());   // top to bottom, as found
        ASSERT_EQ(found.size(), expected.size()) << "GridY " << c.gridY;
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found[i], expected[i], 1) << "GridY " << c.gridY << " line " << i;
    }
}

TEST_F(TraceCellTest, TheTimeGridHasALineEverySecond) {
    const QImage image = Draw();
    const QRgb grid = Rgb(Model().m_HistoryTraceSettings.m_crGrid);
    // Row 375; with GridY 100 the nearest value lines are at rows 350 and 410, so neither crosses
    // this row.
    const int row = kChartTop + kChartHeight / 2 + 25;   // between two value lines
    int lines = 0;
    // Starting three columns in skips the left frame, and each line counts once, at its first
    // pixel.
    for (int x = kChartLeft + 3; x < kChartLeft + kChartWidth - 3; ++x)
        lines += image.pixel(x, row) == grid && image.pixel(x - 1, row) != grid;
    EXPECT_EQ(lines, 9) << "at 1 to 9 seconds; 0 lies on the frame";
}

TEST_F(TraceCellTest, TheLineOfNumbersShowsPeakDropAndSensitivity) {
    // Peak and drop are in hundredths: 735 is shown as "73.50 " and 42 as "4.20".
    trace.m_Peak = 735;
    trace.m_Drop = 42;
    trace.m_fSensitivity = 1.0f;
    const QImage voll = NumberLine(Draw());
    // A sensitivity of exactly 1.0 shows "(Voll)". The unequal comparisons show the pixel
    // comparison notices both the word and a missing second decimal.
    EXPECT_EQ(voll, NumberLine(Numbers("73.50 ", "4.20", "(Voll)")));
    EXPECT_NE(voll, NumberLine(Numbers("73.50 ", "4.20", "(s=1.00)")));
    EXPECT_NE(voll, NumberLine(Numbers("73.5 ", "4.2", "(Voll)")));

    trace.m_fSensitivity = 1.5f;
    const QImage scaled = NumberLine(Draw());
    EXPECT_EQ(scaled, NumberLine(Numbers("73.50 ", "4.20", "(s=1.50)")));
    EXPECT_NE(scaled, voll);

    // Printing draws the coloured numbers in black.
    CTraceGridComponent cell(&trace, &Model());
    // The same trace drawn for printing: the peak colour is absent from the number line and black
    // appears.
    cell.SetPrinting(true);
    const QImage printed = NumberLine(Draw(cell));
    EXPECT_EQ(Count(printed, printed.rect(), Rgb(Model().m_HistoryTraceSettings.m_crPeak)), 0);
    EXPECT_GT(Count(printed, printed.rect(), qRgb(0, 0, 0)), 0);
}

TEST_F(TraceCellTest, TheNumbersKeepTheirDecimalPointInAnyLocale) {
    // A German locale writes a decimal comma, yet the texts must still use a point.
    sessiontest::ScopedGermanLocale german;
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {CTraceGridComponent::PeakText(735), "73.50 "},   {CTraceGridComponent::DropText(42), "4.20"},
        {CTraceGridComponent::DropText(-7), "-0.70"},     {CTraceGridComponent::SensitivityText(1.0f), "(Voll)"},
        {CTraceGridComponent::SensitivityText(1.5f), "(s=1.50)"},
        {CTraceGridComponent::SensitivityText(1.001f), "(s=1.00)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST_F(TraceCellTest, TheBarShowsDropBelowTheHoldAndPeakAboveIt) {
    const CGraphDisplaySettings& settings = Model().m_HistoryTraceSettings;
    // A band five rows high around a value's row, inset two pixels from each side of the bar:
    // value 100 gives rows 588..592 and x 52..72.
    const auto barAt = [](long value) {   // a band of rows around a value of GridY 100
        const int row = kChartTop + kChartHeight - static_cast<int>(value * kChartHeight / 1000);
        return QRect(kBarLeft + 2, row - 2, kBarWidth - 4, 5);
    };
    trace.m_Peak = 800;
    trace.m_Hold = 300;
    QImage image = Draw();
    // Peak 800 with hold 300: drop colour below the hold, peak colour from the hold up to the
    // peak, canvas above the peak at 900.
    EXPECT_EQ(Count(image, barAt(100), Rgb(settings.m_crDrop)), barAt(100).width() * 5);
    EXPECT_EQ(Count(image, barAt(500), Rgb(settings.m_crPeak)), barAt(500).width() * 5);
    EXPECT_EQ(Count(image, barAt(900), kCanvas), barAt(900).width() * 5);

    trace.m_Hold = 0;   // not locked: all peak
    image = Draw();
    EXPECT_EQ(Count(image, barAt(100), Rgb(settings.m_crPeak)), barAt(100).width() * 5);

    // 5000 is five times the scale. The bar reaches the chart's top edge and stops there, so rows
    // 24..46 above it stay free of peak colour.
    trace.m_Peak = 5000;   // above the scale: up to the top
    image = Draw();
    EXPECT_EQ(Count(image, barAt(990), Rgb(settings.m_crPeak)), barAt(990).width() * 5);
    EXPECT_EQ(Count(image, QRect(kBarLeft, 24, kBarWidth, kChartTop - 27), Rgb(settings.m_crPeak)), 0)
        << "nothing above the chart";

    // With the bar switched off, its area holds no peak colour at all.
    Model().m_HistoryTraceSettings.m_bShowBar = 0;
    image = Draw();
    EXPECT_EQ(Count(image, barAt(100), Rgb(settings.m_crPeak)), 0);
}

TEST_F(TraceCellTest, OneSampleDrawsFrameGridAndBarButNoCurve) {
    const CGraphDisplaySettings& settings = Model().m_HistoryTraceSettings;
    const QRect chart(kChartLeft, kChartTop, kChartWidth, kChartHeight);
    trace.m_Peak = 500;
    trace.m_Samples = {400};
    const QImage one = Draw();
    // At x 100, the frame line across the chart's top falls within rows 48..52.
    EXPECT_GE(Count(one, QRect(kChartLeft + 25, kChartTop - 2, 1, 5), Rgb(settings.m_crLabel)), 2) << "the frame";
    EXPECT_GT(Count(one, chart, Rgb(settings.m_crGrid)), 0) << "the grid";
    EXPECT_GT(Count(one, chart, Rgb(settings.m_crBkgnd)), 0) << "the background";
    EXPECT_GT(Count(one, QRect(kBarLeft, kChartTop, kBarWidth, kChartHeight), Rgb(settings.m_crPeak)), 0);
    EXPECT_EQ(Count(one, one.rect(), Rgb(settings.m_crTrace)), 0) << "no curve";

    trace.m_Samples = {400, 600, 200};
    const QImage three = Draw();
    // Three samples draw a curve of more than ten trace-coloured pixels, none of them above the
    // chart.
    EXPECT_GT(Count(three, chart, Rgb(settings.m_crTrace)), 10);
    EXPECT_EQ(Count(three, QRect(0, 0, kWidth, kChartTop - 2), Rgb(settings.m_crTrace)), 0) << "clipped";
}

TEST_F(TraceCellTest, ADisabledTraceIsCrossedOutUntilItIsEnabled) {
    const QRect middle(kChartLeft + kChartWidth / 2 - 3, kChartTop + kChartHeight / 2 - 3, 7, 7);
    const QRgb red = qRgb(255, 0, 0);
    // The cell is kept and drawn twice, so the second draw shows that it reads the enabled flag
    // each time.
    trace.m_bEnabled = 0;
    CTraceGridComponent cell(&trace, &Model());
    const QImage crossed = Draw(cell);
    EXPECT_GT(Count(crossed, middle, red), 0);
    // The cross runs diagonally: red also appears near the top-left and bottom-right corners of
    // the chart.
    EXPECT_GT(Count(crossed, QRect(kChartLeft, kChartTop, 6, 6), red), 0) << "from corner";
    EXPECT_GT(Count(crossed, QRect(kChartLeft + kChartWidth - 6, kChartTop + kChartHeight - 6, 6, 6), red), 0)
        << "to corner";

    trace.m_bEnabled = 1;
    EXPECT_EQ(Count(Draw(cell), middle, red), 0);
}

TEST_F(TraceCellTest, TheItemAndPointAreWrittenAtTheTopOfTheChart) {
    const QRgb text = Rgb(Model().m_HistoryTraceSettings.m_crItemNormal);
    // The item goes on the first line (rows 52..67) and the point on the second (rows 72..87).
    const QRect firstLine(kChartLeft, kChartTop + 2, kChartWidth, 16);
    const QRect secondLine(kChartLeft, kChartTop + 22, kChartWidth, 16);
    // Empty item and point strings draw no text at all.
    EXPECT_EQ(Count(Draw(), QRect(kChartLeft, kChartTop, kChartWidth, 60), text), 0);

    trace.m_ItemString = "Arnica";
    trace.m_PointString = "LU 1";
    QImage image = Draw();
    EXPECT_GT(Count(image, firstLine, text), 0);
    EXPECT_GT(Count(image, secondLine, text), 0);
    // The leftmost six columns stay clear because the text starts a character in.
    EXPECT_EQ(Count(image, QRect(kChartLeft, kChartTop, 6, 60), text), 0) << "inset by a character";

    trace.m_ItemString = std::string(500, 'W');   // far too long: cut with an ellipsis
    image = Draw();
    // The cut text ends before the last six columns of the chart.
    EXPECT_EQ(Count(image, QRect(kChartLeft + kChartWidth - 6, kChartTop, 6, 40), text), 0);
}

TEST_F(TraceCellTest, TheArchiveAndReferenceTracesAreDrawnBehind) {
    const CGraphDisplaySettings& settings = Model().m_HistoryTraceSettings;
    const QRect chart(kChartLeft, kChartTop, kChartWidth, kChartHeight);
    trace.m_ItemString = "Arnica";
    // An archive trace with the same item as the probe trace, and a reference trace, each with a
    // curve that crosses the chart.
    auto* archive = new CMeasurementTrace;
    archive->m_ItemString = "Arnica";
    archive->m_Samples = {100, 900, 100};
    Model().m_ArchiveTraces.AddToEnd(archive);
    Model().m_ReferenceTrace.m_Samples = {800, 50, 800};

    // Both stay hidden while the model's show flags are off.
    EXPECT_EQ(Count(Draw(), chart, Rgb(settings.m_crTraceArch)), 0);
    EXPECT_EQ(Count(Draw(), chart, Rgb(settings.m_crTraceRef)), 0);

    Model().m_bShowArchive = 1;
    Model().m_bShowReference = 1;
    EXPECT_EQ(Count(Draw(), chart, Rgb(settings.m_crTraceArch)), 0) << "only while there is a probe trace";
    // A trace-start record makes a probe trace active, after which both curves appear.
    Feed({{RC_TRACE_START, 0, 0}});
    QImage image = Draw();
    EXPECT_GT(Count(image, chart, Rgb(settings.m_crTraceArch)), 10);
    EXPECT_GT(Count(image, chart, Rgb(settings.m_crTraceRef)), 10);

    // The archive trace is drawn only while its item and point match the probe trace's; a point of
    // its own hides it.
    archive->m_PointString = "LU 1";   // no longer the same item and point
    EXPECT_EQ(Count(Draw(), chart, Rgb(settings.m_crTraceArch)), 0);
}

TEST_F(TraceCellTest, NothingIsDrawnWithoutAUsableGridOrRoom) {
    struct Case {
        long gridX;
        long gridY;
        int width;
        int height;
    };
    // A zero or negative grid step on either axis, or a cell one pixel wide or high, must leave
    // every pixel of the canvas untouched.
    const Case cases[] = {{0, 100, kWidth, kHeight}, {10, 0, kWidth, kHeight}, {-5, 100, kWidth, kHeight},
                          {10, -1, kWidth, kHeight}, {10, 100, 1, kHeight},     {10, 100, kWidth, 1}};
    trace.m_Peak = 500;
    for (const Case& c : cases) {
        trace.m_GridX = c.gridX;
        trace.m_GridY = c.gridY;
        CTraceGridComponent cell(&trace, &Model());
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(kCanvas);
        cell.SetSize(c.width, c.height);
        QPainter painter(&image);
        cell.Draw(&painter);
        // The painter is ended before counting, so all drawing has finished.
        painter.end();
        EXPECT_EQ(Count(image, image.rect(), kCanvas), kWidth * kHeight) << c.gridX << "/" << c.gridY;
    }

    // A scale far beyond the pixels leaves the grid out rather than drawing
    // millions of lines.
    trace.m_GridX = 10;
    // GridY 200000000 makes the value range 2000000000. No horizontal lines are drawn, so the grid
    // colour inside the inset chart comes only from nine one-pixel vertical lines of 594 rows
    // each, 5346 pixels.
    trace.m_GridY = 200000000;
    const QImage image = Draw();
    EXPECT_EQ(Count(image, QRect(kChartLeft + 3, kChartTop + 3, kChartWidth - 6, kChartHeight - 6),
                    Rgb(Model().m_HistoryTraceSettings.m_crGrid)),
              (kChartHeight - 6) * 9)
        << "only the nine vertical lines";
}

}  // namespace
