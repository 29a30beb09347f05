#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <array>
#include <cstdint>

class QLabel;

namespace zembrix::ui {

// How a pin of the connector is drawn: every pin starts neutral; the data pins then show whether
// their line is high (lit) or low (unlit).
enum class PinLook { kNeutral, kLit, kUnlit };

// One round pin of the connector. Only the data pins react to a click; the others are there to be
// read (their tooltip names the register bit behind them).
class PinButton : public QAbstractButton {
    Q_OBJECT
  public:
    PinButton(int pinNumber, QWidget* parent);

    int pinNumber() const { return pinNumber_; }
    PinLook look() const { return look_; }
    void SetLook(PinLook look);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

  private:
    int pinNumber_;
    PinLook look_ = PinLook::kNeutral;
    bool pointerOver_ = false;
};

// The 25-pin parallel-port connector seen from the front: pins 1..13 on the upper row and 14..25 on
// the lower row, both numbered from right to left, on a D-shaped shell.
class ConnectorPicture : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPinCount = 25;
    static constexpr int kDataBitCount = 8;

    explicit ConnectorPicture(QWidget* parent = nullptr);

    // number 1..25
    PinButton* pin(int number) const { return pins_.at(number - 1); }
    static int PinOfDataBit(int bit) { return bit + 2; }
    static QString PinTooltip(int number);

    // Pin Di lit when bit i of `value` is 1, unlit when 0. UI thread only.
    void ShowDataBits(uint8_t value);

    QSize sizeHint() const override;

  signals:
    // A click on the pin of data line D0..D7.
    void dataPinClicked(int bit);

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    void PlaceChildren();
    QPolygonF ShellOutline(qreal inset) const;

    std::array<PinButton*, kPinCount> pins_{};
    QLabel* label1_;
    QLabel* label13_;
    QLabel* label14_;
    QLabel* label25_;
};

}  // namespace zembrix::ui
