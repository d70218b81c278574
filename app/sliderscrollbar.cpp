#include "sliderscrollbar.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QProxyStyle>
#include <QStyleOptionSlider>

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

// Fusion, unless its bars are transient, draws a bar's groove and arrows the same wherever
// its slider is.
bool SliderScrollBar::grooveStandsApart() const
{
    const QStyle *drawing = style();
    if (auto *proxy = qobject_cast<const QProxyStyle *>(drawing))
        drawing = proxy->baseStyle();
    return drawing->objectName() == QLatin1String("fusion")
            && !drawing->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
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
    m_sliderPainted = sliderRect();
    QScrollBar::paintEvent(event);
}

QRect SliderScrollBar::sliderRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}
