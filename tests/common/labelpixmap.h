#ifndef LABELPIXMAP_H
#define LABELPIXMAP_H

#include <QLabel>
#include <QPixmap>

// The label's picture, null when it has none, asked the way the Qt version offers without
// a deprecated call.
inline QPixmap labelPixmap(const QLabel *label)
{
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
    return label->pixmap(Qt::ReturnByValue);
#else
    return label->pixmap() ? *label->pixmap() : QPixmap();
#endif
}

#endif // LABELPIXMAP_H
