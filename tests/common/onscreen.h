#ifndef ONSCREEN_H
#define ONSCREEN_H

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// What the screen shows of a widget: its window's pixels where the widget is, as the paints so
// far left them (the widget rendered anew would hide what a partial repaint left out).
inline QImage onScreen(QWidget *widget)
{
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return QGuiApplication::primaryScreen()
            ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(),
                         widget->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
}

#endif // ONSCREEN_H
