/*
 * Checks the skin-drawing pieces and the cross-thread message box against results the tests work
 * out themselves. The images are built in memory with magenta as the transparent key. Some results
 * are checked pixel by pixel: regions from MakeRegionFromBitmap, pictures drawn by SkinPicture,
 * and SkinButton and TransparentPicture as they are grabbed. Others are compared with a plain
 * reference, such as an image drawn whole with its magenta cleared, or WCAG contrast worked out
 * from the colour values. The QtMessageSink tests run Show on a worker thread while the test
 * thread acts as the UI thread, which either serves the request, ignores it, or shuts the sink
 * down.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "qt_test_app.h"
#include "ui/dialog_units.h"
#include "ui/group_combo.h"
#include "ui/qt_message_sink.h"
#include "ui/region_from_bitmap.h"
#include "ui/skin_button.h"
#include "ui/skin_colours.h"
#include "ui/skin_picture.h"
#include "ui/skin_resources.h"
#include "ui/status_label.h"
#include "ui/transparent_picture.h"

namespace zembrix::ui {
namespace {

using model::MessageAnswer;
using model::MessageButtons;
using model::MessageIcon;

// The shaping and keying tests below compare only the low 24 bits against this key, so a pixel's
// alpha never decides whether it counts as magenta.
const QRgb kMagenta = kSkinTransparent;
// The panel colour, as the page-skin check further down confirms; here it serves as an ordinary
// shape pixel that is never the key.
const QRgb kInk = qRgb(84, 89, 115);

// Format_RGB32 makes every pixel opaque; the tests that need alpha convert the image explicitly.
QImage Filled(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The xor of two regions is empty exactly when they cover the same pixels, however each region
// splits them into rectangles.
bool SameArea(const QRegion& a, const QRegion& b) { return a.xored(b).isEmpty(); }

// Every pixel of `image` is in `region` exactly when it is not magenta.
void ExpectRegionIsShape(const QRegion& region, const QImage& image) {
    // An ASSERT inside a void helper returns from the helper at the first wrong pixel, so a
    // failure names one pixel instead of thousands.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool shape = (image.pixel(x, y) & 0xFFFFFF) != (kMagenta & 0xFFFFFF);
            ASSERT_EQ(region.contains(QPoint(x, y)), shape) << "pixel " << x << ", " << y;
        }
    }
}

// With true, magenta pixels are left out and the region is the shape; an image with no magenta
// must give its full 37 x 21 rectangle.
TEST(MakeRegionFromBitmapTest, BitmapWithoutMagentaGivesItsRectangle) {
    const auto region = MakeRegionFromBitmap(Filled(37, 21, kInk), kMagenta, true);
    ASSERT_TRUE(region);
    EXPECT_TRUE(SameArea(*region, QRegion(0, 0, 37, 21)));
}

TEST(MakeRegionFromBitmapTest, MagentaPixelsAreLeftOutWhateverTheirAlpha) {
    QImage image = Filled(9, 5, kInk);
    image.setPixel(0, 0, kMagenta);
    image.setPixel(8, 4, kMagenta);
    // Row 2 becomes ink at x 0..2 and x 6..8, with a three-pixel hole between them.
    for (int x = 3; x < 6; ++x) image.setPixel(x, 2, kMagenta);  // a hole splits row 2 in two runs
    // This pixel differs from the key by one in blue; only an exact colour match counts as
    // magenta.
    image.setPixel(4, 0, qRgb(255, 0, 254));                     // near magenta is still shape
    const auto region = MakeRegionFromBitmap(image, kMagenta, true);
    ASSERT_TRUE(region);
    ExpectRegionIsShape(*region, image);

    QImage withAlpha = image.convertToFormat(QImage::Format_ARGB32);
    // A key pixel that is also fully transparent is still left out: the region must equal the one
    // built from the opaque image.
    withAlpha.setPixel(8, 4, qRgba(255, 0, 255, 0));
    EXPECT_TRUE(SameArea(*MakeRegionFromBitmap(withAlpha, kMagenta, true), *region));
}

TEST(MakeRegionFromBitmapTest, WithoutExcludeTheRegionIsTheColourItself) {
    QImage image = Filled(6, 3, kInk);
    image.setPixel(2, 1, kMagenta);
    image.setPixel(3, 1, kMagenta);
    // With false the region is the key pixels themselves, here (2,1) and (3,1), a 2 x 1 rectangle.
    EXPECT_TRUE(SameArea(*MakeRegionFromBitmap(image, kMagenta, false), QRegion(2, 1, 2, 1)));
    // An all-magenta image still gives a region, but an empty one; only a missing bitmap gives
    // none.
    EXPECT_TRUE(MakeRegionFromBitmap(Filled(4, 4, kMagenta), kMagenta, true)->isEmpty());
}

TEST(MakeRegionFromBitmapTest, MoreRunsThanOneBatchAreAllKept) {
    // A checkerboard of single pixels: 60 runs per row, 3,600 in all, so two batches and a rest.
    QImage image = Filled(120, 60, kMagenta);
    for (int y = 0; y < image.height(); ++y) {
        // Odd rows start at x 1, so no two ink pixels touch in a row and each one is a run of its
        // own: 60 per row across 60 rows.
        for (int x = (y % 2); x < image.width(); x += 2) image.setPixel(x, y, kInk);
    }
    const auto region = MakeRegionFromBitmap(image, kMagenta, true);
    ASSERT_TRUE(region);
    // Guards the test itself: if kRegionBatch ever grows past the run count, this fails instead of
    // silently testing a single batch.
    ASSERT_GT(120 / 2 * 60, kRegionBatch);
    ExpectRegionIsShape(*region, image);
}

TEST(MakeRegionFromBitmapTest, MissingBitmapGivesNoRegion) {
    // A null image gives an empty optional, which is different from an empty region.
    EXPECT_FALSE(MakeRegionFromBitmap(QImage(), kMagenta, true));
}

// ----- Artwork -------------------------------------------------------------------------------

TEST(SkinResourcesTest, EveryImageExistsInTheSizeItsPlaceNeeds) {
    // The tab and button sizes in the table go through DuSize, so they follow whatever DuSize
    // gives in the test application, not fixed pixels.
    testing::TestApp();
    struct Expected {
        int id;
        QSize size;
    };
    const QSize tabHeight(0, DuY(19));
    const Expected table[] = {
        {skin::kMainSkin, {647, 594}},
        {skin::kPageSkin, {608, 425}},
        {skin::kGroupImages, {48, 16}},
        {skin::kKeyImageSmall, {17, 18}},
        {skin::kKeyImageLarge, {26, 26}},
        {skin::kTabEntriesLit, DuSize(109, 19)},
        {skin::kTabEntriesDark, DuSize(109, 19)},
        {skin::kTabDeviceLit, DuSize(95, 19)},
        {skin::kTabDeviceDark, DuSize(95, 19)},
        {skin::kTabKeysLit, DuSize(78, 19)},
        {skin::kTabKeysDark, DuSize(78, 19)},
        {skin::kTabSettingsLit, DuSize(61, 19)},
        {skin::kTabSettingsDark, DuSize(61, 19)},
        {skin::kTabAboutLit, DuSize(48, 19)},
        {skin::kTabAboutDark, DuSize(48, 19)},
        {skin::kMinimiseLit, DuSize(21, 11)},
        {skin::kMinimiseDark, DuSize(21, 11)},
        {skin::kCloseLit, DuSize(22, 11)},
        {skin::kCloseDark, DuSize(22, 11)},
    };
    for (const Expected& e : table) {
        // The decoded image and SkinSize must both agree with the table.
        EXPECT_EQ(SkinBitmap(e.id).size(), e.size) << "image " << e.id;
        EXPECT_EQ(SkinSize(e.id), e.size) << "header of image " << e.id;
    }

    // The rest must exist, and each lit / dark pair must match so the button does not jump.
    for (int id : {skin::kWindowIcon, skin::kLampRed, skin::kLampGreen, skin::kLampDimGreen, skin::kLampGrey,
                   skin::kConnector, skin::kPinNeutral, skin::kPinLit, skin::kPinUnlit, skin::kFinderIcon,
                   skin::kFinderFrame, skin::kFinderCursor}) {
        // These images have no fixed size here; each must only exist.
        EXPECT_FALSE(SkinBitmap(id).isNull()) << "image " << id;
    }
    for (auto [lit, dark] : {std::pair{skin::kNewLit, skin::kNewDark},
                             {skin::kAddLit, skin::kAddDark},
                             {skin::kDeleteLit, skin::kDeleteDark},
                             {skin::kImportLit, skin::kImportDark},
                             {skin::kExportLit, skin::kExportDark},
                             {skin::kSaveLit, skin::kSaveDark},
                             {skin::kSaveAsLit, skin::kSaveAsDark}}) {
        // ASSERT stops before the size comparison, because two null images would both be 0 x 0 and
        // pass.
        ASSERT_FALSE(SkinBitmap(lit).isNull()) << "image " << lit;
        EXPECT_EQ(SkinBitmap(lit).size(), SkinBitmap(dark).size()) << "images " << lit << ", " << dark;
    }
    // An unknown id gives a null image and an empty size rather than failing.
    EXPECT_TRUE(SkinBitmap(999).isNull());
    EXPECT_TRUE(SkinSize(999).isEmpty());
}

TEST(SkinResourcesTest, SkinsAreShapedByMagentaAndStripsCutIntoCells) {
    testing::TestApp();
    for (int id : {skin::kMainSkin, skin::kPageSkin}) {
        const QImage skin = SkinBitmap(id);
        // Each skin is shaped by its key, so its corner is magenta and its middle is not.
        EXPECT_EQ(skin.pixel(0, 0) & 0xFFFFFF, kMagenta & 0xFFFFFF) << "corner of " << id;
        EXPECT_NE(skin.pixel(skin.width() / 2, skin.height() / 2) & 0xFFFFFF, kMagenta & 0xFFFFFF);
    }
    // Labels are white on the panel colour: the page skin is that colour under them.
    EXPECT_EQ(SkinBitmap(skin::kPageSkin).pixel(300, 200) & 0xFFFFFF, kInk & 0xFFFFFF);
    // The 48 x 16 strip holds three 16-wide cells: cell 2 covers x 32..47, and cell 3 would start
    // at 48, past the end, so it is null.
    EXPECT_EQ(SkinStripImage(skin::kGroupImages, 2, 16).size(), QSize(16, 16));
    EXPECT_TRUE(SkinStripImage(skin::kGroupImages, 3, 16).isNull());
    // Drawn with its magenta transparent and every other pixel as it is.
    const QImage drawn = SkinImage(skin::kMainSkin).toImage();
    // SkinImage makes the key pixels fully transparent.
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);
    const QImage bitmap = SkinBitmap(skin::kMainSkin);
    const QPoint middle(bitmap.width() / 2, bitmap.height() / 2);
    // A non-key pixel is drawn unchanged.
    EXPECT_EQ(drawn.pixel(middle), bitmap.pixel(middle));
}

// ----- SkinPicture ---------------------------------------------------------------------------

// What the window showed before: the bitmap with its magenta transparent, drawn whole over
// `background` with only `exposed` painted.
QImage DrawnWhole(const QImage& bitmap, const QImage& background, const QRect& exposed) {
    // Builds the reference by hand: every key pixel, compared on its low 24 bits, becomes 0, which
    // is transparent black; all other pixels keep their colour and alpha.
    QImage keyed = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        for (int x = 0; x < keyed.width(); ++x) {
            if ((keyed.pixel(x, y) & 0xFFFFFF) == (kMagenta & 0xFFFFFF)) keyed.setPixel(x, y, 0);
        }
    }
    QImage out = background;
    QPainter painter(&out);
    painter.setClipRect(exposed);
    // Drawn at the origin under the same clip, so the comparison covers only the exposed pixels,
    // as a paint event would.
    painter.drawImage(0, 0, keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return out;
}

// Draws the picture under test the same way, passing the exposed rectangle it would get from a
// paint event.
QImage DrawnPicture(const SkinPicture& picture, const QImage& background, const QRect& exposed) {
    QImage out = background;
    QPainter painter(&out);
    painter.setClipRect(exposed);  // as a paint event clips
    picture.Draw(painter, exposed);
    return out;
}

// A background no pixel of which a skin pixel could be mistaken for.
QImage Checkered(QSize size) {
    // The two colours alternate on the parity of x + y; neither is the ink or the key, so any
    // pixel drawn too much or too little changes the result.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, ((x + y) % 2) ? qRgb(10, 200, 30) : qRgb(250, 240, 5));
    }
    return image;
}

TEST(SkinPictureTest, DrawsTheSamePixelsAsTheBitmapWithItsMagentaTransparent) {
    testing::TestApp();
    // Few colours (all indexed); a gradient of 1,200 colours (most in tiles); partly transparent
    // pixels and magenta with alpha (kept as Qt premultiplies them).
    QImage few = Filled(70, 40, kInk);
    // Row 5 gets 70 different colours, one per column.
    for (int x = 0; x < 70; ++x) few.setPixel(x, 5, qRgb(x, 2 * x, 255 - x));
    few.setPixel(0, 0, kMagenta);
    few.setPixel(69, 39, kMagenta);
    QImage gradient = Filled(60, 50, kInk);
    for (int y = 0; y < 30; ++y) {
        // A 40 x 30 block at offset (10, 3), so the gradient sits inside ink on every side.
        for (int x = 0; x < 40; ++x) gradient.setPixel(x + 10, y + 3, qRgb(x * 6, y * 8, (x * y) % 256));
    }
    // The whole bottom row is key, so the picture must keep transparent pixels along an edge.
    for (int x = 0; x < 60; ++x) gradient.setPixel(x, 49, kMagenta);
    QImage translucent = Filled(33, 17, kInk).convertToFormat(QImage::Format_ARGB32);
    // These cover half alpha, magenta with partial alpha, full transparency in a non-key colour,
    // and opaque magenta in a corner.
    translucent.setPixel(3, 3, qRgba(200, 100, 50, 128));
    translucent.setPixel(20, 10, qRgba(255, 0, 255, 90));
    translucent.setPixel(32, 16, qRgba(1, 2, 3, 0));
    translucent.setPixel(0, 16, kMagenta);

    for (const QImage& bitmap :
         {few, gradient, translucent, SkinBitmap(skin::kMainSkin), SkinBitmap(skin::kPageSkin)}) {
        const SkinPicture picture(bitmap, kMagenta);
        ASSERT_EQ(picture.size(), bitmap.size());
        // The background is 4 pixels larger each way, so anything drawn outside the bitmap's own
        // area would show.
        const QImage background = Checkered(bitmap.size() + QSize(4, 4));
        // For the 70 x 40 image this gives x 23, y 7, 35 wide and 20 high, which cuts through the
        // picture's inner parts.
        const QRect part(bitmap.width() / 3, 7, bitmap.width() / 2, bitmap.height() / 2);
        for (const QRect& exposed :
             {bitmap.rect(), part, QRect(QPoint(-3, -3), bitmap.size() + QSize(8, 8))}) {
            EXPECT_EQ(DrawnPicture(picture, background, exposed), DrawnWhole(bitmap, background, exposed))
                << bitmap.width() << " x " << bitmap.height() << ", exposed " << exposed.x() << ", "
                << exposed.y();
        }
    }
    // A null bitmap gives a null picture.
    EXPECT_TRUE(SkinPicture(QImage(), kMagenta).isNull());
}

TEST(SkinPictureTest, TheLargeSkinsKeepAboutAByteAPixel) {
    testing::TestApp();
    for (int id : {skin::kMainSkin, skin::kPageSkin}) {
        const SkinPicture picture(SkinBitmap(id), kMagenta);
        const qsizetype pixels = qsizetype(picture.size().width()) * picture.size().height();
        // The limit is 4/3 bytes a pixel, well below the 4 of ARGB32; for the 647 x 594 main skin
        // that is 384,318 pixels and at most 512,424 bytes.
        EXPECT_LT(picture.byteCount(), pixels * 4 / 3) << "skin " << id;
    }
}

// ----- SkinButton ----------------------------------------------------------------------------

QPixmap Square(int side, Qt::GlobalColor colour) {
    QPixmap pixmap(side, side);
    pixmap.fill(colour);
    return pixmap;
}

class SkinButtonTest : public ::testing::Test {
  protected:
    SkinButtonTest() { testing::TestApp(); }

    // Enter and leave events are sent straight to the button, so hover changes without a real
    // pointer and without showing the widget.
    void Hover(bool over) {
        if (over) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&button_, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&button_, &leave);
        }
    }

    SkinButton button_;
};

TEST_F(SkinButtonTest, SecondIconShowsUntilPointerOrPress) {
    button_.SetIcons(Square(10, Qt::red), Square(10, Qt::blue));
    button_.resize(20, 20);
    // At rest the button shows its second icon.
    EXPECT_EQ(button_.shownIcon(), 2);
    Hover(true);
    EXPECT_TRUE(button_.pointerOver());
    // With the pointer over it, it shows the first icon; leaving switches back, and being held
    // down also shows the first.
    EXPECT_EQ(button_.shownIcon(), 1);
    Hover(false);
    EXPECT_EQ(button_.shownIcon(), 2);
    button_.setDown(true);
    EXPECT_EQ(button_.shownIcon(), 1);
}

TEST_F(SkinButtonTest, WithoutSecondIconTheFirstAlwaysShows) {
    button_.SetIcons(Square(10, Qt::red));
    // With a single icon, hovering, leaving and hovering again all show icon 1.
    for (bool over : {false, true, false}) {
        Hover(over);
        EXPECT_EQ(button_.shownIcon(), 1);
    }
}

TEST_F(SkinButtonTest, PressedIconMovesOnePixelRightAndDown) {
    button_.SetIcons(Square(10, Qt::red), Square(10, Qt::blue));
    button_.resize(20, 20);
    const QRect up = button_.iconRect();
    // A 10 x 10 icon centred in 20 x 20 starts at (20 - 10) / 2 = 5 on each axis.
    EXPECT_EQ(up, QRect(5, 5, 10, 10));
    button_.setDown(true);
    EXPECT_EQ(button_.iconRect(), up.translated(1, 1));

    // And it is drawn there: the pressed picture is the released one moved by (1, 1).
    QImage pressed = button_.grab().toImage();
    // (15, 15) lies inside the pressed icon (6..15) but outside the released one (5..14), so red
    // there proves the shift was drawn.
    EXPECT_EQ(pressed.pixel(15, 15), QColor(Qt::red).rgb());
    EXPECT_NE(pressed.pixel(5, 5), QColor(Qt::red).rgb());
}

TEST_F(SkinButtonTest, SizeToIconAndDoubleClickCountsAsTwoClicks) {
    button_.SetIcons(Square(12, Qt::red), Square(12, Qt::blue));
    button_.resize(40, 40);
    button_.SizeToIcon();
    // SizeToIcon replaces the 40 x 40 size with the icon's 12 x 12.
    EXPECT_EQ(button_.size(), QSize(12, 12));

    QSignalSpy clicks(&button_, &SkinButton::clicked);
    button_.show();
    QTest::mouseClick(&button_, Qt::LeftButton, {}, QPoint(4, 4));
    // A double-click event sent by hand between the click and the next release plays the second
    // press of a double click; it must count as a click, not be dropped.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(4, 4), button_.mapToGlobal(QPointF(4, 4)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button_, &doubleClick);
    QTest::mouseRelease(&button_, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(SkinButtonTest, DisabledButtonDrawsGreyedAndDropsThePointer) {
    // Both icons are red, so a change of pixel can only come from the greyed drawing, not from a
    // switch of icon.
    button_.SetIcons(Square(10, Qt::red), Square(10, Qt::red));
    button_.resize(10, 10);
    button_.SetBorder(false);
    Hover(true);
    const QRgb enabled = button_.grab().toImage().pixel(5, 5);
    button_.setEnabled(false);
    // Disabling clears the pointer-over state even though no leave event was sent.
    EXPECT_FALSE(button_.pointerOver());
    EXPECT_NE(button_.grab().toImage().pixel(5, 5), enabled);
}

// ----- StatusLabel, GroupCombo, transparent picture -------------------------------------------

// WCAG relative luminance and contrast ratio, computed here from the colour values.
double RelativeLuminance(const QColor& colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        // Linearises one sRGB channel; the weights below then give luminance, from 0 for black to
        // 1 for white, so the contrast ratio runs from 1 to (1 + 0.05) / (0 + 0.05) = 21.
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(StatusLabelTest, StartsBlueAndSwitchesToGreenAndBack) {
    testing::TestApp();
    StatusLabel label;
    EXPECT_EQ(label.textColour(), kStatusBlueColour);
    // Mode 0 switches to green and sets the palette's WindowText too, so the change reaches normal
    // label painting; mode 1 switches back to blue.
    label.SetColourMode(0);
    EXPECT_EQ(label.textColour(), kStatusGreenColour);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), kStatusGreenColour);
    label.SetColourMode(1);
    EXPECT_EQ(label.textColour(), kStatusBlueColour);
}

TEST(StatusLabelTest, BothColoursAreReadableOnThePanelAndTellPressesApart) {
    // The panel's own white labels, as a check of the formula: about 6.9:1.
    EXPECT_NEAR(Contrast(kLabelColour, kPanelColour), 6.88, 0.01);
    for (const QColor& colour : {kStatusBlueColour, kStatusGreenColour}) {
        SCOPED_TRACE(colour.name().toStdString());
        // 4.5:1 is the WCAG minimum contrast for normal text.
        EXPECT_GE(Contrast(colour, kPanelColour), 4.5);
    }
    // Apart in hue, not only in lightness.
    EXPECT_GE(std::abs(kStatusBlueColour.hue() - kStatusGreenColour.hue()), 60);
}

TEST(GroupComboTest, AppendedItemsCarryTheChosenImageAndAreTwentyPixelsHigh) {
    testing::TestApp();
    GroupCombo combo;
    combo.SetImageList({Square(16, Qt::red), Square(16, Qt::green)});
    // The first item takes image 0, because no index has been chosen yet; SetImageIndex affects
    // only items appended after it.
    combo.AppendItem("first");
    combo.SetImageIndex(1);
    combo.AppendItem("second");
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1), "second");
    // Each item reports kItemHeight through its size-hint role.
    EXPECT_EQ(combo.itemData(1, Qt::SizeHintRole).toSize().height(), GroupCombo::kItemHeight);
    EXPECT_EQ(combo.itemIcon(0).pixmap(16, 16).toImage().pixel(8, 8), QColor(Qt::red).rgb());
    EXPECT_EQ(combo.itemIcon(1).pixmap(16, 16).toImage().pixel(8, 8), QColor(Qt::green).rgb());
}

TEST(TransparentPictureTest, MagentaPixelsShowTheParent) {
    testing::TestApp();
    QWidget parent;
    parent.resize(8, 8);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::yellow);
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    auto* picture = new TransparentPicture(&parent);
    QImage bitmap = Filled(8, 8, qRgb(0, 0, 200));
    // The one key pixel must show the parent's yellow background; every other pixel keeps the
    // bitmap's blue.
    bitmap.setPixel(2, 3, kMagenta);
    picture->SetBitmap(bitmap);
    picture->resize(picture->sizeHint());
    const QImage shown = parent.grab().toImage();
    EXPECT_EQ(shown.pixel(2, 3), QColor(Qt::yellow).rgb());
    EXPECT_EQ(shown.pixel(5, 5), qRgb(0, 0, 200));
}

// ----- QtMessageSink -----------------------------------------------------------------------------

TEST(QtMessageSinkTest, WorkerWaitsForTheAnswerGivenOnTheUiThread) {
    testing::TestApp();
    QtMessageSink sink;
    std::atomic<bool> presentedOnUiThread{false};
    // The presenter stands in for the real box and records whether it ran on the sink's own
    // thread, the one the test runs on.
    sink.SetPresenter([&](const std::string& text, MessageButtons buttons, MessageIcon) {
        presentedOnUiThread = QThread::currentThread() == sink.thread();
        EXPECT_EQ(text, "Do you want to save changes ? ");
        EXPECT_EQ(buttons, MessageButtons::kYesNoCancel);
        return MessageAnswer::kNo;
    });
    // -1 marks "not answered yet" for the waiting loop.
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        answer = static_cast<int>(sink.Show("Do you want to save changes ? ", MessageButtons::kYesNoCancel,
                                            MessageIcon::kQuestion));
    });
    // qWaitFor processes events while it waits, which lets the worker's queued request run on this
    // thread; the worker stays blocked in Show until then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.load() != -1; }, 10000));
    worker.join();
    EXPECT_TRUE(presentedOnUiThread);
    EXPECT_EQ(answer.load(), static_cast<int>(MessageAnswer::kNo));
}

TEST(QtMessageSinkTest, TheRealBoxShowsMarkupAsTypedAndGivesTheChosenAnswer) {
    testing::TestApp();
    QtMessageSink sink;
    const std::string text = "\"/home/me/<b>bold</b> & <i>co</i>.sh\" file not found.";
    QString shownText;
    // Starts as RichText, so a box that never appeared, or never set the format, fails the check
    // below.
    Qt::TextFormat shownFormat = Qt::RichText;
    // A zero-delay timer fires once the modal box's own event loop is running, so the box is the
    // active modal widget by then.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // qt_msgbox_label is the object name QMessageBox gives its text label.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        shownText = label->text();
        shownFormat = label->textFormat();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(sink.Show(text, MessageButtons::kYesNo, MessageIcon::kError), MessageAnswer::kNo);
    EXPECT_EQ(shownText.toStdString(), text);
    EXPECT_EQ(shownFormat, Qt::PlainText);
}

TEST(QtMessageSinkTest, ShutdownReleasesAWaitingWorkerAndLaterBoxesReturnAtOnce) {
    testing::TestApp();
    QtMessageSink sink;
    bool presented = false;
    sink.SetPresenter([&](const std::string&, MessageButtons, MessageIcon) {
        presented = true;
        return MessageAnswer::kYes;
    });
    std::atomic<int> answer{-1};
    // The UI thread never serves the box (it is busy closing): Shutdown must end the wait.
    std::thread worker([&] {
        answer = static_cast<int>(
            sink.Show("Cannot find target-window", MessageButtons::kYesNo, MessageIcon::kError));
    });
    while (sink.waitingWorkers() == 0) QThread::yieldCurrentThread();
    sink.Shutdown();
    worker.join();
    // Shutdown ends the wait with kNo for a Yes/No box, and the presenter is never called.
    EXPECT_EQ(answer.load(), static_cast<int>(MessageAnswer::kNo));
    // Processing events now runs anything still queued; the request from before Shutdown must have
    // been dropped.
    QCoreApplication::processEvents();  // the queued box must not pop up afterwards
    EXPECT_FALSE(presented);

    std::thread late(
        [&] { answer = static_cast<int>(sink.Show("x", MessageButtons::kYesNoCancel, MessageIcon::kNone)); });
    late.join();
    // After Shutdown, Show returns at once with kCancel for Yes/No/Cancel, and with kOk for a
    // plain OK box, called here from the UI thread itself.
    EXPECT_EQ(answer.load(), static_cast<int>(MessageAnswer::kCancel));
    EXPECT_EQ(sink.Show("y", MessageButtons::kOk, MessageIcon::kNone), MessageAnswer::kOk);
    EXPECT_FALSE(presented);
}

}  // namespace
}  // namespace zembrix::ui
