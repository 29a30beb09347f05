#include "ui/signal_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "qt_test_app.h"

namespace zembrix::ui {
namespace {

// A mark, a space and a mark of 1000 µs each at 20 %; the signal's space is 1500 µs, outside its
// band, and the rest inside.
SignalPicture FixedPicture() {
    SignalPicture picture;
    picture.keyName = QStringLiteral("Power");
    picture.samples = {1000, 1000, 1000};
    picture.tolerance = 20;
    picture.received = {1000, 1500, 1000};
    return picture;
}

int MidY(const SignalLayout& layout, const QRect& row) {
    return (layout.HighY(row) + layout.LowY(row)) / 2 + 2;
}

TEST(SignalViewTest, RenderedPictureShowsTrainBandsAndTheDurationOutsideItsBand) {
    testing::TestApp();
    const SignalPicture picture = FixedPicture();
    const QSize size(600, 240);
    const QImage image = RenderSignal(picture, size);
    const SignalLayout layout = LayOutSignal(QRect(QPoint(0, 0), size), picture);
    ASSERT_EQ(DurationsOutsideBand(picture), std::vector<size_t>{1});
    const QRect& code = layout.codeRow;
    const QRect& got = layout.receivedRow;
    struct Probe {
        const char* what;
        QPoint at;
        QRgb colour;
    };
    const Probe probes[] = {
        {"margin", {1, 1}, signal_colours::kBackground},
        {"first mark, up", {layout.X(code, 500), layout.HighY(code)}, signal_colours::kTrace},
        {"first space, down", {layout.X(code, 1500), layout.LowY(code)}, signal_colours::kTrace},
        {"a mark is not down", {layout.X(code, 500), layout.LowY(code)}, signal_colours::kBackground},
        {"band where the first mark may end",
         {layout.X(code, 1150), MidY(layout, code)},
         signal_colours::kBand},
        {"no band mid-duration", {layout.X(code, 500), MidY(layout, code)}, signal_colours::kBackground},
        {"the received space outside its band",
         {layout.X(got, 1700), MidY(layout, got)},
         signal_colours::kOutside},
        {"drawn in the warning colour",
         {layout.X(got, 1700), layout.LowY(got)},
         signal_colours::kOutsideTrace},
        {"the received mark is fine", {layout.X(got, 500), layout.HighY(got)}, signal_colours::kTrace},
        {"and its band is shown", {layout.X(got, 850), MidY(layout, got)}, signal_colours::kBand},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.what);
        ASSERT_TRUE(image.rect().contains(probe.at));
        EXPECT_EQ(QColor(image.pixel(probe.at)), QColor::fromRgba(probe.colour));
    }
}

TEST(SignalViewTest, SignalIsLinedUpWithTheCodesEndAsRecognitionComparesIt) {
    SignalPicture picture = FixedPicture();
    // Two more durations in front: they are drawn before the code's start and are not compared.
    picture.received = {700, 300, 1000, 1000, 1000};
    const SignalLayout layout = LayOutSignal(QRect(0, 0, 600, 240), picture);
    EXPECT_EQ(layout.receivedOffsetUs, -1000);
    EXPECT_TRUE(DurationsOutsideBand(picture).empty());
    // A signal shorter than the code lines up with its last samples.
    picture.received = {1000, 1300};
    EXPECT_EQ(LayOutSignal(QRect(0, 0, 600, 240), picture).receivedOffsetUs, 1000);
    EXPECT_EQ(DurationsOutsideBand(picture), std::vector<size_t>{1});
}

// At the Learn Key page's size (243 x 61) and enlarged: the captions have lines of their own, so
// no letter is drawn into a trace, and each caption is there.
TEST(SignalViewTest, CaptionsStayOutsideTheTracesAtEverySize) {
    testing::TestApp();
    SignalPicture picture = FixedPicture();
    picture.keyName = QStringLiteral("A key with a long name: NEC 0x04 / 0x08");
    const std::vector<QRgb> drawn = {signal_colours::kBackground, signal_colours::kTrace,
                                     signal_colours::kBand, signal_colours::kOutside,
                                     signal_colours::kOutsideTrace};
    for (const QSize size : {QSize(243, 61), QSize(900, 320)}) {
        SCOPED_TRACE(size.height());
        const QImage image = RenderSignal(picture, size);
        const SignalLayout layout = LayOutSignal(QRect(QPoint(0, 0), size), picture);
        const auto lettersIn = [&](const QRect& rect) {
            int count = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const QRgb pixel = image.pixel(x, y) | 0xff000000;
                    if (std::find(drawn.begin(), drawn.end(), pixel) == drawn.end()) ++count;
                }
            }
            return count;
        };
        EXPECT_FALSE(layout.codeCaption.intersects(layout.codeRow));
        EXPECT_FALSE(layout.receivedCaption.intersects(layout.receivedRow));
        EXPECT_LT(layout.codeRow.bottom(), layout.receivedCaption.top());
        EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(layout.receivedRow));
        // A trace that can be told apart: marks and spaces several pixels apart.
        EXPECT_GE(layout.LowY(layout.codeRow) - layout.HighY(layout.codeRow), 8);
        EXPECT_EQ(lettersIn(layout.codeRow), 0);
        EXPECT_EQ(lettersIn(layout.receivedRow), 0);
        EXPECT_GT(lettersIn(layout.codeCaption), 20);
        EXPECT_GT(lettersIn(layout.receivedCaption), 20);
    }
}

// The captions fit their line: in the small view a shorter wording, never a count cut off; with no
// key selected, no band to be outside of.
TEST(SignalViewTest, CaptionsFitAndKeepTheirNumbersWhole) {
    testing::TestApp();
    QFont font = QApplication::font();
    font.setPixelSize(9);
    const QFontMetrics metrics(font);
    SignalPicture picture = FixedPicture();
    picture.samples.assign(67, 560);
    picture.received.assign(67, 560);
    picture.tolerance = 35;
    struct Case {
        QString keyName;
        int width;
        QString code;      // empty: only checked to fit
        QString received;  // empty: only checked to fit
    };
    const Case cases[] = {
        {"Power", 2000, "Power (67 durations, tolerance 35 %)",
         "Last signal: 67 durations, 3 outside the band"},
        {"Power", 150, "", ""},
        {"A key with a long name: NEC 0x04 / 0x08", 150, "", ""},
        {"", 2000, "No key selected", "Last signal: 67 durations"},
        {"", 150, "No key selected", "Last signal: 67 durations"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyName.toStdString() + " at " + std::to_string(c.width));
        picture.keyName = c.keyName;
        const QString code = CodeCaption(picture, metrics, c.width);
        const QString received = ReceivedCaption(picture, 3, metrics, c.width);
        EXPECT_LE(metrics.horizontalAdvance(code), c.width) << code.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(received), c.width) << received.toStdString();
        if (!c.code.isEmpty()) {
            EXPECT_EQ(code, c.code);
        }
        if (!c.received.isEmpty()) {
            EXPECT_EQ(received, c.received);
        }
        if (c.keyName.isEmpty()) {
            EXPECT_FALSE(received.contains("outside")) << received.toStdString();
            continue;
        }
        // The counts stay whole however short the line.
        EXPECT_TRUE(code.contains("67") && code.contains("35 %")) << code.toStdString();
        EXPECT_TRUE(received.contains("67") && received.contains("3 outside")) << received.toStdString();
    }
}

// A press on the view is the view's: passed on, it would reach the skinned window, which then moves
// itself under the pointer and the double click never arrives.
TEST(SignalViewTest, PressStaysWithTheViewAndADoubleClickAsksToEnlarge) {
    testing::TestApp();
    class Surface : public QWidget {
      public:
        int presses = 0;

      protected:
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } surface;
    auto* view = new SignalView(&surface);
    view->setGeometry(10, 10, 243, 61);
    surface.show();
    QSignalSpy enlarge(view, &SignalView::enlargeRequested);
    QTest::mouseClick(view, Qt::LeftButton);
    QTest::mouseDClick(view, Qt::LeftButton);
    EXPECT_EQ(surface.presses, 0);
    EXPECT_EQ(enlarge.count(), 1);
}

}  // namespace
}  // namespace zembrix::ui
