#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class QFontMetrics;
class QPainter;

namespace zembrix::ui {

// What the signal view shows: a learned key's code with the band of durations that match each
// sample, and the last received signal lined up with it as recognition lines it up (at the end).
struct SignalPicture {
    QString keyName;
    std::vector<uint32_t> samples;
    int32_t tolerance = 35;
    std::vector<uint32_t> received;
};

namespace signal_colours {
constexpr QRgb kBackground = 0xffffffff;
constexpr QRgb kTrace = 0xff1f4e9e;    // the pulse trains: marks up, spaces down
constexpr QRgb kBand = 0xffc6eac6;     // where a duration may end and still match
constexpr QRgb kOutside = 0xfff4c0c0;  // a received duration outside its band
constexpr QRgb kOutsideTrace = 0xffd02020;
constexpr QRgb kText = 0xff303030;
}  // namespace signal_colours

// Where things go in `area`: the key's code in the upper row, the received signal in the lower,
// both on one time scale from the start of the code. Each row's caption is a line of its own above
// it, so that no text hides the trace even in the small view of the Learn Key page.
struct SignalLayout {
    QRect codeCaption;
    QRect codeRow;
    QRect receivedCaption;
    QRect receivedRow;
    int captionPixelSize = 0;
    double pixelsPerMicrosecond = 0.0;
    // Received durations drawn before the code's start are the ones that were not compared.
    int64_t receivedOffsetUs = 0;

    int X(const QRect& row, int64_t microseconds) const {
        return row.left() + static_cast<int>(static_cast<double>(microseconds) * pixelsPerMicrosecond);
    }
    int HighY(const QRect& row) const;
    int LowY(const QRect& row) const;
};
SignalLayout LayOutSignal(const QRect& area, const SignalPicture& picture);

// The received durations (indices into picture.received) that fall outside their sample's band.
std::vector<size_t> DurationsOutsideBand(const SignalPicture& picture);

// The captions above the two rows, as long as fits `width` at `metrics`: the full wording where
// there is room, shorter ones in the small view, never a number cut off. `outside` is the count of
// received durations outside their band; without a key there is no band to tell of.
QString CodeCaption(const SignalPicture& picture, const QFontMetrics& metrics, int width);
QString ReceivedCaption(const SignalPicture& picture, size_t outside, const QFontMetrics& metrics, int width);

void PaintSignal(QPainter& painter, const QRect& area, const SignalPicture& picture);
QImage RenderSignal(const SignalPicture& picture, const QSize& size);

// The widget; a double click asks for a larger view.
class SignalView : public QWidget {
    Q_OBJECT
  public:
    explicit SignalView(QWidget* parent = nullptr);
    void SetPicture(SignalPicture picture);
    const SignalPicture& picture() const { return picture_; }

  signals:
    void enlargeRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    SignalPicture picture_;
};

}  // namespace zembrix::ui
