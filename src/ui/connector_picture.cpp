/*
 * Draws a 25-pin parallel-port connector: one PinButton per pin and four end labels, placed in two
 * staggered rows on every resize, over a painted shell, insulator and mounting holes. Only pins
 * 2..9 are data lines D0..D7. Their clicks become dataPinClicked(bit), and ShowDataBits lights or
 * dims them from a byte. Each PinButton paints itself from its look, the pointer's hover and its
 * pressed state.
 */
#include "ui/connector_picture.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace zembrix::ui {

namespace {

// Pin size and centre-to-centre spacing in pixels; the row positions, shell outline, holes and
// size hint all derive from these.
constexpr int kPinDiameter = 22;
constexpr int kPinPitch = 30;
// The lower row holds the rest: kPinCount minus 13, that is 12 pins.
constexpr int kUpperRowPins = 13;

// Pin number minus 2 gives the data bit, so pin 2 is D0 and pin 9 is D7.
bool IsDataPin(int number) { return number >= 2 && number <= 9; }

// Brass for the neutral pins, a bright green lamp for a high data line, a dark one for a low line.
struct PinColours {
    QColor centre;
    QColor rim;
};

// kNeutral breaks out of the switch to the brass return, so every look yields colours.
PinColours ColoursOf(PinLook look) {
    switch (look) {
        case PinLook::kLit:
            return {QColor(170, 255, 120), QColor(20, 150, 0)};
        case PinLook::kUnlit:
            return {QColor(90, 96, 110), QColor(35, 38, 48)};
        case PinLook::kNeutral:
            break;
    }
    return {QColor(245, 215, 130), QColor(150, 110, 30)};
}

// The fixed size lets PlaceChildren centre the label by its width and height.
QLabel* MakeEndLabel(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setFixedSize(24, 16);
    return label;
}

}  // namespace

// NoFocus keeps a click on a pin from taking keyboard focus away from other widgets.
PinButton::PinButton(int pinNumber, QWidget* parent) : QAbstractButton(parent), pinNumber_(pinNumber) {
    setFixedSize(sizeHint());
    setToolTip(ConnectorPicture::PinTooltip(pinNumber));
    setCursor(IsDataPin(pinNumber) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
}

// Two pixels larger than the pin: the socket starts at 1 and is 21 wide, so even with the
// one-pixel press shift it ends at 23, inside 24.
QSize PinButton::sizeHint() const { return {kPinDiameter + 2, kPinDiameter + 2}; }

// Repaints only on a real change, because ShowDataBits sets all eight data pins on every call.
void PinButton::SetLook(PinLook look) {
    if (look_ == look) return;
    look_ = look;
    update();
}

void PinButton::enterEvent(QEnterEvent* event) {
    pointerOver_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PinButton::leaveEvent(QEvent* event) {
    pointerOver_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PinButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pressed pin sinks by one pixel, like the other icon buttons of the window.
    const qreal shift = isDown() ? 1.0 : 0.0;
    const QRectF socket(1 + shift, 1 + shift, kPinDiameter - 1, kPinDiameter - 1);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 22, 28));
    painter.drawEllipse(socket);

    const PinColours colours = ColoursOf(look_);
    const QRectF pin = socket.adjusted(3, 3, -3, -3);
    // The centre sits 2 pixels up-left for a highlight. The pin is 21 − 6 = 15 wide, so the radius
    // is about 9.4.
    QRadialGradient gradient(pin.center() - QPointF(2, 2), pin.width() / 1.6);
    gradient.setColorAt(0.0, colours.centre.lighter(115));
    gradient.setColorAt(0.7, colours.centre);
    gradient.setColorAt(1.0, colours.rim);
    painter.setBrush(gradient);
    painter.drawEllipse(pin);

    if (look_ == PinLook::kLit) {
        painter.setPen(QPen(QColor(120, 255, 80, 150), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(socket.adjusted(1, 1, -1, -1));
    }
    // The hover ring is limited to data pins, matching the pointing-hand cursor of the clickable
    // pins.
    if (pointerOver_ && IsDataPin(pinNumber_)) {
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(socket);
    }
}

ConnectorPicture::ConnectorPicture(QWidget* parent) : QWidget(parent) {
    for (int number = 1; number <= kPinCount; ++number) {
        auto* button = new PinButton(number, this);
        pins_[number - 1] = button;
        if (IsDataPin(number)) {
            const int bit = number - 2;
            // `bit` is captured by value, so pin 5 always emits bit 3.
            connect(button, &QAbstractButton::clicked, this, [this, bit] { emit dataPinClicked(bit); });
        }
    }
    label1_ = MakeEndLabel("1", this);
    label13_ = MakeEndLabel("13", this);
    label14_ = MakeEndLabel("14", this);
    label25_ = MakeEndLabel("25", this);
    // Sizes the widget before the first placement so the children have positions even before any
    // layout resizes it.
    resize(sizeHint());
    PlaceChildren();
}

// A number outside 1..25 yields an empty QString.
QString ConnectorPicture::PinTooltip(int number) {
    if (number == 1) return QStringLiteral("Control-bit C0");
    if (IsDataPin(number)) return QStringLiteral("Data-bit D%1").arg(number - 2);
    switch (number) {
        case 10:
            return QStringLiteral("Status-bit S6");
        case 11:
            return QStringLiteral("Status-bit S7");
        case 12:
            return QStringLiteral("Status-bit S5");
        case 13:
            return QStringLiteral("Status-bit S4");
        case 14:
            return QStringLiteral("Control-bit C1");
        case 15:
            return QStringLiteral("Status-bit S3");
        case 16:
            return QStringLiteral("Control-bit C2");
        case 17:
            return QStringLiteral("Control-bit C3");
        default:
            break;
    }
    return number >= 18 && number <= kPinCount ? QStringLiteral("GND") : QString();
}

// For example, value 0x05 lights pins 2 and 4 (D0, D2) and dims pins 3 and 5..9.
void ConnectorPicture::ShowDataBits(uint8_t value) {
    for (int bit = 0; bit < kDataBitCount; ++bit)
        pin(PinOfDataBit(bit))->SetLook((value >> bit) & 1 ? PinLook::kLit : PinLook::kUnlit);
}

// 13 × 30 + 160 = 550 pixels wide, leaving room for the end labels and mounting holes.
QSize ConnectorPicture::sizeHint() const { return {kUpperRowPins * kPinPitch + 160, 96}; }

void ConnectorPicture::resizeEvent(QResizeEvent*) { PlaceChildren(); }

// Upper pin n sits at (7 − n) pitches from the centre: pin 7 is at the centre, pin 1 180 px right,
// pin 13 180 px left. Lower pin n sits at (19.5 − n) pitches: pin 14 is 165 px right, pin 25 165
// px left.
void ConnectorPicture::PlaceChildren() {
    const qreal centreX = width() / 2.0;
    const int upperY = height() / 2 - kPinPitch / 2;
    const int lowerY = height() / 2 + kPinPitch / 2;
    auto place = [](QWidget* child, qreal x, int y) {
        child->move(qRound(x - child->width() / 2.0), y - child->height() / 2);
    };
    // Right to left on both rows; the lower row sits half a pitch inwards.
    for (int number = 1; number <= kUpperRowPins; ++number)
        place(pin(number), centreX + (7 - number) * kPinPitch, upperY);
    for (int number = 14; number <= kPinCount; ++number)
        place(pin(number), centreX + (19.5 - number) * kPinPitch, lowerY);

    // The labels sit beyond the outermost pins: 6 × 30 + 48 = 228 px on the upper row and 5.5 × 30
    // + 40 = 205 px on the lower.
    const qreal upperEnd = 6 * kPinPitch + 48;
    const qreal lowerEnd = 5.5 * kPinPitch + 40;
    place(label13_, centreX - upperEnd, upperY);
    place(label1_, centreX + upperEnd, upperY);
    place(label25_, centreX - lowerEnd, lowerY);
    place(label14_, centreX + lowerEnd, lowerY);
}

// A trapezoid wider on top. At inset 0 the upper half-width is 180 + 22 = 202 and the lower one
// 165 + 13.2 = 178.2; a negative inset grows it.
QPolygonF ConnectorPicture::ShellOutline(qreal inset) const {
    const qreal centreX = width() / 2.0;
    const qreal top = height() / 2.0 - kPinPitch - 4 + inset;
    const qreal bottom = height() / 2.0 + kPinPitch + 4 - inset;
    const qreal upperHalf = 6 * kPinPitch + kPinDiameter - inset;
    const qreal lowerHalf = 5.5 * kPinPitch + kPinDiameter * 0.6 - inset;
    return QPolygonF({QPointF(centreX - upperHalf, top), QPointF(centreX + upperHalf, top),
                      QPointF(centreX + lowerHalf, bottom), QPointF(centreX - lowerHalf, bottom)});
}

void ConnectorPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Metal shell, then the dark insulator that carries the pins.
    QPainterPath shell;
    // The shell, grown by 8 px, is drawn first so that the insulator drawn over it at inset 0
    // leaves an 8-px metal band showing.
    shell.addPolygon(ShellOutline(-8));
    shell.closeSubpath();
    painter.setPen(QPen(QColor(60, 64, 76), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient metal(0, 0, 0, height());
    metal.setColorAt(0.0, QColor(215, 220, 230));
    metal.setColorAt(1.0, QColor(140, 146, 160));
    painter.setBrush(metal);
    painter.drawPath(shell);

    QPainterPath insulator;
    insulator.addPolygon(ShellOutline(0));
    insulator.closeSubpath();
    painter.setPen(QPen(QColor(25, 27, 34), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(48, 52, 64));
    painter.drawPath(insulator);

    // The two mounting holes beside the shell.
    painter.setPen(QPen(QColor(60, 64, 76), 2));
    painter.setBrush(QColor(30, 32, 40));
    // 180 + 22 + 56 = 258 px from the centre, clear of the shell's widest half-width of 210.
    const qreal holeX = 6 * kPinPitch + kPinDiameter + 56;
    const qreal holeY = height() / 2.0;
    painter.drawEllipse(QPointF(width() / 2.0 - holeX, holeY), 7, 7);
    painter.drawEllipse(QPointF(width() / 2.0 + holeX, holeY), 7, 7);
}

}  // namespace zembrix::ui
