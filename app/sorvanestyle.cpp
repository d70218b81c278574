#include "sorvanestyle.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStringBuilder>
#include <QStyleOption>
#include <QtMath>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// The factor that, scaled by ratio as a painter scales its world transform, gives exactly
// target: the picture's drawing then lies on the same device coordinates as the screen's, but
// for whole pixels.
qreal unscaled(qreal target, qreal ratio)
{
    qreal value = target / ratio;
    for (int nudge = 0; nudge < 8 && value * ratio != target; ++nudge)
        value = std::nextafter(value,
                               value * ratio < target ? std::numeric_limits<qreal>::infinity()
                                                      : -std::numeric_limits<qreal>::infinity());
    return value;
}

// Draws what draw() draws in the option's rectangle from a picture kept in the pixmap cache
// under kind and the option's look, made now when it is not kept, for a drawing whose every
// pixel is opaque or untouched (no smoothed text: over a see-through picture it is smoothed
// otherwise than over the screen). Draws directly where a picture would not be exact: a turned
// or scaled painter, another composition or opacity, a place at the device's edge.
template<typename Draw>
void drawKept(QPainter *painter, const QStyleOption *option, const QString &kind, Draw draw)
{
    const QRect &rect = option->rect;
    const QTransform device = painter->deviceTransform();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 0;
    if (rect.isEmpty() || ratio <= 0 || device.type() > QTransform::TxScale
        || device.map(QPointF(rect.topLeft())).x() < 1
        || device.map(QPointF(rect.topLeft())).y() < 1 || device.m11() != ratio
        || device.m22() != ratio
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver
        || painter->opacity() != 1.0) {
        draw(painter);
        return;
    }
    // Where the rectangle starts on the device: the whole pixels the picture is copied to, and
    // the fraction of a pixel it is drawn at (a widget on a half device pixel is drawn
    // otherwise than one on a whole one).
    const QPointF at = device.map(QPointF(rect.topLeft()));
    const QPoint whole(qFloor(at.x()), qFloor(at.y()));
    const QSize size(qCeil(rect.width() * ratio + at.x() - whole.x()),
                     qCeil(rect.height() * ratio + at.y() - whole.y()));
    const auto *complex = qstyleoption_cast<const QStyleOptionComplex *>(option);
    const QString key = kind % QLatin1Char('|') % QString::number(uint(option->state), 16)
            % QLatin1Char('|') % QString::number(int(option->direction)) % QLatin1Char('|')
            % QString::number(complex ? uint(complex->activeSubControls) : 0u, 16)
            % QLatin1Char('|') % QString::number(option->palette.cacheKey(), 16) % QLatin1Char('|')
            % QString::number(rect.width()) % QLatin1Char('x') % QString::number(rect.height())
            % QLatin1Char('@') % QString::number(ratio) % QLatin1Char('+')
            % QString::number(at.x() - whole.x()) % QLatin1Char(',')
            % QString::number(at.y() - whole.y());
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        // Drawn in the screen's own device coordinates across, through a view of the picture's
        // pixels placed where the screen has them, and whole rows up: gradients and edges are
        // computed from the same numbers, and come out the same. The view's rows are as long as
        // the screen's up to the picture's end; only the picture's part of them is ever touched,
        // clipped to it within a pixel of room.
        const QImage::Format format = QImage::Format_ARGB32_Premultiplied;
        const QPoint origin = whole - QPoint(1, 1);
        const QSize room = size + QSize(2, 2);
        const int line = 4 * (origin.x() + room.width());
        std::unique_ptr<uchar[]> pixels(new uchar[size_t(line) * size_t(room.height())]);
        QImage store(pixels.get() + 4 * origin.x(), room.width(), room.height(), line, format);
        store.fill(Qt::transparent);
        QImage view(pixels.get(), origin.x() + room.width(), room.height(), line, format);
        view.setDevicePixelRatio(ratio);
        // Clipped as a widget's whole repaint is: the style's gradients are stepped along from
        // where the clip starts.
        const QRect clip(QPoint(qRound(at.x()), qRound(at.y())),
                         QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)));
        view.paintEngine()->setSystemClip(
                QRegion((clip & QRect(whole, size)).translated(0, -origin.y())));
        QPainter drawn(&view);
        drawn.setPen(painter->pen());
        drawn.setBrush(painter->brush());
        drawn.setRenderHints(painter->renderHints());
        drawn.setWorldTransform(QTransform::fromTranslate(
                unscaled(device.dx(), ratio), unscaled(device.dy() - origin.y(), ratio)));
        draw(&drawn);
        drawn.end();
        picture = QPixmap::fromImage(store.copy(QRect(QPoint(1, 1), size)));
        QPixmapCache::insert(key, picture);
    }
    // Copied pixel for pixel: the painter's world undone, the device's pixels addressed.
    painter->save();
    painter->setWorldTransform(device.inverted() * painter->worldTransform());
    painter->drawPixmap(whole, picture);
    painter->restore();
}

} // namespace

SorvaneStyle::SorvaneStyle(QStyle *base)
    : QProxyStyle(base)
{ }

void SorvaneStyle::install()
{
    if (!qobject_cast<SorvaneStyle *>(QApplication::style()))
        QApplication::setStyle(new SorvaneStyle(QApplication::style()));
}

bool SorvaneStyle::drawsScrollBarGrooveApart(const QStyle *style, const QWidget *bar)
{
    if (auto *proxy = qobject_cast<const QProxyStyle *>(style))
        style = proxy->baseStyle();
    return style->objectName() == QLatin1String("fusion")
            && !style->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar);
}

void SorvaneStyle::drawControl(ControlElement element, const QStyleOption *option,
                               QPainter *painter, const QWidget *widget) const
{
    const auto base = [&](QPainter *on) { QProxyStyle::drawControl(element, option, on, widget); };
    // Lines and plain boxes: opaque lines over what lies beneath.
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element != CE_ShapedFrame || !frame
        || (frame->frameShape != QFrame::HLine && frame->frameShape != QFrame::VLine
            && frame->frameShape != QFrame::Box)) {
        base(painter);
        return;
    }
    drawKept(painter, option,
             QLatin1String("sorvane-frame|") % QString::number(frame->frameShape) % QLatin1Char('|')
                     % QString::number(frame->lineWidth) % QLatin1Char(',')
                     % QString::number(frame->midLineWidth) % QLatin1Char('|')
                     % QString::number(uint(frame->features)),
             base);
}

void SorvaneStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                      QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarGroove)
        || !drawsScrollBarGrooveApart(this, widget)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The groove, drawn first and the same wherever the slider is, is kept; the slider and the
    // arrows are drawn over it.
    QStyleOptionSlider parts = *bar;
    parts.subControls = SC_ScrollBarGroove;
    drawKept(painter, &parts,
             QLatin1String("sorvane-groove|") % QString::number(int(bar->orientation)),
             [&](QPainter *on) { QProxyStyle::drawComplexControl(control, &parts, on, widget); });
    parts.subControls = bar->subControls & ~SC_ScrollBarGroove;
    if (parts.subControls != SC_None)
        QProxyStyle::drawComplexControl(control, &parts, painter, widget);
}
