#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace zembrix::ui {

// Layout positions are given in dialog units of an 8-point font; one unit is 3/2 pixel across
// and 13/8 pixel down, which is what the skin bitmaps are drawn for.
constexpr int DuX(int units) { return units * 3 / 2; }
constexpr int DuY(int units) { return units * 13 / 8; }
inline QPoint DuPoint(int x, int y) { return {DuX(x), DuY(y)}; }
inline QSize DuSize(int w, int h) { return {DuX(w), DuY(h)}; }
inline QRect DuRect(int x, int y, int w, int h) { return {DuPoint(x, y), DuSize(w, h)}; }

}  // namespace zembrix::ui
