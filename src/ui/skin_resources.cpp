#include "ui/skin_resources.h"

#include <QBitmap>
#include <QImageReader>
#include <map>
#include <tuple>

// The resource file lives in a static library, so it must be pulled in by name.
static void InitSkinResources() { Q_INIT_RESOURCE(skin); }

namespace zembrix::ui {
namespace {

QString PathOf(int id) { return QStringLiteral(":/skin/%1.png").arg(id); }

void EnsureResources() {
    static const bool done = (InitSkinResources(), true);
    (void)done;
}

// Read as PNG by name: left to guess, Qt would first load and ask every image-format plugin.
class SkinReader : public QImageReader {
  public:
    explicit SkinReader(int id) : QImageReader((EnsureResources(), PathOf(id)), "png") {
        setAutoDetectImageFormat(false);
    }
};

// Premultiplied, the form the painter draws without converting, and keyed out in the decoded
// image's own memory: a large skin is not copied.
QImage KeyOutMagenta(QImage image) {
    if (image.format() == QImage::Format_RGB32) {
        // Every pixel opaque: the same bytes premultiplied.
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        image.convertTo(QImage::Format_ARGB32);
    }
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if ((row[x] & 0x00FFFFFF) == (kSkinTransparent & 0x00FFFFFF)) row[x] = 0;
        }
    }
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

}  // namespace

// Not kept: it is wanted once per skin, to shape a widget or key out a picture, and the large
// skins would otherwise stay in memory twice.
QImage SkinBitmap(int id) { return SkinReader(id).read(); }

QSize SkinSize(int id) { return SkinReader(id).size(); }

QPixmap SkinImage(int id) {
    static std::map<int, QPixmap> cache;  // UI thread only
    auto it = cache.find(id);
    if (it == cache.end()) {
        QImage bitmap = SkinBitmap(id);
        it = cache
                 .emplace(id,
                          bitmap.isNull() ? QPixmap() : QPixmap::fromImage(KeyOutMagenta(std::move(bitmap))))
                 .first;
    }
    return it->second;
}

QIcon SkinIcon(int id) {
    QPixmap pixmap = SkinImage(id);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

QPixmap SkinStripImage(int id, int index, int cellWidth) {
    // One copy of each cell, shared by every list row that shows it (thousands of Entries).
    static std::map<std::tuple<int, int, int>, QPixmap> cache;  // UI thread only
    const auto key = std::make_tuple(id, index, cellWidth);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    QPixmap strip = SkinImage(id);
    if (strip.isNull() || cellWidth <= 0 || index < 0 || (index + 1) * cellWidth > strip.width()) return {};
    return cache.emplace(key, strip.copy(index * cellWidth, 0, cellWidth, strip.height())).first->second;
}

QCursor SkinFinderCursor() {
    QPixmap pixmap = SkinImage(skin::kFinderCursor);
    return pixmap.isNull() ? QCursor(Qt::CrossCursor)
                           : QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2);
}

}  // namespace zembrix::ui
