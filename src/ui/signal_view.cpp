#include "ui/signal_view.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <numeric>

#include "capture/duration_match.h"

namespace zembrix::ui {
namespace {

constexpr int kMargin = 4;
constexpr int kTracePadding = 3;
// Captions from 9 pixels in the small view up to 12 in a large one; a line is a little taller.
constexpr int kSmallestCaptionPixels = 9;
constexpr int kLargestCaptionPixels = 12;
constexpr int kCaptionLeading = 3;

int64_t Total(const std::vector<uint32_t>& durations, size_t from = 0) {
    return std::accumulate(durations.begin() + static_cast<std::ptrdiff_t>(from), durations.end(),
                           int64_t{0});
}

// The first received duration compared with a sample, and that sample: recognition compares the
// newest durations with the last samples.
struct Alignment {
    size_t firstReceived = 0;
    size_t firstSample = 0;
};

Alignment Align(const SignalPicture& picture) {
    const size_t n = picture.received.size();
    const size_t count = picture.samples.size();
    return n >= count ? Alignment{n - count, 0} : Alignment{0, count - n};
}

int64_t SampleStart(const SignalPicture& picture, size_t sample) {
    return std::accumulate(picture.samples.begin(),
                           picture.samples.begin() + static_cast<std::ptrdiff_t>(sample), int64_t{0});
}

void DrawTrain(QPainter& painter, const SignalLayout& layout, const QRect& row,
               const std::vector<uint32_t>& durations, int64_t start, size_t firstIndex,
               const std::vector<size_t>& outside) {
    int64_t time = start;
    for (size_t i = 0; i < durations.size(); ++i) {
        const bool mark = (firstIndex + i) % 2 == 0;
        const int x0 = layout.X(row, time);
        const int x1 = layout.X(row, time + durations[i]);
        const int y = mark ? layout.HighY(row) : layout.LowY(row);
        const bool bad = std::find(outside.begin(), outside.end(), i) != outside.end();
        painter.setPen(
            QPen(QColor::fromRgba(bad ? signal_colours::kOutsideTrace : signal_colours::kTrace), 2));
        painter.drawLine(x0, y, x1, y);
        painter.setPen(QPen(QColor::fromRgba(signal_colours::kTrace), 1));
        if (i + 1 < durations.size()) painter.drawLine(x1, layout.HighY(row), x1, layout.LowY(row));
        time += durations[i];
    }
}

// The caption's room inside its line.
QRect CaptionArea(const QRect& caption) { return caption.adjusted(2, 0, -2, 0); }

void DrawCaption(QPainter& painter, const QRect& caption, const QString& text) {
    painter.setPen(QColor::fromRgba(signal_colours::kText));
    painter.drawText(CaptionArea(caption), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// The first of `forms` (longest first) that fits; else the last one with `name` (its start) cut
// short, so that the numbers after it stay whole.
QString FittingCaption(const QFontMetrics& metrics, int width, const QStringList& forms,
                       const QString& name = {}) {
    for (const QString& form : forms) {
        if (metrics.horizontalAdvance(form) <= width) return form;
    }
    const QString& last = forms.back();
    if (name.isEmpty() || !last.startsWith(name)) return metrics.elidedText(last, Qt::ElideRight, width);
    const QString rest = last.mid(name.size());
    return metrics.elidedText(name, Qt::ElideRight, std::max(0, width - metrics.horizontalAdvance(rest))) +
           rest;
}

}  // namespace

// The caption has a line of its own: the marks may rise to near the row's top.
int SignalLayout::HighY(const QRect& row) const {
    return row.top() + std::max(kTracePadding, row.height() / 6);
}
int SignalLayout::LowY(const QRect& row) const { return row.bottom() - kTracePadding; }

SignalLayout LayOutSignal(const QRect& area, const SignalPicture& picture) {
    SignalLayout layout;
    // The small view keeps only a pixel of margin: its height goes to the captions and traces.
    const int margin = area.height() < 120 ? 1 : kMargin;
    const QRect inner = area.adjusted(margin, margin, -margin, -margin);
    layout.captionPixelSize = std::clamp(area.height() / 7, kSmallestCaptionPixels, kLargestCaptionPixels);
    const int captionHeight = layout.captionPixelSize + kCaptionLeading;
    const int half = inner.height() / 2;
    layout.codeCaption = QRect(inner.left(), inner.top(), inner.width(), captionHeight);
    layout.codeRow =
        QRect(inner.left(), inner.top() + captionHeight, inner.width(), half - captionHeight - 1);
    layout.receivedCaption = QRect(inner.left(), inner.top() + half + 1, inner.width(), captionHeight);
    layout.receivedRow = QRect(inner.left(), layout.receivedCaption.bottom() + 1, inner.width(),
                               inner.height() - half - 1 - captionHeight);
    const Alignment align = Align(picture);
    layout.receivedOffsetUs = SampleStart(picture, align.firstSample) - Total(picture.received) +
                              Total(picture.received, align.firstReceived);
    const int64_t receivedEnd = layout.receivedOffsetUs + Total(picture.received);
    const int64_t span = std::max<int64_t>({Total(picture.samples), receivedEnd, 1});
    layout.pixelsPerMicrosecond = static_cast<double>(inner.width() - 1) / static_cast<double>(span);
    return layout;
}

std::vector<size_t> DurationsOutsideBand(const SignalPicture& picture) {
    std::vector<size_t> outside;
    const Alignment align = Align(picture);
    for (size_t i = align.firstReceived, j = align.firstSample; i < picture.received.size(); ++i, ++j) {
        if (!capture::DurationMatches(picture.samples[j], picture.received[i], picture.tolerance))
            outside.push_back(i);
    }
    return outside;
}

void PaintSignal(QPainter& painter, const QRect& area, const SignalPicture& picture) {
    painter.fillRect(area, QColor::fromRgba(signal_colours::kBackground));
    const SignalLayout layout = LayOutSignal(area, picture);
    const std::vector<size_t> outside = DurationsOutsideBand(picture);
    const Alignment align = Align(picture);

    // Bands first, so the trains are drawn over them.
    int64_t time = 0;
    for (size_t j = 0; j < picture.samples.size(); ++j) {
        const capture::MatchRange range = capture::MatchRangeFor(picture.samples[j], picture.tolerance);
        if (range.exact && range.low <= range.high) {
            const int x0 = layout.X(layout.codeRow, time + range.low);
            const int x1 = layout.X(layout.codeRow, time + range.high);
            painter.fillRect(QRect(QPoint(x0, layout.HighY(layout.codeRow)),
                                   QPoint(std::max(x0, x1), layout.LowY(layout.codeRow))),
                             QColor::fromRgba(signal_colours::kBand));
        }
        time += picture.samples[j];
    }
    time = layout.receivedOffsetUs;
    for (size_t i = 0; i < picture.received.size(); ++i) {
        const int x0 = layout.X(layout.receivedRow, time);
        const int x1 = layout.X(layout.receivedRow, time + picture.received[i]);
        const QRect span(QPoint(x0, layout.HighY(layout.receivedRow)),
                         QPoint(x1, layout.LowY(layout.receivedRow)));
        if (std::find(outside.begin(), outside.end(), i) != outside.end())
            painter.fillRect(span, QColor::fromRgba(signal_colours::kOutside));
        else if (i >= align.firstReceived) {
            const size_t j = align.firstSample + (i - align.firstReceived);
            const capture::MatchRange range = capture::MatchRangeFor(picture.samples[j], picture.tolerance);
            if (range.exact && range.low <= range.high)
                painter.fillRect(
                    QRect(QPoint(layout.X(layout.receivedRow, time + range.low), span.top()),
                          QPoint(layout.X(layout.receivedRow, time + range.high), span.bottom())),
                    QColor::fromRgba(signal_colours::kBand));
        }
        time += picture.received[i];
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(layout.codeRow);
    DrawTrain(painter, layout, layout.codeRow, picture.samples, 0, 0, {});
    painter.setClipRect(layout.receivedRow);
    // The received signal starts with a mark like every press.
    DrawTrain(painter, layout, layout.receivedRow, picture.received, layout.receivedOffsetUs, 0, outside);
    painter.setClipping(false);

    QFont captionFont = painter.font();
    captionFont.setPixelSize(layout.captionPixelSize);
    painter.setFont(captionFont);
    const QFontMetrics metrics = painter.fontMetrics();
    DrawCaption(painter, layout.codeCaption,
                CodeCaption(picture, metrics, CaptionArea(layout.codeCaption).width()));
    const QString received =
        ReceivedCaption(picture, outside.size(), metrics, CaptionArea(layout.receivedCaption).width());
    DrawCaption(painter, layout.receivedCaption, received);
}

QString CodeCaption(const SignalPicture& picture, const QFontMetrics& metrics, int width) {
    if (picture.keyName.isEmpty()) return FittingCaption(metrics, width, {QStringLiteral("No key selected")});
    const QString name = picture.keyName;
    const QString count = QString::number(picture.samples.size());
    const QString tolerance = QString::number(picture.tolerance);
    return FittingCaption(metrics, width,
                          {QStringLiteral("%1 (%2 durations, tolerance %3 %)").arg(name, count, tolerance),
                           QStringLiteral("%1 (%2 durations, \u00b1%3 %)").arg(name, count, tolerance),
                           QStringLiteral("%1 (%2, \u00b1%3 %)").arg(name, count, tolerance)},
                          name);
}

QString ReceivedCaption(const SignalPicture& picture, size_t outside, const QFontMetrics& metrics,
                        int width) {
    if (picture.received.empty())
        return FittingCaption(metrics, width, {QStringLiteral("No signal received yet")});
    const QString count = QString::number(picture.received.size());
    // Without a key there is no band to be outside of.
    if (picture.keyName.isEmpty())
        return FittingCaption(metrics, width,
                              {QStringLiteral("Last signal: %1 durations").arg(count),
                               QStringLiteral("%1 durations").arg(count)});
    const QString out = QString::number(outside);
    return FittingCaption(metrics, width,
                          {QStringLiteral("Last signal: %1 durations, %2 outside the band").arg(count, out),
                           QStringLiteral("Last signal: %1 durations, %2 outside").arg(count, out),
                           QStringLiteral("%1 durations, %2 outside").arg(count, out),
                           QStringLiteral("%1, %2 outside").arg(count, out)});
}

QImage RenderSignal(const SignalPicture& picture, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    PaintSignal(painter, image.rect(), picture);
    return image;
}

SignalView::SignalView(QWidget* parent) : QWidget(parent) {
    setToolTip(
        QStringLiteral("The selected key's code above, the last signal below; double-click to enlarge"));
}

void SignalView::SetPicture(SignalPicture picture) {
    picture_ = std::move(picture);
    update();
}

void SignalView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintSignal(painter, rect(), picture_);
}

// Taken here, so that the press does not reach the window, which would start moving itself and
// keep the second click of a double click from arriving.
void SignalView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SignalView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit enlargeRequested();
}

}  // namespace zembrix::ui
