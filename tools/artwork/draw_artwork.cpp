// Draws every image of the Zembrix skin and writes it as <resource number>.png, plus the Qt
// resource file that lists them; with ICON_DIR also the program icon at the icon theme's sizes.
// Usage: draw_artwork OUTPUT_DIR [ICON_DIR]
//
// Skin bitmaps (the window shapes, the image strips) use magenta RGB(255, 0, 255) for "nothing
// here"; the icons (tab captions, buttons, lamps) carry an alpha channel instead.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

const QColor kPanel(84, 89, 115);     // the panel colour under every white label
const QColor kPanelDark(52, 56, 76);  // window body
const QColor kPanelDeep(38, 41, 57);  // recesses
const QColor kEdgeLight(150, 158, 196);
const QColor kAccent(92, 170, 255);  // infrared-beam blue used for highlights
// ToKeyed writes this key colour for every uncovered pixel, and it nudges art pixels off this
// exact value.
const QRgb kMagenta = qRgb(255, 0, 255);

// Set once in main before any drawing. Save and WriteQrc join it with their file names.
QString gOutDir;
// Every saved image by resource number. The std::map keeps WriteQrc's list in ascending number
// order, and saving a number twice leaves one entry.
std::map<int, QString> gWritten;

// Every drawing starts fully transparent, so pixels nothing paints keep alpha 0 and turn magenta
// once ToKeyed runs.
QImage NewImage(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Writes <id>.png into gOutDir and records the name for the resource file. A failed write ends the
// program with status 1, so WriteQrc never runs on a partial set.
void Save(int id, const QImage& image) {
    QString name = QString::number(id) + ".png";
    if (!image.save(gOutDir + "/" + name)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        std::exit(1);
    }
    gWritten[id] = name;
}

// Turns an alpha image into a magenta-keyed bitmap: pixels at least half covered become opaque
// (edge pixels blended over `edge`), the rest magenta.
QImage ToKeyed(const QImage& art, QColor edge) {
    // RGB32 has no alpha channel, so the loop below must assign every pixel.
    QImage out(art.size(), QImage::Format_RGB32);
    // Converting to non-premultiplied ARGB32 gives full colour channels, so the blend below
    // weights colour by alpha only once.
    QImage src = art.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            int a = qAlpha(in[x]);
            // The threshold is 128: a pixel with alpha 127 becomes magenta, and one with 128 stays
            // as art.
            if (a < 128) {
                dst[x] = kMagenta;
                continue;
            }
            // Blends the art colour over the edge colour by alpha in integer arithmetic. For
            // example, a = 200, channel 255 and edge 24 give (51000 + 1320) / 255 = 205. With a =
            // 255 the channel comes back unchanged.
            auto mix = [a](int c, int e) { return (c * a + e * (255 - a)) / 255; };
            QRgb c = qRgb(mix(qRed(in[x]), edge.red()), mix(qGreen(in[x]), edge.green()),
                          mix(qBlue(in[x]), edge.blue()));
            if (c == kMagenta) c = qRgb(254, 0, 254);  // never let art become "transparent" by accident
            dst[x] = c;
        }
    }
    return out;
}

// The family is fixed by name. Full hinting snaps glyphs to pixels at the small sizes used here.
QFont SansFont(int pixelSize, bool bold) {
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void Antialias(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// Shades from r's top edge to its bottom edge. Every vertical fill in this file uses it.
QLinearGradient Vertical(QRectF r, QColor top, QColor bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// The infrared mark of the logo: a small emitter with three arcs.
void DrawBeamMark(QPainter& p, QPointF at, double size, QColor colour) {
    p.save();
    p.translate(at);
    // The mark's shapes sit on a 32-unit grid, so scaling by size / 32 makes it `size` pixels
    // across. For example, 26 gives a scale of 0.8125.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(8, 16), 4.5, 4.5);
    QPen pen(colour, 2.6, Qt::SolidLine, Qt::RoundCap);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        pen.setColor(QColor(colour.red(), colour.green(), colour.blue(), 255 - i * 60));
        p.setPen(pen);
        double r = 8 + i * 6;
        // drawArc takes sixteenths of a degree: each arc starts at -50° and sweeps 100°, opening
        // rightward around the dot at (8, 16). The radii are 8, 14 and 20, with alpha 255, 195 and
        // 135.
        p.drawArc(QRectF(8 - r, 16 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
    p.restore();
}

// ----- Skins ---------------------------------------------------------------------------------

void DrawMainSkin() {  // 240: the main window, 647 x 594
    const int w = 647, h = 594;
    QImage art = NewImage(w, h);
    QPainter p(&art);
    Antialias(p);
    // The half-pixel inset puts the 1-pixel outline on pixel centres inside the image.
    QRectF outer(0.5, 0.5, w - 1, h - 1);
    QPainterPath shape;
    shape.addRoundedRect(outer, 22, 22);
    p.fillPath(shape, Vertical(outer, QColor(64, 69, 94), QColor(40, 43, 60)));
    p.setPen(QPen(QColor(24, 26, 36), 1.0));
    p.drawPath(shape);
    QPainterPath inner;
    inner.addRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), 20, 20);
    p.setPen(QPen(QColor(120, 128, 168, 170), 1.2));
    p.drawPath(inner);

    // Title band with the word mark.
    QRectF band(3, 3, w - 6, 34);
    QPainterPath bandPath;
    bandPath.addRoundedRect(band, 19, 19);
    // The rectangle over the band's lower half squares off its bottom corners. simplified() merges
    // both shapes into one outline before the fill.
    bandPath.addRect(QRectF(3, 20, w - 6, 17));
    p.fillPath(bandPath.simplified(), Vertical(band, QColor(86, 94, 132), QColor(54, 58, 80)));
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawLine(QPointF(22, 4.5), QPointF(w - 22, 4.5));
    DrawBeamMark(p, QPointF(16, 5), 26, kAccent);
    p.setPen(Qt::white);
    p.setFont(SansFont(17, true));
    p.drawText(QRectF(48, 4, 200, 28), Qt::AlignVCenter | Qt::AlignLeft, "Zembrix");
    p.setPen(QColor(176, 184, 220));
    p.setFont(SansFont(10, false));
    // The subtitle starts at x 136, to the right of the bold word mark that begins at 48.
    p.drawText(QRectF(136, 9, 260, 24), Qt::AlignVCenter | Qt::AlignLeft, "infrared remote control receiver");
    // Recess behind the two window buttons.
    QRectF wb(567, 1, 74, 25);
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.setBrush(QColor(30, 33, 46, 200));
    p.drawRoundedRect(wb, 9, 9);

    // Tab rail and the frame of the page area (pages sit at 18, 73 and are 608 x 425).
    QRectF rail(12, 40, w - 24, 35);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 33, 46));
    p.drawRoundedRect(rail, 8, 8);
    // This frame surrounds the 608 x 425 pages at (18, 73) with 3 pixels on the left, top and
    // right and 2 at the bottom: 15 + 614 = 629 against 18 + 608 = 626, and 70 + 430 = 500 against
    // 73 + 425 = 498.
    QRectF pageFrame(15, 70, 614, 430);
    p.setBrush(QColor(26, 28, 40));
    p.setPen(QPen(QColor(110, 118, 158), 1));
    p.drawRoundedRect(pageFrame, 12, 12);

    // Status panel: the solid panel colour under the white labels, a lamp well on the left.
    QRectF status(14, 500, w - 28, 86);
    QPainterPath statusPath;
    statusPath.addRoundedRect(status, 12, 12);
    p.fillPath(statusPath, kPanel);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(150, 158, 196), 1));
    p.drawPath(statusPath);
    p.setPen(QPen(QColor(30, 33, 46, 160), 1));
    p.drawRoundedRect(status.adjusted(1.5, 1.5, -1.5, -1.5), 11, 11);
    QRectF well(44, 511, 44, 44);
    // The well is dark at its centre and lightens only in its last fifth, so it reads as a recess.
    QRadialGradient wellGradient(well.center(), 22);
    wellGradient.setColorAt(0, QColor(24, 26, 36));
    wellGradient.setColorAt(0.8, QColor(44, 47, 64));
    wellGradient.setColorAt(1, QColor(120, 128, 168));
    p.setPen(Qt::NoPen);
    p.setBrush(wellGradient);
    p.drawEllipse(well);
    p.setPen(QColor(200, 206, 232));
    p.setFont(SansFont(9, true));
    p.drawText(QRectF(26, 560, 80, 14), Qt::AlignCenter, "SIGNAL");
    // Column separators between lamp, the two text columns and the group chooser.
    p.setPen(QPen(QColor(40, 43, 60, 200), 1));
    for (double x : {99.0, 296.0, 484.0}) p.drawLine(QPointF(x, 512), QPointF(x, 572));
    p.setPen(QPen(QColor(255, 255, 255, 50), 1));
    // Each separator is a dark line with a faint light line one pixel to its right, which draws a
    // groove.
    for (double x : {100.0, 297.0, 485.0}) p.drawLine(QPointF(x, 512), QPointF(x, 572));
    p.end();
    // Keying over the outline's dark colour gives antialiased border pixels a dark rim instead of
    // a magenta tint.
    Save(240, ToKeyed(art, QColor(24, 26, 36)));
}

void DrawPageSkin() {  // 241: every page, 608 x 425
    const int w = 608, h = 425;
    QImage art = NewImage(w, h);
    QPainter p(&art);
    Antialias(p);
    QRectF r(0.5, 0.5, w - 1, h - 1);
    QPainterPath shape;
    shape.addRoundedRect(r, 10, 10);
    p.fillPath(shape, kPanel);
    // A soft lift at the top edge where the lit tab joins the page.
    QLinearGradient top(QPointF(0, 0), QPointF(0, 10));
    top.setColorAt(0, QColor(255, 255, 255, 40));
    top.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(shape, top);
    p.setPen(QPen(QColor(128, 136, 176), 1));
    p.drawPath(shape);
    p.end();
    // The edge colour equals the page frame's fill in the main skin, so keyed edge pixels blend
    // into what lies around the page.
    Save(241, ToKeyed(art, QColor(26, 28, 40)));
}

// ----- Tabs, window buttons, page buttons ------------------------------------------------------

void DrawTab(int id, int w, int h, const QString& caption, bool lit) {
    QImage image = NewImage(w, h);
    QPainter p(&image);
    Antialias(p);
    // The rectangle starts at y 2 and ends at y h + 0.5, below the last image row. For h = 30 it
    // spans 2 to 30.5, so the tab's bottom outline is never drawn where it joins the page.
    QRectF r(1, 2, w - 2, h - 1.5);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    // Covering the lower half with a plain rectangle squares off the bottom corners. Only the top
    // corners stay round.
    path.addRect(QRectF(1, h / 2.0, w - 2, h / 2.0));
    path = path.simplified();
    if (lit) {
        p.fillPath(path, Vertical(r, QColor(128, 138, 186), kPanel));
        p.setPen(QPen(QColor(180, 190, 236), 1));
    } else {
        p.fillPath(path, Vertical(r, QColor(66, 71, 96), QColor(48, 52, 71)));
        p.setPen(QPen(QColor(96, 103, 138), 1));
    }
    p.drawPath(path);
    if (lit) {  // the beam-blue underline of the chosen tab's caption
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(w * 0.2, 4, w * 0.6, 2.5), 1.2, 1.2);
    }
    p.setFont(SansFont(12, true));
    p.setPen(lit ? QColor(255, 255, 255) : QColor(176, 183, 214));
    // The text box starts 4 pixels down, so the caption is centred below the top edge where the
    // lit underline sits.
    p.drawText(QRectF(0, 4, w, h - 4), Qt::AlignCenter, caption);
    p.end();
    // Tabs keep their alpha channel and are saved without keying.
    Save(id, image);
}

void DrawWindowButton(int id, int w, int h, bool close, bool lit) {
    QImage image = NewImage(w, h);
    QPainter p(&image);
    Antialias(p);
    QRectF r(1, 1, w - 2, h - 2);
    // A lit close button is red and a lit minimise button is blue. Both unlit states share one
    // grey.
    QColor top = lit ? (close ? QColor(232, 86, 80) : QColor(110, 126, 190)) : QColor(74, 80, 108);
    QColor bottom = lit ? (close ? QColor(170, 40, 40) : QColor(70, 82, 140)) : QColor(52, 56, 76);
    p.setPen(QPen(lit ? QColor(255, 255, 255, 120) : QColor(110, 118, 158), 1));
    p.setBrush(Vertical(r, top, bottom));
    p.drawRoundedRect(r, 6, 6);
    QPen glyph(lit ? Qt::white : QColor(200, 206, 232), 2.0, Qt::SolidLine, Qt::RoundCap);
    p.setPen(glyph);
    QPointF c = r.center();
    // Close draws an 8 x 8 cross through the centre. Otherwise a 10-pixel bar sits 4 pixels below
    // it.
    if (close) {
        p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
    } else {
        p.drawLine(c + QPointF(-5, 4), c + QPointF(5, 4));
    }
    p.end();
    Save(id, image);
}

using Glyph = std::function<void(QPainter&, QRectF)>;

void DrawPageButton(int id, int w, int h, const QString& caption, const Glyph& glyph, bool lit) {
    QImage image = NewImage(w, h);
    QPainter p(&image);
    Antialias(p);
    QRectF r(1.5, 1.5, w - 3, h - 3);
    // The corner radius follows the height. For example, h = 37 gives about 14.2, and 42 gives
    // about 16.2.
    double radius = h / 2.6;
    if (lit) {
        // The glow ring lies one pixel outside the body, inside the 1.5-pixel margin left free for
        // it.
        QRectF glow = r.adjusted(-1, -1, 1, 1);
        p.setPen(QPen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 150), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(glow, radius + 1, radius + 1);
    }
    p.setPen(QPen(lit ? QColor(200, 212, 250) : QColor(140, 148, 186), 1));
    p.setBrush(lit ? Vertical(r, QColor(132, 144, 196), QColor(82, 92, 136))
                   : Vertical(r, QColor(104, 110, 142), QColor(62, 67, 90)));
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QPen(QColor(255, 255, 255, lit ? 90 : 50), 1));
    p.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));

    // The glyph square is 52% of the height. The font is 36% of the height but never under 11
    // pixels. For example, h = 37 gives g = 19.24 and a 13-pixel font, and h = 32 gives 16.64 and
    // 11.
    double g = h * 0.52;
    QFont font = SansFont(std::max(11, int(h * 0.36)), true);
    QFontMetricsF metrics(font);
    double textWidth = metrics.horizontalAdvance(caption);
    double total = g + 7 + textWidth;
    // Centres glyph, 7-pixel gap and caption as one group. For example, w = 111 with g = 19.24 and
    // a 40-pixel caption gives x0 = (111 - 66.24) / 2 = 22.38.
    double x0 = (w - total) / 2;
    glyph(p, QRectF(x0, (h - g) / 2, g, g));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(x0 + g + 7, 0, textWidth + 2, h), Qt::AlignVCenter | Qt::AlignLeft, caption);
    p.end();
    Save(id, image);
}

void GlyphPlus(QPainter& p, QRectF r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 200, 110));
    p.drawEllipse(r);
    // The stroke width scales with the glyph box, so every button size gets the same proportions.
    p.setPen(QPen(Qt::white, r.width() / 7, Qt::SolidLine, Qt::RoundCap));
    QPointF c = r.center();
    double a = r.width() * 0.27;
    p.drawLine(c + QPointF(-a, 0), c + QPointF(a, 0));
    p.drawLine(c + QPointF(0, -a), c + QPointF(0, a));
}

void GlyphCross(QPainter& p, QRectF r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(222, 72, 72));
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, r.width() / 7, Qt::SolidLine, Qt::RoundCap));
    QPointF c = r.center();
    double a = r.width() * 0.2;
    p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
    p.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
}

void GlyphRecord(QPainter& p, QRectF r) {
    p.setPen(QPen(Qt::white, r.width() / 10));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    QRadialGradient dot(r.center(), r.width() * 0.3);
    dot.setColorAt(0, QColor(255, 130, 120));
    dot.setColorAt(1, QColor(210, 40, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(r.center(), r.width() * 0.26, r.width() * 0.26);
}

void GlyphArrowTray(QPainter& p, QRectF r, bool in) {
    QPen pen(Qt::white, r.width() / 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    double l = r.left() + 2, rt = r.right() - 2, b = r.bottom() - 1;
    // An open-topped tray whose sides rise 32% of the box height from a baseline one pixel above
    // the bottom.
    p.drawPolyline(QPolygonF({QPointF(l, b - r.height() * 0.32), QPointF(l, b), QPointF(rt, b),
                              QPointF(rt, b - r.height() * 0.32)}));
    QPointF c(r.center().x(), 0);
    double top = r.top() + 1, tip = b - r.height() * 0.3;
    pen.setColor(in ? QColor(120, 220, 140) : QColor(130, 190, 255));
    p.setPen(pen);
    // The incoming arrow points down with its tip at 30% of the height above the baseline. The
    // outgoing arrow points up with its head at the top.
    if (in) {
        p.drawLine(QPointF(c.x(), top), QPointF(c.x(), tip));
        p.drawPolyline(
            QPolygonF({QPointF(c.x() - 5, tip - 5), QPointF(c.x(), tip), QPointF(c.x() + 5, tip - 5)}));
    } else {
        p.drawLine(QPointF(c.x(), tip), QPointF(c.x(), top));
        p.drawPolyline(
            QPolygonF({QPointF(c.x() - 5, top + 5), QPointF(c.x(), top), QPointF(c.x() + 5, top + 5)}));
    }
}

void GlyphDisk(QPainter& p, QRectF r, bool pen) {
    QRectF d = r.adjusted(1, 1, -1, -1);
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(QColor(70, 120, 210));
    QPainterPath body;
    // The disk body is a square with its top-right corner cut off at 22% of each side.
    body.moveTo(d.topLeft());
    body.lineTo(d.right() - d.width() * 0.22, d.top());
    body.lineTo(d.right(), d.top() + d.height() * 0.22);
    body.lineTo(d.bottomRight());
    body.lineTo(d.bottomLeft());
    body.closeSubpath();
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 236, 250));
    p.drawRect(QRectF(d.left() + d.width() * 0.22, d.top() + 1, d.width() * 0.46, d.height() * 0.3));
    p.drawRect(QRectF(d.left() + d.width() * 0.18, d.top() + d.height() * 0.56, d.width() * 0.64,
                      d.height() * 0.36));
    // The pen stroke across the lower-right corner is what tells Save As apart from Save.
    if (pen) {
        p.setPen(QPen(QColor(255, 200, 80), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(d.right() - 1, d.bottom() - 9), QPointF(d.right() - 8, d.bottom() - 2));
    }
}

// ----- Small images ----------------------------------------------------------------------------

void DrawLamp(int id, QColor core, QColor rim, bool glow) {
    const int s = 24;
    QImage image = NewImage(s, s);
    QPainter p(&image);
    Antialias(p);
    QPointF c(s / 2.0, s / 2.0);
    if (glow) {
        // Between the centre and 55% of the radius the halo keeps alpha 150, then it fades to
        // nothing at the image edge.
        QRadialGradient halo(c, s / 2.0);
        halo.setColorAt(0.55, QColor(core.red(), core.green(), core.blue(), 150));
        halo.setColorAt(1, QColor(core.red(), core.green(), core.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(c, s / 2.0, s / 2.0);
    }
    p.setPen(QPen(QColor(20, 22, 30), 1));
    p.setBrush(QColor(120, 124, 140));
    // A grey socket of radius 8.5 with a dark rim lies under the bulb of radius 7.
    p.drawEllipse(c, 8.5, 8.5);
    // Offsetting the gradient's centre up and left puts the lit side of the bulb at the top left,
    // where the highlight spot sits.
    QRadialGradient bulb(c + QPointF(-2.5, -2.5), 9);
    bulb.setColorAt(0, core.lighter(170));
    bulb.setColorAt(0.5, core);
    bulb.setColorAt(1, rim);
    p.setPen(Qt::NoPen);
    p.setBrush(bulb);
    p.drawEllipse(c, 7, 7);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(c + QPointF(-2.6, -2.8), 2.2, 1.5);
    p.end();
    Save(id, image);
}

void DrawGroupStrip() {  // 152: red diamond, three coloured balls, blue arrow; 16 x 16 each
    // Three 16 x 16 cells side by side, drawn at x offsets 0, 16 and 32 into one strip.
    QImage art = NewImage(48, 16);
    QPainter p(&art);
    Antialias(p);
    p.setPen(QPen(QColor(120, 10, 10), 0.8));
    p.setBrush(Vertical(QRectF(0, 1, 16, 14), QColor(255, 110, 100), QColor(200, 20, 20)));
    p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 8), QPointF(8, 14.5), QPointF(1.5, 8)}));
    auto ball = [&](QPointF c, QColor colour) {
        QRadialGradient g(c + QPointF(-1.2, -1.2), 4.2);
        g.setColorAt(0, colour.lighter(170));
        g.setColorAt(1, colour.darker(130));
        p.setPen(QPen(colour.darker(200), 0.6));
        p.setBrush(g);
        p.drawEllipse(c, 3.6, 3.6);
    };
    ball(QPointF(16 + 8, 4.6), QColor(230, 50, 50));
    ball(QPointF(16 + 4.4, 11.2), QColor(40, 180, 70));
    ball(QPointF(16 + 11.6, 11.2), QColor(50, 100, 230));
    p.setPen(QPen(QColor(10, 40, 120), 0.8));
    p.setBrush(Vertical(QRectF(32, 2, 16, 12), QColor(110, 170, 255), QColor(30, 90, 220)));
    p.drawPolygon(QPolygonF({QPointF(33.5, 5.5), QPointF(40, 5.5), QPointF(40, 2), QPointF(46.5, 8),
                             QPointF(40, 14), QPointF(40, 10.5), QPointF(33.5, 10.5)}));
    p.end();
    // Unlike the other icons, this strip is keyed on magenta.
    Save(152, ToKeyed(art, QColor(200, 200, 210)));
}

// A small remote control: the image of a learned key in lists.
void DrawRemote(QPainter& p, QRectF r) {
    p.setPen(QPen(QColor(20, 22, 30), 1));
    p.setBrush(Vertical(r, QColor(90, 96, 120), QColor(40, 43, 58)));
    // The corner radius and every button size scale with the body's width, so the same drawing
    // serves 9- to 18-pixel remotes.
    p.drawRoundedRect(r, r.width() * 0.3, r.width() * 0.3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 60, 60));
    double b = r.width() * 0.22;
    // A red button at 20% of the height, then a 3 x 2 grid of grey buttons from 45% downward.
    p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.2), b, b);
    p.setBrush(QColor(210, 214, 230));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col)
            p.drawEllipse(QPointF(r.left() + r.width() * (0.32 + 0.36 * col),
                                  r.top() + r.height() * (0.45 + 0.17 * row)),
                          b * 0.6, b * 0.6);
}

void DrawKeyImages() {
    {  // 201: 17 x 18, the key lists with images
        QImage art = NewImage(17, 18);
        QPainter p(&art);
        Antialias(p);
        DrawRemote(p, QRectF(4, 0.5, 9, 17));
        p.end();
        Save(201, ToKeyed(art, QColor(200, 200, 210)));
    }
    {  // 153: 26 x 26, the learned-key list
        QImage art = NewImage(26, 26);
        QPainter p(&art);
        Antialias(p);
        DrawBeamMark(p, QPointF(12, 1), 14, QColor(60, 140, 240));
        p.save();
        // The rectangle below is centred on the origin, so rotating after translating tilts the
        // remote about its own centre at (11, 14).
        p.translate(11, 14);
        p.rotate(-35);
        DrawRemote(p, QRectF(-5.5, -11, 11, 22));
        p.restore();
        p.end();
        Save(153, ToKeyed(art, QColor(200, 200, 210)));
    }
}

// The program icon at `s` pixels square, drawn on its 64-pixel grid.
QImage ProgramIcon(int s) {
    QImage image = NewImage(s, s);
    QPainter p(&image);
    Antialias(p);
    // Drawn on a 64-unit grid, so a 16-pixel icon draws at scale 0.25 and a 256-pixel icon at 4.
    p.scale(s / 64.0, s / 64.0);
    QRectF r(2, 2, 60, 60);
    p.setPen(QPen(QColor(24, 26, 36), 1.5));
    p.setBrush(Vertical(r, QColor(104, 112, 152), QColor(44, 47, 66)));
    p.drawRoundedRect(r, 14, 14);
    p.save();
    p.translate(22, 36);
    p.rotate(-30);
    DrawRemote(p, QRectF(-9, -22, 18, 40));
    p.restore();
    DrawBeamMark(p, QPointF(24, 4), 36, kAccent);
    p.end();
    return image;
}

// This 64-pixel render joins the resource set. The theme icons bypass Save and stay out of
// gWritten and the qrc.
void DrawWindowIcon() { Save(128, ProgramIcon(64)); }  // 128: the program icon

// The same icon for the desktop's icon theme: ICON_DIR/<n>x<n>/zembrix.png.
void DrawThemeIcons(const QString& iconDir) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1/%2x%2").arg(iconDir).arg(size);
        // mkpath's result is not checked here; a folder that cannot be made shows up as the save
        // failure below, which exits with status 1.
        QDir().mkpath(folder);
        if (!ProgramIcon(size).save(folder + "/zembrix.png")) {
            std::fprintf(stderr, "cannot write %s/zembrix.png\n", qPrintable(folder));
            std::exit(1);
        }
    }
}

// ----- Parallel port connector and pins --------------------------------------------------------

void DrawConnector() {  // 320: the 25-pin connector behind the pin buttons, 400 x 96
    const int w = 400, h = 96;
    QImage art = NewImage(w, h);
    QPainter p(&art);
    Antialias(p);
    QPainterPath shell;
    // The shell is a trapezoid whose sides run inward from 6 pixels at the top to 26 at the
    // bottom.
    shell.moveTo(6, 8);
    shell.lineTo(w - 6, 8);
    shell.lineTo(w - 26, h - 8);
    shell.lineTo(26, h - 8);
    shell.closeSubpath();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(2, 4, w - 4, h - 8), 16, 16);
    p.setPen(QPen(QColor(30, 32, 40), 1.5));
    p.setBrush(Vertical(QRectF(0, 4, w, h - 8), QColor(200, 204, 214), QColor(120, 124, 138)));
    p.drawPath(shell);
    p.setBrush(Vertical(QRectF(0, 12, w, h - 24), QColor(34, 36, 46), QColor(58, 62, 78)));
    QPainterPath insert;
    insert.moveTo(18, 16);
    insert.lineTo(w - 18, 16);
    insert.lineTo(w - 34, h - 16);
    insert.lineTo(34, h - 16);
    insert.closeSubpath();
    // The dark insert follows the shell's slope 12 to 8 pixels further in, leaving a metal border
    // around it.
    p.drawPath(insert);
    p.end();
    Save(320, ToKeyed(art, QColor(60, 62, 70)));
}

void DrawPin(int id, QColor face, QColor rim) {
    const int s = 18;
    QImage image = NewImage(s, s);
    QPainter p(&image);
    Antialias(p);
    QPointF c(s / 2.0, s / 2.0);
    p.setPen(QPen(QColor(16, 18, 24), 1));
    p.setBrush(QColor(24, 26, 34));
    // A dark socket of radius 8 shows as a ring around the coloured face of radius 6.
    p.drawEllipse(c, 8, 8);
    QRadialGradient g(c + QPointF(-1.6, -1.6), 7);
    g.setColorAt(0, face.lighter(160));
    g.setColorAt(0.6, face);
    g.setColorAt(1, rim);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, 6, 6);
    p.end();
    Save(id, image);
}

// ----- Target window finder ----------------------------------------------------------------------

void DrawFinderFrame(QPainter& p, int s) {
    p.setPen(QPen(QColor(20, 22, 30), 1));
    p.setBrush(Vertical(QRectF(0, 0, s, s), QColor(232, 234, 242), QColor(188, 192, 206)));
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), 4, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(120, 124, 140), 1));
    p.drawRoundedRect(QRectF(3.5, 3.5, s - 7, s - 7), 3, 3);
}

void DrawCrosshair(QPainter& p, QPointF c, double r) {
    p.setPen(QPen(QColor(200, 30, 30), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 0.62, r * 0.62);
    p.setPen(QPen(QColor(20, 22, 30), 1.4));
    // Each arm stops 2.5 pixels from the centre, leaving the aimed point itself clear.
    p.drawLine(c + QPointF(-r, 0), c + QPointF(-2.5, 0));
    p.drawLine(c + QPointF(2.5, 0), c + QPointF(r, 0));
    p.drawLine(c + QPointF(0, -r), c + QPointF(0, -2.5));
    p.drawLine(c + QPointF(0, 2.5), c + QPointF(0, r));
}

void DrawFinder() {
    const int s = 32;
    {  // 330: finder icon in its frame
        QImage image = NewImage(s, s);
        QPainter p(&image);
        Antialias(p);
        DrawFinderFrame(p, s);
        DrawCrosshair(p, QPointF(16, 16), 11);
        p.end();
        Save(330, image);
    }
    {  // 331: the frame with the icon lifted out
        QImage image = NewImage(s, s);
        QPainter p(&image);
        Antialias(p);
        DrawFinderFrame(p, s);
        p.end();
        Save(331, image);
    }
    {  // 332: the finder cursor, hot spot in the centre
        QImage image = NewImage(s, s);
        QPainter p(&image);
        Antialias(p);
        // A wide, translucent white ring is drawn first, under the 14-pixel crosshair.
        p.setPen(QPen(QColor(255, 255, 255, 200), 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(16, 16), 8.5, 8.5);
        DrawCrosshair(p, QPointF(16, 16), 14);
        p.end();
        Save(332, image);
    }
}

void WriteQrc() {
    QFile file(gOutDir + "/skin.qrc");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write skin.qrc\n");
        std::exit(1);
    }
    QTextStream out(&file);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/skin\">\n";
    // Lists only names recorded by Save, as paths relative to the qrc's folder under the /skin
    // prefix.
    for (const auto& [id, name] : gWritten) out << "        <file>" << name << "</file>\n";
    out << "    </qresource>\n</RCC>\n";
}

}  // namespace

int main(int argc, char** argv) {
    // The application object must exist before any font or text drawing.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_artwork OUTPUT_DIR [ICON_DIR]\n");
        // Status 2 is for a usage error, while write failures elsewhere exit with 1.
        return 2;
    }
    gOutDir = QString::fromLocal8Bit(argv[1]);
    // The result is not checked; a folder that cannot be made surfaces as the first Save's
    // failure.
    QDir().mkpath(gOutDir);

    DrawMainSkin();
    DrawPageSkin();

    struct Tab {
        int lit, dark, w;
        const char* caption;
    };
    // Widths are the tab buttons' sizes: dialog units x 3/2, 19 units high = 30 pixels.
    for (const Tab& t :
         {Tab{246, 245, 163, "Application Control"}, Tab{248, 247, 142, "Device Control"},
          Tab{250, 249, 117, "Learn Key"}, Tab{242, 251, 91, "Settings"}, Tab{244, 243, 72, "About"}}) {
        // The lit and dark images of each tab share width and caption and differ only in colouring
        // and underline.
        DrawTab(t.lit, t.w, 30, t.caption, true);
        DrawTab(t.dark, t.w, 30, t.caption, false);
    }
    // Minimise buttons are 31 wide and close buttons 33, both 17 high.
    DrawWindowButton(258, 31, 17, false, true);
    DrawWindowButton(261, 31, 17, false, false);
    DrawWindowButton(260, 33, 17, true, true);
    DrawWindowButton(259, 33, 17, true, false);

    struct Button {
        int lit, dark, w, h;
        const char* caption;
        Glyph glyph;
    };
    const Button buttons[] = {
        {264, 263, 100, 32, "Add", GlyphPlus},
        {266, 265, 111, 37, "Delete", GlyphCross},
        {262, 267, 111, 37, "New", GlyphRecord},
        {308, 315, 108, 42, "Import", [](QPainter& p, QRectF r) { GlyphArrowTray(p, r, true); }},
        {306, 307, 111, 37, "Export", [](QPainter& p, QRectF r) { GlyphArrowTray(p, r, false); }},
        {312, 311, 111, 37, "Save", [](QPainter& p, QRectF r) { GlyphDisk(p, r, false); }},
        {314, 313, 111, 37, "Save As", [](QPainter& p, QRectF r) { GlyphDisk(p, r, true); }},
    };
    for (const Button& b : buttons) {
        // The lit and dark images of each page button share size, caption and glyph.
        DrawPageButton(b.lit, b.w, b.h, b.caption, b.glyph, true);
        DrawPageButton(b.dark, b.w, b.h, b.caption, b.glyph, false);
    }

    DrawLamp(143, QColor(240, 40, 40), QColor(120, 0, 0), true);
    DrawLamp(144, QColor(40, 230, 70), QColor(0, 100, 20), true);
    DrawLamp(145, QColor(50, 120, 60), QColor(16, 50, 20), false);
    DrawLamp(146, QColor(130, 134, 146), QColor(60, 62, 70), false);
    DrawGroupStrip();
    DrawKeyImages();
    DrawWindowIcon();
    DrawConnector();
    DrawPin(321, QColor(200, 170, 80), QColor(110, 86, 30));  // neutral: brass
    DrawPin(322, QColor(60, 240, 90), QColor(0, 110, 30));    // data bit 1
    DrawPin(323, QColor(70, 74, 90), QColor(30, 32, 40));     // data bit 0
    DrawFinder();
    // Runs after every Save so the list is complete. The theme icons after it are never listed.
    WriteQrc();
    if (argc > 2) DrawThemeIcons(QString::fromLocal8Bit(argv[2]));
    // The count comes from gWritten, so it excludes the theme icons.
    std::printf("wrote %zu images to %s\n", gWritten.size(), qPrintable(gOutDir));
    return 0;
}
