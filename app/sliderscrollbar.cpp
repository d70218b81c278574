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

// Everything the style's drawing of a groove depends on.
struct GrooveLook
{
    QSize size;
    qreal ratio;
    const QStyle *style;
    QStyle::State state;
    Qt::LayoutDirection direction;
    QPalette::ColorGroup group;
    QPalette palette;

    bool operator==(const GrooveLook &other) const
    {
        return size == other.size && ratio == other.ratio && style == other.style
                && state == other.state && direction == other.direction && group == other.group
                && palette == other.palette;
    }
};

// The list's, the table's and the terminals' bars in both directions, enabled or not, in an
// active window or not.
KeptPictures<GrooveLook> &pictures()
{
    return sharedPictures<GrooveLook>(32);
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
    // The style's polish marks a scroll bar as see-through; its groove covers the whole bar.
    if (event->type() == QEvent::Polish)
        setAttribute(Qt::WA_OpaquePaintEvent);
    return handled;
}

// Only the program's own style is known to draw the groove and the arrows apart from the
// slider, and only where it does not fade the bar.
bool SliderScrollBar::grooveStandsApart() const
{
    return style()->objectName() == QLatin1String("fusion")
            && !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
}

void SliderScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange || m_sliderPainted.isNull() || !grooveStandsApart()) {
        QScrollBar::sliderChange(change);
        return;
    }
    // The slider's outline reaches a pixel beyond its rectangle.
    update((m_sliderPainted | sliderRect()).adjusted(-2, -2, 2, 2));
}

void SliderScrollBar::paintEvent(QPaintEvent *event)
{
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
    const GrooveLook look{size(),           ratio,
                          style(),          option.state,
                          option.direction, option.palette.currentColorGroup(),
                          option.palette};
    const QImage &groove = pictures().picture(look, [&] {
        QImage picture(size() * ratio, QImage::Format_RGB32);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        QStyleOptionSlider grooveOnly = option;
        grooveOnly.subControls = QStyle::SC_ScrollBarGroove;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &grooveOnly, &painter, this);
        return picture;
    });
    QPainter painter(this);
    painter.drawImage(0, 0, groove);
    // What the style draws after the groove, in its own order, where it is to be painted: the
    // style's outlines are drawn pixel by pixel, also where the painting leaves them out.
    option.subControls = QStyle::SC_None;
    for (QStyle::SubControl part :
         {QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
        const QRect drawn = style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
        if (event->region().intersects(drawn.adjusted(-2, -2, 2, 2)))
            option.subControls |= part;
    }
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

QRect SliderScrollBar::sliderRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}
