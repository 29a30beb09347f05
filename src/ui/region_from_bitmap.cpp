#include "ui/region_from_bitmap.h"

#include <vector>

namespace zembrix::ui {
namespace {

// Collects row runs and folds them into the result a batch at a time, so that a bitmap with
// very many runs never builds one huge rectangle list.
class RunCollector {
  public:
    void Add(int x0, int x1, int y) {
        rects_.emplace_back(x0, y, x1 - x0, 1);
        if (static_cast<int>(rects_.size()) == kRegionBatch) Flush();
    }

    QRegion Finish() {
        Flush();
        return result_;
    }

  private:
    void Flush() {
        if (rects_.empty()) return;
        QRegion batch;
        batch.setRects(rects_.data(), static_cast<int>(rects_.size()));
        result_ = result_.isEmpty() ? batch : result_.united(batch);
        rects_.clear();
    }

    std::vector<QRect> rects_;
    QRegion result_;
};

}  // namespace

std::optional<QRegion> MakeRegionFromBitmap(const QImage& bitmap, QRgb colour, bool excludeColour) {
    if (bitmap.isNull()) return std::nullopt;
    const QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
    const QRgb key = colour & 0x00FFFFFF;
    auto inRegion = [&](QRgb pixel) { return ((pixel & 0x00FFFFFF) == key) != excludeColour; };

    RunCollector runs;
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < w) {
            while (x < w && !inRegion(row[x])) ++x;
            const int x0 = x;
            while (x < w && inRegion(row[x])) ++x;
            if (x > x0) runs.Add(x0, x, y);
        }
    }
    return runs.Finish();
}

}  // namespace zembrix::ui
