// Draws every button icon, the logo and the application icons of the program as PNG files.
// Usage: icongen <resources folder>; writes button/*.png, logo/logo.png and icons/*.png.
#include "privateruntimefolder.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <QtMath>

#include <functional>

namespace {

// Side of the square canvas that the button drawings share. Many functions use literal coordinates
// between 4 and 62 that assume 64, while others derive their centre from S, so a change of S alone
// would pull the two groups apart.
const int S = 64; // drawn large, shown at 32 or 25 pixels

const QColor Ink(40, 40, 48);
const QColor Green(46, 160, 67);
const QColor Red(210, 48, 40);
const QColor Blue(40, 110, 200);
const QColor Yellow(245, 200, 40);
const QColor Grey(130, 136, 146);

// The width is in canvas units and scales with the painter: the default 3 becomes 1.5 pixels in an
// image drawn at half size.
QPen ink(qreal w = 3)
{
    return QPen(Ink, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The shape is laid out around the origin pointing right, then turned about the canvas centre.
// Since y runs downwards, positive angles turn clockwise: the tip (24, 0) lands at (56, 32) for 0
// and at (32, 56) for 90. The saved painter state keeps the move and turn from reaching what a
// caller draws next.
void triangle(QPainter &p, const QColor &c, qreal angle)
{
    p.save();
    p.translate(S / 2.0, S / 2.0);
    p.rotate(angle);
    QPainterPath path;
    path.moveTo(-16, -22);
    path.lineTo(24, 0);
    path.lineTo(-16, 22);
    path.closeSubpath();
    p.setPen(ink());
    p.setBrush(c);
    p.drawPath(path);
    p.restore();
}

// Same scheme as triangle: angle 0 points right, 90 down, 180 left and -90 up. The diagonal stock
// icons pass 45 for down-right and -45 for up-right.
void arrow(QPainter &p, const QColor &c, qreal angle)
{
    p.save();
    p.translate(S / 2.0, S / 2.0);
    p.rotate(angle);
    QPainterPath path;
    path.moveTo(26, 0);
    path.lineTo(2, -22);
    path.lineTo(2, -10);
    path.lineTo(-24, -10);
    path.lineTo(-24, 10);
    path.lineTo(2, 10);
    path.lineTo(2, 22);
    path.closeSubpath();
    p.setPen(ink());
    p.setBrush(c);
    p.drawPath(path);
    p.restore();
}

// Here r is half the arm length and t half the arm thickness, so the default 22 gives arms 44 long
// and about 15.8 thick. A caller can pass a smaller r and another centre to place the sign as a
// badge on a different drawing.
void plus(QPainter &p, const QColor &c, QPointF at = QPointF(S / 2.0, S / 2.0), qreal r = 22)
{
    QPainterPath path;
    const qreal t = r * 0.36;
    path.addRect(at.x() - r, at.y() - t, 2 * r, 2 * t);
    path.addRect(at.x() - t, at.y() - r, 2 * t, 2 * r);
    p.setPen(ink(2.5));
    p.setBrush(c);
    // Merging the two bars into one outline matters: under the path's odd-even fill their overlap
    // would stay empty, and the inner edges would be stroked.
    p.drawPath(path.simplified());
}

void minus(QPainter &p, const QColor &c)
{
    p.setPen(ink(2.5));
    p.setBrush(c);
    p.drawRect(QRectF(10, 24, 44, 16));
}

// The outline comes from drawing each line twice, 16 wide in ink and then 10 wide in colour, which
// leaves a 3-unit border on both sides. Both ink lines come first; otherwise the second would cut
// across the first coloured one.
void cross(QPainter &p, const QColor &c)
{
    p.setPen(QPen(Ink, 16, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 14), QPointF(50, 50));
    p.drawLine(QPointF(50, 14), QPointF(14, 50));
    p.setPen(QPen(c, 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(14, 14), QPointF(50, 50));
    p.drawLine(QPointF(50, 14), QPointF(14, 50));
}

// Outlined by two strokes like cross. No brush is set here, so the painter must arrive without
// one: drawPath would otherwise fill the open path as if its ends were joined.
void tick(QPainter &p, const QColor &c)
{
    QPainterPath path;
    path.moveTo(8, 34);
    path.lineTo(26, 52);
    path.lineTo(58, 14);
    p.setPen(QPen(Ink, 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(c, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

void box(QPainter &p, const QColor &c)
{
    p.setPen(ink(3));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(6, 6, 52, 52), 8, 8);
    // The highlight is translucent white over the upper part, so it lightens whatever colour the
    // box has and does not show on a white one. It is drawn without a pen so that it gets no
    // outline.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawRoundedRect(QRectF(11, 10, 42, 16), 6, 6);
}

void circle(QPainter &p, const QColor &c)
{
    // The gradient centre sits up and left of the circle's centre (32, 32), which gives a lit,
    // rounded look. Points further than 34 from it keep the plain colour c.
    QRadialGradient g(QPointF(24, 22), 34);
    g.setColorAt(0, c.lighter(160));
    g.setColorAt(1, c);
    p.setPen(ink(3));
    p.setBrush(g);
    p.drawEllipse(QRectF(6, 6, 52, 52));
}

// Draws under the painter's current transform, so a caller can shift it to stack pages. Pass false
// for lines when something drawn on top needs a blank sheet.
void page(QPainter &p, bool lines = true)
{
    QPainterPath path;
    path.moveTo(12, 4);
    path.lineTo(40, 4);
    path.lineTo(52, 16);
    path.lineTo(52, 60);
    path.lineTo(12, 60);
    path.closeSubpath();
    p.setPen(ink(2.5));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.drawPolyline(QPolygonF({QPointF(40, 4), QPointF(40, 16), QPointF(52, 16)}));
    if (lines) {
        p.setPen(QPen(Grey, 2));
        // Gives text lines at y = 24, 31, 38, 45 and 52, below the folded corner and above the
        // bottom edge at 60.
        for (int y = 24; y <= 52; y += 7)
            p.drawLine(18, y, 46, y);
    }
}

// The darker back with its tab goes down first and the front panel covers its lower part. The open
// form slants the front to the right, so that more of the back shows at the left.
void folder(QPainter &p, bool open)
{
    p.setPen(ink(2.5));
    p.setBrush(Yellow.darker(115));
    QPainterPath back;
    back.moveTo(4, 14);
    back.lineTo(22, 14);
    back.lineTo(27, 20);
    back.lineTo(56, 20);
    back.lineTo(56, 54);
    back.lineTo(4, 54);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(Yellow);
    if (open) {
        p.drawPolygon(
                QPolygonF({QPointF(14, 30), QPointF(62, 30), QPointF(54, 54), QPointF(4, 54)}));
    } else {
        p.drawRect(QRectF(4, 26, 52, 28));
    }
}

// The parts are layered from back to front: body, metal shutter, the slot in it, then the label.
// Reordering them would hide the smaller ones.
void floppy(QPainter &p)
{
    p.setPen(ink(2.5));
    p.setBrush(Blue);
    QPainterPath body;
    body.moveTo(6, 6);
    body.lineTo(50, 6);
    body.lineTo(58, 14);
    body.lineTo(58, 58);
    body.lineTo(6, 58);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(220, 224, 230));
    p.drawRect(QRectF(16, 6, 28, 18));
    p.setBrush(Ink);
    p.drawRect(QRectF(34, 10, 6, 10));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(14, 34, 36, 24));
}

// Drawn lying along the x axis with the tip at (-32, 0), then turned by -45 degrees about (34,
// 30). The tip ends near (11, 53) at the lower left and the eraser at the upper right.
void pencil(QPainter &p)
{
    p.save();
    p.translate(34, 30);
    p.rotate(-45);
    p.setPen(ink(2.5));
    p.setBrush(Yellow);
    p.drawRect(QRectF(-20, -7, 34, 14));
    p.setBrush(QColor(240, 150, 160));
    p.drawRect(QRectF(14, -7, 8, 14));
    p.setBrush(QColor(240, 210, 170));
    p.drawPolygon(QPolygonF({QPointF(-20, -7), QPointF(-32, 0), QPointF(-20, 7)}));
    p.restore();
}

void gear(QPainter &p, const QColor &c)
{
    QPainterPath path;
    const QPointF m(S / 2.0, S / 2.0);
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // The circle is cut into 16 steps of 22.5 degrees, each centred on its own angle. Even
        // steps run at radius 28 as teeth, odd ones at 20 as gaps. Step 0 spans -11.25 to 11.25
        // degrees; the jump in radius between steps draws the tooth flanks.
        const qreal a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        const qreal r = (i % 2) ? 20 : 28;
        const QPointF p0 = m + QPointF(qCos(a0) * r, qSin(a0) * r);
        const QPointF p1 = m + QPointF(qCos(a1) * r, qSin(a1) * r);
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    // With the odd-even fill, this inner circle becomes a hole that shows the background instead
    // of more filled area.
    path.addEllipse(m, 9, 9);
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(ink(2.5));
    p.setBrush(c);
    p.drawPath(path);
}

// The glass narrows to 4 units at y = 32. The thick end bars come last so that they cover the
// glass edges at y = 6 and 58.
void hourglass(QPainter &p)
{
    p.setPen(ink(2.5));
    p.setBrush(QColor(230, 236, 245));
    p.drawPolygon(QPolygonF({QPointF(14, 6), QPointF(50, 6), QPointF(34, 32), QPointF(50, 58),
                             QPointF(14, 58), QPointF(30, 32)}));
    p.setBrush(Yellow);
    p.drawPolygon(QPolygonF({QPointF(20, 56), QPointF(44, 56), QPointF(32, 42)}));
    p.setPen(QPen(Ink, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(10, 6, 54, 6);
    p.drawLine(10, 58, 54, 58);
}

// A tile with a short text for the icons no form of the program shows.
void tile(QPainter &p, const QColor &c, const QString &text)
{
    p.setPen(ink(2.5));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
    // If this font is not installed, Qt substitutes another one, so the lettering can differ
    // between machines.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // Longer texts get smaller letters to fit the 56-unit tile: "CD" is set at 28, "ARC" at 20 and
    // "AUTO" at 15.
    f.setPixelSize(text.size() <= 2 ? 28 : (text.size() == 3 ? 20 : 15));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, text);
}

// The handle is drawn before the lens so that the lens covers its inner end. An empty sign leaves
// the lens plain, any other text draws the horizontal bar, and only "+" adds the vertical one.
void magnifier(QPainter &p, const QString &sign)
{
    p.setPen(QPen(Ink, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(40, 40, 58, 58);
    p.setPen(ink(4));
    p.setBrush(QColor(210, 230, 250));
    p.drawEllipse(QRectF(6, 6, 38, 38));
    p.setPen(QPen(Ink, 4, Qt::SolidLine, Qt::RoundCap));
    if (!sign.isEmpty()) {
        p.drawLine(16, 25, 34, 25);
        if (sign == QLatin1String("+"))
            p.drawLine(25, 16, 25, 34);
    }
}

void bars(QPainter &p, const QColor &c)
{
    p.setPen(ink(2.5));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(14, 10, 13, 44), 3, 3);
    p.drawRoundedRect(QRectF(37, 10, 13, 44), 3, 3);
}

void square(QPainter &p, const QColor &c)
{
    p.setPen(ink(3));
    p.setBrush(c);
    p.drawRoundedRect(QRectF(12, 12, 40, 40), 5, 5);
}

void curve(QPainter &p, const QColor &c)
{
    p.setPen(ink(2.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 8, 56, 48));
    QPainterPath path;
    for (int x = 0; x <= 48; ++x) {
        // A bell curve that peaks in the middle: at x = 24 the exponential is 1 and y is 10,
        // plotted at (32, 16). At both ends it is almost 0, so y is about 46 and is plotted near
        // 52, still inside the frame.
        const qreal y = 48 - 36 * qExp(-qPow((x - 24) / 6.0, 2)) - 2;
        const QPointF pt(8 + x, 6 + y);
        if (x == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    p.setPen(QPen(c, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Works in real pixels of a w by h image, not on the S canvas. The arcs have radii 14, 26 and 38
// and reach x = 62 at most, which leaves the text its own space from x = 70. QPainter counts arc
// angles in sixteenths of a degree, hence the factor 16.
void drawLogo(QPainter &p, int w, int h)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Waves leaving a reader: what the station tests.
    p.setPen(QPen(Blue, 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QPointF c(24, h / 2.0);
    p.setBrush(Blue);
    p.drawEllipse(c, 6, 6);
    p.setBrush(Qt::NoBrush);
    for (int r = 14; r <= 38; r += 12)
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(h / 2);
    p.setFont(f);
    p.setPen(QColor(12, 8, 92));
    p.drawText(QRectF(70, 0, w - 70, h), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("SORVANE"));
}

// Scales the 64-unit design to s pixels itself, so the painter must come unscaled. At s = 16 the
// factor is 0.25 and the 5-unit arcs become 1.25 pixels wide. The arcs cover the quarter from
// right to up, starting from the dot at the lower left.
void appIcon(QPainter &p, int s, const QColor &c)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(s / 64.0, s / 64.0);
    p.setPen(ink(3));
    p.setBrush(QColor(12, 8, 92));
    p.drawRoundedRect(QRectF(3, 3, 58, 58), 12, 12);
    p.setPen(QPen(c, 5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QPointF m(18, 46);
    p.setBrush(c);
    p.drawEllipse(m, 5, 5);
    p.setBrush(Qt::NoBrush);
    for (int r = 16; r <= 40; r += 12)
        p.drawArc(QRectF(m.x() - r, m.y() - r, 2 * r, 2 * r), 0, 90 * 16);
}

using Painter = std::function<void(QPainter &)>;

// Pairs each file name, without its extension, with a function that paints it; nothing is drawn
// until main calls them. The name also selects the image size there, by its box_ or circle_
// prefix. Duplicates are not checked: a later entry with the same name would overwrite the earlier
// file.
QList<QPair<QString, Painter>> buttons()
{
    QList<QPair<QString, Painter>> b;
    auto add = [&b](const char *name, Painter f) { b.append({QString::fromLatin1(name), f}); };
    // The returned painter runs after this function has ended, so it holds copies of the colour
    // and the text pointer. Only the pointer is copied, not the characters, so pass string
    // literals, which live as long as the program.
    auto t = [](QColor c, const char *text) {
        return [c, text](QPainter &p) { tile(p, c, QString::fromUtf8(text)); };
    };
    add("add", [](QPainter &p) { plus(p, Green); });
    add("archive", t(QColor(150, 110, 60), "ARC"));
    add("auto_disk", t(Blue, "AUTO"));
    add("box_green", [](QPainter &p) { box(p, Green); });
    add("box_red", [](QPainter &p) { box(p, Red); });
    add("box_white", [](QPainter &p) { box(p, Qt::white); });
    add("box_yellow", [](QPainter &p) { box(p, Yellow); });
    add("burn_disk", t(Red, "BURN"));
    add("calendar", t(Red, "31"));
    add("cancel", [](QPainter &p) { cross(p, Red); });
    add("cd", t(Grey, "CD"));
    add("check", [](QPainter &p) { tick(p, Green); });
    add("circle_green", [](QPainter &p) { circle(p, Green); });
    add("circle_red", [](QPainter &p) { circle(p, Red); });
    add("circle_white", [](QPainter &p) { circle(p, QColor(235, 235, 235)); });
    add("circle_yellow", [](QPainter &p) { circle(p, Yellow); });
    add("clear", [](QPainter &p) {
        page(p, false);
        cross(p, Red);
    });
    add("control_panel", t(Grey, "CP"));
    add("copy", [](QPainter &p) {
        // The two shifts add up, as page does not reset the transform: the first page is drawn at
        // (-6, -2) and the second at (6, 4), over it. Nothing needs to be undone, because main
        // gives each entry a new painter.
        p.translate(-6, -2);
        page(p);
        p.translate(12, 6);
        page(p);
    });
    add("copy_v2", t(Blue, "CPY"));
    add("counter", t(Ink, "123"));
    add("cut", t(Grey, "CUT"));
    add("delete", [](QPainter &p) { cross(p, Red); });
    add("down", [](QPainter &p) { arrow(p, Blue, 90); });
    add("download", [](QPainter &p) { arrow(p, Green, 90); });
    add("dvd", t(Grey, "DVD"));
    add("edit", [](QPainter &p) {
        page(p);
        pencil(p);
    });
    add("email_forward", t(Blue, "FWD"));
    add("email_send", t(Blue, "SEND"));
    add("engineering", [](QPainter &p) { gear(p, QColor(200, 120, 40)); });
    add("ethernet_cable", t(Blue, "LAN"));
    add("favorites", [](QPainter &p) {
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            // Ten points 36 degrees apart, starting straight up, alternate between radius 28 and
            // 12. The centre is at y = 34 because the lowest tips reach only about 22.7 below it,
            // against 28 above.
            const qreal r = (i % 2) ? 12 : 28, a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(32 + r * qCos(a), 34 + r * qSin(a));
        }
        p.setPen(ink(2.5));
        p.setBrush(Yellow);
        p.drawPolygon(star);
    });
    add("find", [](QPainter &p) { magnifier(p, QString()); });
    add("flash_disk", t(Green, "USB"));
    add("folder", [](QPainter &p) { folder(p, false); });
    add("globe", [](QPainter &p) {
        p.setPen(ink(2.5));
        p.setBrush(QColor(120, 180, 240));
        p.drawEllipse(QRectF(6, 6, 52, 52));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(20, 6, 24, 52));
        p.drawLine(6, 32, 58, 32);
    });
    add("hard_disk", t(Grey, "HD"));
    add("help", t(Blue, "?"));
    add("hourglass", [](QPainter &p) { hourglass(p); });
    add("information", t(Blue, "i"));
    add("key", t(Yellow.darker(130), "KEY"));
    add("left", [](QPainter &p) { arrow(p, Blue, 180); });
    add("lock", t(Ink, "LOCK"));
    add("log_out", t(Red, "OUT"));
    add("mail", t(Blue, "@"));
    add("match", t(Green, "="));
    add("minus", [](QPainter &p) { minus(p, Red); });
    add("negative", [](QPainter &p) {
        circle(p, Red);
        p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(20, 32, 44, 32);
    });
    add("new", [](QPainter &p) {
        page(p);
        plus(p, Green, QPointF(44, 46), 14);
    });
    add("next", [](QPainter &p) { triangle(p, Blue, 0); });
    add("ok", [](QPainter &p) { tick(p, Green); });
    add("open", [](QPainter &p) { folder(p, true); });
    add("paste", t(Grey, "PST"));
    add("pause", [](QPainter &p) { bars(p, Blue); });
    add("picture", t(QColor(60, 150, 90), "PIC"));
    add("pipe", t(Grey, "|"));
    add("play", [](QPainter &p) { triangle(p, Green, 0); });
    add("play_down", [](QPainter &p) { triangle(p, Green, 90); });
    add("play_left", [](QPainter &p) { triangle(p, Green, 180); });
    add("play_up", [](QPainter &p) { triangle(p, Green, -90); });
    add("positive", [](QPainter &p) {
        circle(p, Green);
        p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(20, 32, 44, 32);
        p.drawLine(32, 20, 32, 44);
    });
    add("preferences", [](QPainter &p) { gear(p, Grey); });
    add("presentation", t(QColor(200, 120, 40), "PRS"));
    add("preview", [](QPainter &p) {
        page(p);
        magnifier(p, QString());
    });
    add("previous", [](QPainter &p) { triangle(p, Blue, 180); });
    add("print", t(Ink, "PRN"));
    add("properties", t(Grey, "PRP"));
    add("read", t(Green, "RD"));
    add("recycle_bin", t(Grey, "BIN"));
    add("redo", t(Blue, "RE"));
    add("refresh", t(Green, "REF"));
    add("remove", [](QPainter &p) { minus(p, Red); });
    add("rename", t(Blue, "REN"));
    add("right", [](QPainter &p) { arrow(p, Blue, 0); });
    add("save", [](QPainter &p) { floppy(p); });
    add("search", [](QPainter &p) { magnifier(p, QString()); });
    add("serial", t(Ink, "COM"));
    add("set", t(Green, "SET"));
    add("settings", [](QPainter &p) { gear(p, Blue); });
    add("spectrum", [](QPainter &p) { curve(p, Blue); });
    add("start", [](QPainter &p) { triangle(p, Green, 0); });
    add("stock_down", [](QPainter &p) { arrow(p, Red, 45); });
    add("stock_up", [](QPainter &p) { arrow(p, Green, -45); });
    add("stop", [](QPainter &p) { square(p, Red); });
    add("synchronize", t(Blue, "SYN"));
    add("text_doc", [](QPainter &p) { page(p); });
    add("undo", t(Blue, "UN"));
    add("up", [](QPainter &p) { arrow(p, Blue, -90); });
    add("upload", [](QPainter &p) { arrow(p, Green, -90); });
    add("usb", t(Ink, "USB"));
    add("user", t(Blue, "USR"));
    add("wait", [](QPainter &p) { hourglass(p); });
    add("warning", [](QPainter &p) {
        p.setPen(ink(3));
        p.setBrush(Yellow);
        p.drawPolygon(QPolygonF({QPointF(32, 4), QPointF(60, 58), QPointF(4, 58)}));
        p.setPen(QPen(Ink, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(32, 22, 32, 40);
        // A single point drawn with the round 6-unit pen gives the dot of the exclamation mark.
        p.drawPoint(32, 50);
    });
    add("wlan", t(Blue, "WLAN"));
    add("zoom_in", [](QPainter &p) { magnifier(p, QStringLiteral("+")); });
    add("zoom_out", [](QPainter &p) { magnifier(p, QStringLiteral("-")); });
    return b;
}

// Creates missing parent folders first. The result of mkpath is not looked at, because a folder
// that could not be made shows up as a failed write. The format is given explicitly, so it does
// not depend on the extension of the path.
bool save(const QImage &image, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (image.save(path, "PNG"))
        return true;
    QTextStream(stderr) << "cannot write " << path << '\n';
    return false;
}

} // namespace

// Returns 2 for wrong usage, 1 if an icon or the logo could not be written, and 0 otherwise. A
// failed write does not stop the run; the remaining images are still produced.
int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin when it is built.
    // The offscreen plugin lets the tool run without a display, and this replaces any value
    // already set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application object, so it is destroyed after it.
    const PrivateRuntimeFolder runtime;
    QGuiApplication app(argc, argv);
    // Checked after the application object is built, since Qt removes the options it recognises
    // from argc and argv.
    if (argc != 2) {
        QTextStream(stderr) << "usage: icongen <resources folder>\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    const auto list = buttons();
    for (const auto &entry : list) {
        // State images are shown as they are, in 32-pixel labels; the others are scaled to
        // the buttons' icon size.
        const bool stateImage = entry.first.startsWith(QLatin1String("box_"))
                || entry.first.startsWith(QLatin1String("circle_"));
        const int size = stateImage ? S / 2 : S;
        QImage image(size, size, QImage::Format_ARGB32);
        // A new QImage has undefined contents, so it has to be cleared before painting.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 64-unit canvas onto the image: factor 0.5 for the 32-pixel state images and 1
        // for the rest. The drawing functions therefore need not know the size.
        p.scale(qreal(size) / S, qreal(size) / S);
        entry.second(p);
        p.end();
        // The call to save stands left of && so that it runs even after an earlier failure; with
        // ok first, one bad file would skip all later ones.
        ok = save(image, out + QStringLiteral("/button/") + entry.first + QStringLiteral(".png"))
                && ok;
    }
    {
        QImage logo(260, 64, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        QPainter p(&logo);
        drawLogo(p, logo.width(), logo.height());
        p.end();
        ok = save(logo, out + QStringLiteral("/logo/logo.png")) && ok;
    }
    const struct
    {
        const char *name;
        int size;
        QColor colour;
    } icons[] = {{"zat_icon", 64, Yellow}, {"online_big", 48, Green}, {"online_small", 16, Green}};
    for (const auto &icon : icons) {
        QImage image(icon.size, icon.size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        appIcon(p, icon.size, icon.colour);
        p.end();
        ok = save(image,
                  out + QStringLiteral("/icons/") + QLatin1String(icon.name)
                          + QStringLiteral(".png"))
                && ok;
    }
    // The variable's value is the path of the sheet to write. A failure here is reported by save
    // but does not change the exit code.
    if (qEnvironmentVariableIsSet("ICONGEN_SHEET")) {
        // A contact sheet of every button icon at the size the forms show, for a look.
        QImage sheet(12 * 40, ((list.size() + 11) / 12) * 40, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        // Twelve cells of 40 pixels to a row, each with a 4-pixel margin around a 32-pixel icon:
        // entry 13 goes to column 1, row 1, at (44, 44). The icons are read back from the files
        // just written, so the sheet shows what is on disk.
        for (int i = 0; i < list.size(); ++i)
            p.drawImage(QRect((i % 12) * 40 + 4, (i / 12) * 40 + 4, 32, 32),
                        QImage(out + QStringLiteral("/button/") + list.at(i).first
                               + QStringLiteral(".png")));
        p.end();
        save(sheet, qEnvironmentVariable("ICONGEN_SHEET"));
    }
    // Counts the entries in the list, including those whose file could not be written.
    QTextStream(stdout) << list.size() << " button icons\n";
    return ok ? 0 : 1;
}
