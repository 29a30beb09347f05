#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRgb>

namespace zembrix::ui {

// Resource numbers of the skin. Images are compiled in from src/ui/resources/<number>.png.
namespace skin {
constexpr int kWindowIcon = 128;
constexpr int kLampRed = 143;
constexpr int kLampGreen = 144;
constexpr int kLampDimGreen = 145;
constexpr int kLampGrey = 146;
constexpr int kGroupImages = 152;    // three 16 x 16: red diamond, coloured balls, blue arrow
constexpr int kKeyImageLarge = 153;  // 26 x 26, the learned-key list
constexpr int kKeyImageSmall = 201;  // 17 x 18, key lists with images
constexpr int kMainSkin = 240;       // 647 x 594
constexpr int kPageSkin = 241;       // 608 x 425
// Tab captions: lit (under the pointer / page shown), dark (otherwise).
constexpr int kTabEntriesLit = 246, kTabEntriesDark = 245;
constexpr int kTabDeviceLit = 248, kTabDeviceDark = 247;
constexpr int kTabKeysLit = 250, kTabKeysDark = 249;
constexpr int kTabSettingsLit = 242, kTabSettingsDark = 251;
constexpr int kTabAboutLit = 244, kTabAboutDark = 243;
constexpr int kMinimiseLit = 258, kMinimiseDark = 261;
constexpr int kCloseLit = 260, kCloseDark = 259;
// Page buttons, lit / dark.
constexpr int kNewLit = 262, kNewDark = 267;
constexpr int kAddLit = 264, kAddDark = 263;
constexpr int kDeleteLit = 266, kDeleteDark = 265;
constexpr int kImportLit = 308, kImportDark = 315;
constexpr int kExportLit = 306, kExportDark = 307;
constexpr int kSaveLit = 312, kSaveDark = 311;
constexpr int kSaveAsLit = 314, kSaveAsDark = 313;
// Parallel port page: the connector (magenta outside) and the three pin looks.
constexpr int kConnector = 320;
constexpr int kPinNeutral = 321, kPinLit = 322, kPinUnlit = 323;
// Target window finder: the icon, the empty frame while dragging, the cursor (hot spot centred).
constexpr int kFinderIcon = 330, kFinderFrame = 331, kFinderCursor = 332;
}  // namespace skin

// The transparent colour of every skin bitmap.
constexpr QRgb kSkinTransparent = qRgb(255, 0, 255);

// The image as drawn, magenta kept (for regions); a null image when the number is unknown.
QImage SkinBitmap(int id);
// Its size, read from the image's header alone.
QSize SkinSize(int id);
// The image with its magenta pixels made transparent, ready to draw; made once.
QPixmap SkinImage(int id);
// The image as an icon (tab captions, buttons, lamps, the window icon).
QIcon SkinIcon(int id);
// Cell `index` of a strip of equal cells of `cellWidth` (the image lists 152, 201, 153).
QPixmap SkinStripImage(int id, int index, int cellWidth);
// The finder cursor of the target window dialog.
QCursor SkinFinderCursor();

}  // namespace zembrix::ui
