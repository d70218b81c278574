#include "rowprogressbar.h"

#include "keptpictures.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace {

// Everything the style's drawing of a bar depends on.
struct BarLook
{
    QSize size;
    qreal ratio;
    QSize dpi; // the resolution text is sized by
    const QStyle *style;
    QStyle::State state;
    Qt::LayoutDirection direction;
    int minimum;
    int maximum;
    int progress;
    QString text;
    Qt::Alignment textAlignment;
    bool textVisible;
    Qt::Orientation orientation;
    bool invertedAppearance;
    bool bottomToTop;
    QColor under; // the parent's colour, taken into the picture
    QFont font;
    QPalette palette;

    bool operator==(const BarLook &other) const
    {
        return progress == other.progress && size == other.size && ratio == other.ratio
                && dpi == other.dpi && style == other.style && state == other.state
                && direction == other.direction && minimum == other.minimum
                && maximum == other.maximum && textVisible == other.textVisible
                && textAlignment == other.textAlignment && orientation == other.orientation
                && invertedAppearance == other.invertedAppearance
                && bottomToTop == other.bottomToTop && under == other.under && text == other.text
                && font == other.font && palette == other.palette;
    }
};

// Empty, full and the percentages a step reports, with and without text, for rows of a few
// sizes.
KeptPictures<BarLook> &pictures()
{
    return sharedPictures<BarLook>(48);
}

} // namespace

void RowProgressBar::paintEvent(QPaintEvent *event)
{
    const QColor under = colourUnder(this);
    paintsOver(this, under);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    // A busy bar (no range) moves by the style's own clock, and on no single colour the
    // picture would not hold what the screen shows: the style draws the bar itself.
    if (option.minimum == option.maximum || !under.isValid()) {
        QProgressBar::paintEvent(event);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const BarLook look{size(),
                       ratio,
                       QSize(logicalDpiX(), logicalDpiY()),
                       style(),
                       option.state,
                       option.direction,
                       option.minimum,
                       option.maximum,
                       option.progress,
                       option.text,
                       option.textAlignment,
                       option.textVisible,
                       option.orientation,
                       option.invertedAppearance,
                       option.bottomToTop,
                       under,
                       font(),
                       option.palette};
    const QImage &picture = pictures().picture(
            look, [&] { return drawnPicture(this, under, QStyle::CE_ProgressBar, option); });
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
}
