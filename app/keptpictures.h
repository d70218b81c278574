#ifndef KEPTPICTURES_H
#define KEPTPICTURES_H

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QPair>
#include <QStyle>
#include <QVector>

class QWidget;

// A few pictures of a widget's drawing, each kept under everything the drawing depends on
// (Key, compared with ==): a widget whose look comes back (the same value, the same state)
// is copied from its picture instead of being drawn by the style again. The oldest picture
// makes room for a new one once `limit` are kept. A picture may be made of parts (Picture).
template<typename Key, typename Picture = QImage>
class KeptPictures
{
public:
    explicit KeptPictures(int limit)
        : m_limit(qMax(1, limit))
    { }

    // The picture kept for key, or the one draw() makes now.
    template<typename Draw>
    const Picture &picture(const Key &key, Draw draw)
    {
        if (const Picture *known = kept(key))
            return *known;
        if (m_pictures.size() >= m_limit)
            m_pictures.removeFirst();
        m_pictures.append({key, draw()});
        return m_pictures.last().second;
    }

    // The picture kept for key, or the one draw() makes now when key was asked for before;
    // none the first time, for the caller to draw itself: a look that never comes back (a
    // slider shrinking by a pixel at every step) is not worth a picture.
    template<typename Draw>
    const Picture *pictureOnceAgain(const Key &key, Draw draw)
    {
        if (const Picture *known = kept(key))
            return known;
        const int seen = m_seen.indexOf(key);
        if (seen < 0) {
            if (m_seen.size() >= 2 * m_limit)
                m_seen.removeFirst();
            m_seen.append(key);
            return nullptr;
        }
        m_seen.remove(seen);
        return &picture(key, draw);
    }

private:
    const Picture *kept(const Key &key) const
    {
        for (const auto &known : m_pictures) {
            if (known.first == key)
                return &known.second;
        }
        return nullptr;
    }

    int m_limit;
    QVector<QPair<Key, Picture>> m_pictures;
    QVector<Key> m_seen; // asked for once, without a picture
};

// The one set of pictures kept for every widget of a kind, made on first use. Its pixmaps
// must go while the application object still exists.
template<typename Key>
KeptPictures<Key> &sharedPictures(int limit)
{
    static KeptPictures<Key> *shared = nullptr;
    if (!shared) {
        shared = new KeptPictures<Key>(limit);
        qAddPostRoutine([] {
            delete shared;
            shared = nullptr;
        });
    }
    return *shared;
}

// The colour a widget fills its rectangle with before it paints; invalid when it fills it
// with no single opaque colour, or not at all.
QColor ownFill(const QWidget *widget);

// The colour a widget's parent fills the widget's rectangle with before the widget paints;
// invalid when the parent fills it with no single opaque colour. Only a picture drawn over it
// holds what the screen shows there, text included: text drawn over a transparent picture is
// smoothed otherwise than over an opaque one.
QColor colourUnder(const QWidget *widget);

// Marks a widget that copies a picture drawn over `under` as painting its whole rectangle, so
// that its parent is not painted beneath it; unmarks it, and has its parent paint beneath it,
// when no colour is under it.
void paintsOver(QWidget *widget, const QColor &under);

// The widget's look as the style draws element with option, in a picture of the widget's size,
// pixel ratio and resolution (fonts are sized by it), filled with the colour under it first, and
// painted as a painter on the widget itself starts.
QImage drawnPicture(const QWidget *widget, const QColor &under, QStyle::ControlElement element,
                    const QStyleOption &option);

#endif // KEPTPICTURES_H
