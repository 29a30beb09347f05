#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <vector>

class QPainter;

namespace zembrix::ui {

// A large skin (the window's, the pages') kept in about a quarter of the memory its 32-bit pixels
// take: one byte per pixel indexes its most used colours, and the few pixels of other colours (the
// smoothed edges) are kept in small 32-bit tiles drawn over it. Drawn, it gives exactly the pixels
// the skin with its magenta made transparent gives.
class SkinPicture {
  public:
    static constexpr int kTileSide = 16;

    SkinPicture() = default;
    // `bitmap` as decoded, magenta included (any format QImage converts from).
    SkinPicture(const QImage& bitmap, QRgb transparent);

    bool isNull() const { return indexed_.isNull(); }
    QSize size() const { return indexed_.size(); }
    // Bytes of pixel data kept.
    qsizetype byteCount() const;
    // Draws the part of the picture at (0, 0) that lies in `exposed`.
    void Draw(QPainter& painter, const QRect& exposed) const;

  private:
    struct Tile {
        QPoint at;
        QImage pixels;  // premultiplied; 0 where the indexed image draws the pixel
    };

    QImage indexed_;  // Format_Indexed8; the tiles' pixels are transparent in it
    std::vector<Tile> tiles_;
};

}  // namespace zembrix::ui
