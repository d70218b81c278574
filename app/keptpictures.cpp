/*
 * Lets a widget's look be drawn once into an opaque image and copied afterwards. colourUnder asks
 * ownFill about the parent, and an invalid colour means no picture can stand in for the
 * background. The same colour then goes to paintsOver, which accepts an invalid one, and to
 * drawnPicture, which needs a valid one.
 */
#include "keptpictures.h"

#include <QPainter>
#include <QWidget>

QColor ownFill(const QWidget *widget)
{
    if (!widget->autoFillBackground() || widget->testAttribute(Qt::WA_TranslucentBackground))
        return QColor();
    const QBrush &fill = widget->palette().brush(widget->backgroundRole());
    if (fill.style() != Qt::SolidPattern || !fill.isOpaque())
        return QColor();
    return fill.color();
}

QColor colourUnder(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    // A window is not painted over its parent, even when it has one.
    if (!parent || widget->isWindow())
        return QColor();
    return ownFill(parent);
}

void paintsOver(QWidget *widget, const QColor &under)
{
    // The attribute itself remembers the last call; without this return, each call with an invalid
    // colour would repaint the parent.
    if (widget->testAttribute(Qt::WA_OpaquePaintEvent) == under.isValid())
        return;
    widget->setAttribute(Qt::WA_OpaquePaintEvent, under.isValid());
    // Marked opaque, the parent was not painted beneath this time: it is, in a moment.
    if (!under.isValid() && widget->parentWidget())
        widget->parentWidget()->update(widget->geometry());
}

QImage drawnPicture(const QWidget *widget, const QColor &under, QStyle::ControlElement element,
                    const QStyleOption &option)
{
    const qreal ratio = widget->devicePixelRatioF();
    // Sized in device pixels: 80 x 20 at ratio 1.5 gives 120 x 30, while painting still uses 80 x
    // 20.
    QImage picture(widget->size() * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    // A picture has a resolution of its own, which need not be the screen's.
    picture.setDotsPerMeterX(qRound(widget->logicalDpiX() / 0.0254));
    picture.setDotsPerMeterY(qRound(widget->logicalDpiY() / 0.0254));
    picture.fill(under);
    QPainter painter(&picture);
    painter.setFont(widget->font());
    painter.setPen(widget->palette().color(widget->foregroundRole()));
    painter.setBackground(widget->palette().brush(widget->backgroundRole()));
    painter.setLayoutDirection(widget->layoutDirection());
    widget->style()->drawControl(element, &option, &painter, widget);
    painter.end();
    return picture;
}
