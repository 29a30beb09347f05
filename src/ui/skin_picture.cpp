#include "ui/skin_picture.h"

#include <QPainter>
#include <algorithm>
#include <unordered_map>
#include <utility>

namespace zembrix::ui {

namespace {

constexpr int kMaxColours = 256;
constexpr QRgb kClear = 0;              // transparent, premultiplied or not
constexpr QRgb kExcluded = 0x00FFFFFF;  // not a value any pixel is given below

// What a pixel of the picture is: its colour when opaque, kClear when transparent (magenta or no
// alpha at all), kExcluded when partly transparent (kept in a tile: an index cannot hold its
// premultiplied value exactly).
QRgb ValueOf(QRgb pixel, QRgb transparent) {
    if ((pixel & 0x00FFFFFF) == (transparent & 0x00FFFFFF)) return kClear;
    const int alpha = qAlpha(pixel);
    if (alpha == 255) return pixel;
    return alpha == 0 ? kClear : kExcluded;
}

// Calls visit(y, first, last, value) for every run of equal pixels of a row, [first, last) (large
// skins are mostly long runs).
template <typename Visit>
void ForEachRun(const QImage& image, QRgb transparent, Visit visit) {
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        while (first < width) {
            int last = first + 1;
            while (last < width && row[last] == row[first]) ++last;
            visit(y, first, last, ValueOf(row[first], transparent));
            first = last;
        }
    }
}

// The colours to index, most used first; room is kept for kClear where some pixels go to tiles.
QList<QRgb> ColourTable(const QImage& image, QRgb transparent) {
    std::unordered_map<QRgb, qsizetype> counts;
    bool someExcluded = false;
    ForEachRun(image, transparent, [&](int, int first, int last, QRgb value) {
        if (value == kExcluded)
            someExcluded = true;
        else
            counts[value] += last - first;
    });
    std::vector<std::pair<qsizetype, QRgb>> byUse;
    byUse.reserve(counts.size());
    for (const auto& [value, count] : counts) byUse.emplace_back(count, value);
    // Ties by value: the same picture every time.
    std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QList<QRgb> table;
    const bool clearFirst = someExcluded || byUse.size() > kMaxColours;
    if (clearFirst) table.append(kClear);
    for (const auto& [count, value] : byUse) {
        if (table.size() == kMaxColours) break;
        if (!(clearFirst && value == kClear)) table.append(value);
    }
    return table;
}

}  // namespace

SkinPicture::SkinPicture(const QImage& bitmap, QRgb transparent) {
    if (bitmap.isNull()) return;
    const bool opaque = bitmap.format() == QImage::Format_RGB32;
    // Opaque pixels read as 0xFFrrggbb in either format; others with their alpha, not premultiplied.
    const QImage source = opaque ? bitmap : bitmap.convertToFormat(QImage::Format_ARGB32);
    // Partly transparent pixels in tiles are drawn as Qt premultiplies them.
    const QImage premultiplied =
        opaque ? source : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    const QList<QRgb> table = ColourTable(source, transparent);
    std::unordered_map<QRgb, uchar> indexOf;
    for (int i = 0; i < table.size(); ++i) indexOf.emplace(table[i], static_cast<uchar>(i));
    const auto clear = indexOf.find(kClear);

    indexed_ = QImage(source.size(), QImage::Format_Indexed8);
    indexed_.setColorTable(table);
    const int tilesAcross = (source.width() + kTileSide - 1) / kTileSide;
    std::unordered_map<int, size_t> tileAt;  // tile number -> place in tiles_
    auto tileFor = [&](int x, int y) -> Tile& {
        auto [it, added] = tileAt.emplace((y / kTileSide) * tilesAcross + x / kTileSide, tiles_.size());
        if (added) {
            const QPoint at(x / kTileSide * kTileSide, y / kTileSide * kTileSide);
            QImage pixels(std::min(kTileSide, source.width() - at.x()),
                          std::min(kTileSide, source.height() - at.y()), QImage::Format_ARGB32_Premultiplied);
            pixels.fill(kClear);
            tiles_.push_back({at, std::move(pixels)});
        }
        return tiles_[it->second];
    };
    ForEachRun(source, transparent, [&](int y, int first, int last, QRgb value) {
        uchar* line = indexed_.scanLine(y);
        const auto index = value == kExcluded ? indexOf.end() : indexOf.find(value);
        if (index != indexOf.end()) {
            std::fill(line + first, line + last, index->second);
            return;
        }
        std::fill(line + first, line + last, clear->second);
        const auto* drawn = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        for (int x = first; x < last; ++x) {
            Tile& tile = tileFor(x, y);
            tile.pixels.setPixel(x - tile.at.x(), y - tile.at.y(), drawn[x]);
        }
    });
}

qsizetype SkinPicture::byteCount() const {
    qsizetype bytes = indexed_.sizeInBytes();
    for (const Tile& tile : tiles_) bytes += tile.pixels.sizeInBytes();
    return bytes;
}

void SkinPicture::Draw(QPainter& painter, const QRect& exposed) const {
    const QRect area = exposed & indexed_.rect();
    if (area.isEmpty()) return;
    painter.drawImage(area.topLeft(), indexed_, area);
    for (const Tile& tile : tiles_) {
        if (area.intersects(QRect(tile.at, tile.pixels.size()))) painter.drawImage(tile.at, tile.pixels);
    }
}

}  // namespace zembrix::ui
