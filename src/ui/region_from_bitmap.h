#pragma once

#include <QImage>
#include <QRegion>
#include <QRgb>
#include <optional>

namespace zembrix::ui {

// The region of a skin bitmap. With `excludeColour` set it covers every pixel whose red, green
// and blue differ from `colour` (the window shape: everything but the magenta); otherwise the
// pixels of exactly that colour. Alpha is ignored. Runs of one row become one rectangle each and
// are united in batches of kRegionBatch rectangles. nullopt for a null bitmap.
std::optional<QRegion> MakeRegionFromBitmap(const QImage& bitmap, QRgb colour, bool excludeColour);

constexpr int kRegionBatch = 2000;

}  // namespace zembrix::ui
