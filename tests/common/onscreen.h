#ifndef ONSCREEN_H
#define ONSCREEN_H

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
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

// Saves what the screen shows of a widget for a human look, as <name>-<the test's data tag>.png
// in the current folder.
inline void saveOnScreen(QWidget *widget, const QString &name)
{
    const QString tag = QString::fromLatin1(QTest::currentDataTag())
                                .replace(QRegularExpression("[^a-z0-9]+"), QStringLiteral("-"));
    onScreen(widget).save(QDir::current().filePath(name + '-' + tag + ".png"));
}

#endif // ONSCREEN_H
