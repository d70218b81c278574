#include "sliderscrollbar.h"

#include "keptpictures.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

// Everything the style's drawing of a bar depends on, the slider's rectangle aside.
struct BarLook
{
    QSize size;
    qreal ratio;
    const QStyle *style;
    QStyle::State state;
    Qt::LayoutDirection direction;
    QPalette::ColorGroup group;
    QPalette palette;
    QRect slider; // none: the groove alone

    bool operator==(const BarLook &other) const
    {
        return size == other.size && ratio == other.ratio && style == other.style
                && state == other.state && direction == other.direction && group == other.group
                && slider == other.slider && palette == other.palette;
    }
};

// The grooves of the list's, the table's and the terminals' bars in both directions, enabled
// or not, in an active window or not.
KeptPictures<BarLook> &grooves()
{
    static KeptPictures<BarLook> kept(32);
    return kept;
}

// Whole bars as they are shown or resized, apart from the grooves, which they would push out:
// a terminal's bar comes back at the end of the same text at every run.
KeptPictures<BarLook> &wholeBars()
{
    static KeptPictures<BarLook> kept(8);
    return kept;
}

// The slider over the groove, for each length and look that comes back: a slider away from the
// bar's ends looks the same wherever it is, and is copied from one picture of it in the middle
// of the groove; near an end, where the ends' outlines and the arrows reach it, from a picture
// of it there.
KeptPictures<BarLook> &sliders()
{
    static KeptPictures<BarLook> kept(32);
    return kept;
}

// Whether the slider is far enough from the groove's ends that nothing drawn for the ends
// reaches it or the pixel its outline draws beyond it.
bool awayFromEnds(const QRect &slider, const QRect &groove, Qt::Orientation orientation)
{
    const int room = 8;
    return orientation == Qt::Vertical
            ? slider.top() - groove.top() >= room && groove.bottom() - slider.bottom() >= room
            : slider.left() - groove.left() >= room && groove.right() - slider.right() >= room;
}

} // namespace

SliderScrollBar::SliderScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SliderScrollBar::install(QAbstractScrollArea *area)
{
    area->setVerticalScrollBar(new SliderScrollBar(Qt::Vertical));
    area->setHorizontalScrollBar(new SliderScrollBar(Qt::Horizontal));
}

bool SliderScrollBar::event(QEvent *event)
{
    const bool handled = QScrollBar::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
        // Shown or resized, the bar is painted whole first.
        m_sliderPainted = QRect();
        break;
    case QEvent::Polish:
        // The style's polish marks a scroll bar as see-through; its groove covers the bar.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_sizeHint = QSize();
        break;
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ScreenChangeInternal:
        // What the style's size of a bar may depend on.
        m_sizeHint = QSize();
        break;
    default:
        break;
    }
    return handled;
}

// Only the program's own style is known to draw the groove and the arrows apart from the
// slider, and only where it does not fade the bar.
bool SliderScrollBar::grooveStandsApart() const
{
    return style()->objectName() == QLatin1String("fusion")
            && !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
}

QSize SliderScrollBar::sizeHint() const
{
    if (!m_sizeHint.isValid() || m_sizeHintOrientation != orientation()) {
        m_sizeHint = QScrollBar::sizeHint();
        m_sizeHintOrientation = orientation();
    }
    return m_sizeHint;
}

void SliderScrollBar::sliderChange(SliderChange change)
{
    // A hidden bar is painted whole when it is shown again.
    if (change == SliderOrientationChange || m_sliderPainted.isNull() || !isVisible()
        || !grooveStandsApart()) {
        QScrollBar::sliderChange(change);
        return;
    }
    // The slider's outline reaches a pixel beyond its rectangle. Along its length the slider
    // looks the same but near its ends: only where an end moved does anything change (the
    // growing report table's slider shrinks at its bottom, the list's moves a few pixels).
    const QRect was = m_sliderPainted;
    const QRect now = sliderRect();
    const bool vertical = orientation() == Qt::Vertical;
    const int room = 3;
    const auto band = [&](int from, int to) {
        return vertical ? QRect(0, from, width(), to - from + 1)
                        : QRect(from, 0, to - from + 1, height());
    };
    const int wasStart = vertical ? was.top() : was.left();
    const int wasEnd = vertical ? was.bottom() : was.right();
    const int nowStart = vertical ? now.top() : now.left();
    const int nowEnd = vertical ? now.bottom() : now.right();
    QRegion changed;
    if (qMin(wasEnd - wasStart, nowEnd - nowStart) <= 2 * room) {
        changed = (was | now).adjusted(-2, -2, 2, 2);
    } else {
        if (wasStart != nowStart)
            changed += band(qMin(wasStart, nowStart) - 2, qMax(wasStart, nowStart) + room);
        if (wasEnd != nowEnd)
            changed += band(qMin(wasEnd, nowEnd) - room, qMax(wasEnd, nowEnd) + 2);
    }
    update(changed);
}

void SliderScrollBar::paintEvent(QPaintEvent *event)
{
    const bool fresh = m_sliderPainted.isNull();
    m_sliderPainted = sliderRect();
    // Under the pointer or pressed, a part of the bar may look active: only the bar itself
    // knows which.
    if (!grooveStandsApart() || underMouse() || isSliderDown()
        || QGuiApplication::mouseButtons() != Qt::NoButton) {
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    const qreal ratio = devicePixelRatioF();
    const auto drawn = [&](QStyleOptionSlider drawnParts, QStyle::SubControls parts) {
        QImage picture(size() * ratio, QImage::Format_RGB32);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        drawnParts.subControls = parts;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &drawnParts, &painter, this);
        return picture;
    };
    BarLook look{size(),           ratio,
                 style(),          option.state,
                 option.direction, option.palette.currentColorGroup(),
                 option.palette,   QRect()};
    QPainter painter(this);
    const QRect slider = m_sliderPainted;
    if (fresh && event->region().contains(rect())) {
        look.slider = slider;
        painter.drawImage(0, 0,
                          wholeBars().picture(look, [&] { return drawn(option, QStyle::SC_All); }));
        return;
    }
    painter.drawImage(0, 0, grooves().picture(look, [&] {
        return drawn(option, QStyle::SC_ScrollBarGroove);
    }));
    // What the style draws after the groove, in its own order, where it is to be painted: the
    // style's outlines are drawn pixel by pixel, also where the painting leaves them out.
    option.subControls = QStyle::SC_None;
    // The style's slider outline reaches a pixel beyond its rectangle.
    const QRect sliderDrawn = slider.adjusted(-1, -1, 1, 1) & rect();
    if (event->region().intersects(sliderDrawn)) {
        const QRect groove = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarGroove, this);
        QStyleOptionSlider pictured = option;
        look.slider = slider;
        if (awayFromEnds(slider, groove, orientation())) {
            QStyleOptionSlider middle = option;
            middle.sliderPosition = middle.sliderValue
                    = option.minimum + int((qint64(option.maximum) - option.minimum) / 2);
            const QRect there = style()->subControlRect(QStyle::CC_ScrollBar, &middle,
                                                        QStyle::SC_ScrollBarSlider, this);
            if (there.size() == slider.size() && awayFromEnds(there, groove, orientation())) {
                pictured = middle;
                look.slider = there;
            }
        }
        const QImage *picture = sliders().pictureOnceAgain(look, [&] {
            return drawn(pictured, QStyle::SC_ScrollBarGroove | QStyle::SC_ScrollBarSlider);
        });
        if (picture) {
            const QPoint offset = look.slider.topLeft() - slider.topLeft();
            painter.drawImage(QRectF(sliderDrawn), *picture,
                              QRectF(QPointF(sliderDrawn.topLeft() + offset) * ratio,
                                     QSizeF(sliderDrawn.size()) * ratio));
        } else {
            option.subControls |= QStyle::SC_ScrollBarSlider;
        }
    }
    for (QStyle::SubControl part : {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
        const QRect drawnRect = style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
        if (event->region().intersects(drawnRect.adjusted(-2, -2, 2, 2)))
            option.subControls |= part;
    }
    if (option.subControls != QStyle::SC_None)
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

QRect SliderScrollBar::sliderRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}
