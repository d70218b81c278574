#include "sorvanestyle.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleOption>
#include <QWidget>
#include <QtMath>

#include <cstring>
#include <memory>
#include <type_traits>

namespace {

// A number in a picture's key: all its bits, in four characters.
template<typename Number>
void addField(QString &key, Number number)
{
    quint64 bits = 0;
    if constexpr (std::is_floating_point_v<Number>) {
        const double value = number;
        std::memcpy(&bits, &value, sizeof bits);
    } else {
        bits = quint64(number);
    }
    for (int shift = 0; shift < 64; shift += 16)
        key += QChar(ushort(bits >> shift));
}

// A text in a picture's key: its length, then the text.
void addField(QString &key, const QString &text)
{
    addField(key, text.size());
    key += text;
}

// A picture's key: the values it depends on, each of a length of its own, so that no two
// lists of values make the same key; cheaper to make than numbers written out.
template<typename... Values>
QString fields(const Values &...values)
{
    QString key;
    key.reserve(512);
    (addField(key, values), ...);
    return key;
}

// The single opaque colour beneath what the style draws for a widget: the one it, or else its
// parent, fills its rectangle with before it paints; invalid when there is none. Text drawn
// over a see-through picture is smoothed otherwise than over an opaque one: only a picture
// drawn over it shows what the screen shows.
QColor colourBeneath(const QWidget *widget)
{
    for (int level = 0; widget && level < 2; ++level) {
        if (widget->autoFillBackground() && !widget->testAttribute(Qt::WA_TranslucentBackground)) {
            const QBrush &fill = widget->palette().brush(widget->backgroundRole());
            return fill.style() == Qt::SolidPattern && fill.isOpaque() ? fill.color() : QColor();
        }
        widget = widget->isWindow() ? nullptr : widget->parentWidget();
    }
    return QColor();
}

// What a palette looks like: its colour group and every brush of every group, each of the
// same length. Widgets given a palette by their parent each hold a copy of their own, whose
// cache key differs from all others' although every colour is the same. A brush of more than
// one colour is named by the palette's cache key.
QString paletteLook(const QPalette &palette)
{
    constexpr int entry = 5; // the brush's style, then its colour's four channels
    QString look(1 + QPalette::NColorGroups * QPalette::NColorRoles * entry, Qt::Uninitialized);
    QChar *at = look.data();
    *at++ = QChar(ushort(palette.currentColorGroup()));
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QBrush &brush
                    = palette.brush(QPalette::ColorGroup(group), QPalette::ColorRole(role));
            if (brush.style() != Qt::SolidPattern && brush.style() != Qt::NoBrush)
                return QString::number(palette.cacheKey(), 16);
            const QRgba64 colour = brush.color().rgba64();
            *at++ = QChar(ushort(brush.style()));
            for (quint16 channel : {colour.red(), colour.green(), colour.blue(), colour.alpha()})
                *at++ = QChar(channel);
        }
    }
    return look;
}

// The most pixels a picture's view addresses: a window of 4096 by 4096 device pixels.
constexpr qint64 MaxViewPixels = qint64(4096) * 4096;

// Draws what draw() draws in rect from a picture kept in the pixmap cache under kind and the
// option's look, made now when it is not kept: over beneath when it is valid, otherwise over
// nothing, for a drawing whose every pixel is opaque or untouched. Draws directly where a
// picture would not be exact (a turned or scaled painter, another composition or opacity, a
// place at the device's edge) or its view too large.
template<typename Draw>
void drawKept(QPainter *painter, const QStyleOption *option, const QString &kind,
              const QColor &beneath, Draw draw)
{
    const QRect &rect = option->rect;
    const QTransform device = painter->deviceTransform();
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 0;
    // Where the rectangle starts on the device: the whole pixels the picture is copied to, and
    // the fraction of a pixel it is drawn at (a widget on a half device pixel is drawn
    // otherwise than one on a whole one).
    const QPointF at = device.map(QPointF(rect.topLeft()));
    const QPoint whole(qFloor(at.x()), qFloor(at.y()));
    const QSize size(qCeil(rect.width() * ratio + at.x() - whole.x()),
                     qCeil(rect.height() * ratio + at.y() - whole.y()));
    // The picture is drawn through a view of the device's pixels from its corner to the
    // picture's end, with a pixel of room: far down a tall device (a long list grabbed whole),
    // more pixels than a view is made of.
    const QPoint origin = whole - QPoint(1, 1);
    const QSize room = size + QSize(2, 2);
    const QSize span(origin.x() + room.width(), origin.y() + room.height());
    if (rect.isEmpty() || ratio <= 0 || device.type() > QTransform::TxScale || at.x() < 1
        || at.y() < 1 || device.m11() != ratio || device.m22() != ratio
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver
        || painter->opacity() != 1.0 || qint64(span.width()) * span.height() > MaxViewPixels) {
        draw(painter);
        return;
    }
    const int dpiX = painter->device()->logicalDpiX();
    const int dpiY = painter->device()->logicalDpiY();
    const QString key = fields(kind, uint(option->state), int(option->direction),
                               paletteLook(option->palette), rect.width(), rect.height(), ratio,
                               at.x() - whole.x(), at.y() - whole.y(),
                               beneath.isValid() ? beneath.rgba() : 0u, dpiX, dpiY);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        // Drawn in the screen's own device coordinates, through a view of the picture's pixels
        // placed where the screen has them: gradients and edges are computed from the same
        // numbers, and come out the same (moved by whole device pixels, a gradient steps a
        // level apart here and there). Only the picture's part of the view is ever touched,
        // clipped to it within a pixel of room; the rest is never written or read.
        const QImage::Format format
                = beneath.isValid() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        const size_t line = 4 * size_t(span.width());
        std::unique_ptr<uchar[]> pixels(new uchar[line * size_t(span.height())]);
        QImage view(pixels.get(), span.width(), span.height(), int(line), format);
        QImage store(pixels.get() + line * size_t(origin.y()) + 4 * size_t(origin.x()),
                     room.width(), room.height(), int(line), format);
        store.fill(beneath.isValid() ? beneath : QColor(Qt::transparent));
        view.setDevicePixelRatio(ratio);
        // Fonts are sized by the resolution, which a picture has of its own.
        view.setDotsPerMeterX(qRound(dpiX / 0.0254));
        view.setDotsPerMeterY(qRound(dpiY / 0.0254));
        // Clipped as a widget's whole repaint is: the style's gradients are stepped along from
        // where the clip starts.
        const QRect clip(QPoint(qRound(at.x()), qRound(at.y())),
                         QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)));
        view.paintEngine()->setSystemClip(QRegion(clip & QRect(whole, size)));
        QPainter drawn(&view);
        drawn.setFont(painter->font());
        drawn.setPen(painter->pen());
        drawn.setBrush(painter->brush());
        drawn.setBackground(painter->background());
        drawn.setBackgroundMode(painter->backgroundMode());
        drawn.setLayoutDirection(painter->layoutDirection());
        drawn.setRenderHints(painter->renderHints());
        drawn.setWorldTransform(
                QTransform::fromTranslate(device.dx() / ratio, device.dy() / ratio));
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

void SorvaneStyle::drawControl(ControlElement element, const QStyleOption *option,
                               QPainter *painter, const QWidget *widget) const
{
    const auto base = [&](QPainter *on) { QProxyStyle::drawControl(element, option, on, widget); };
    // What a picture of the element depends on beyond its option's look; none for an element
    // that is not kept.
    QString kind;
    QColor beneath; // a picture holding text is drawn over the colour beneath it
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    const auto *bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option);
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element == CE_PushButton && button) {
        beneath = colourBeneath(widget);
        kind = fields(QStringLiteral("sorvane-button"), uint(button->features),
                      button->icon.cacheKey(), button->iconSize.width(), button->iconSize.height(),
                      button->text, button->text.isEmpty() ? QString() : painter->font().key());
    } else if (element == CE_ProgressBar && bar && bar->minimum < bar->maximum
               && !(option->styleObject
                    && option->styleObject->findChild<QAbstractAnimation *>(
                            QString(), Qt::FindDirectChildrenOnly))) {
        // (A bar of no range is busy, moved by the style's own clock: an animation the style
        // makes a child of the bar. Only the style's own drawing of the bar ends it, once the
        // bar has a range again.)
        beneath = colourBeneath(widget);
        kind = fields(QStringLiteral("sorvane-bar"), bar->minimum, bar->maximum, bar->progress,
                      int(bar->orientation), int(bar->invertedAppearance), int(bar->bottomToTop),
                      int(bar->textVisible), uint(bar->textAlignment), bar->text,
                      bar->textVisible ? painter->font().key() : QString());
    } else if (element == CE_ShapedFrame && frame
               && (frame->frameShape == QFrame::HLine || frame->frameShape == QFrame::VLine
                   || frame->frameShape == QFrame::Box)) {
        // Lines and plain boxes: opaque lines over whatever lies beneath.
        kind = fields(QStringLiteral("sorvane-frame"), int(frame->frameShape), frame->lineWidth,
                      frame->midLineWidth, uint(frame->features));
    }
    if (kind.isEmpty() || (element != CE_ShapedFrame && !beneath.isValid()))
        base(painter);
    else
        drawKept(painter, option, kind, beneath, base);
}
