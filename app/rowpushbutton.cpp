#include "rowpushbutton.h"

#include "keptpictures.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// Everything the style's drawing of a push button depends on.
struct ButtonLook
{
    QSize size;
    qreal ratio;
    QSize dpi; // the resolution text is sized by
    const QStyle *style;
    QStyle::State state;
    Qt::LayoutDirection direction;
    QStyleOptionButton::ButtonFeatures features;
    QString text;
    qint64 icon;
    QSize iconSize;
    QColor under; // the parent's colour, taken into the picture
    QFont font;
    QPalette palette;

    bool operator==(const ButtonLook &other) const
    {
        return state == other.state && icon == other.icon && size == other.size
                && ratio == other.ratio && dpi == other.dpi && style == other.style
                && direction == other.direction && features == other.features
                && iconSize == other.iconSize && under == other.under && text == other.text
                && font == other.font && palette == other.palette;
    }
};

// The three buttons of a row in their looks, for rows of a few sizes.
KeptPictures<ButtonLook> &pictures()
{
    return sharedPictures<ButtonLook>(32);
}

} // namespace

void RowPushButton::paintEvent(QPaintEvent *event)
{
    const QColor under = colourUnder(this);
    paintsOver(this, under);
    // On no single colour the picture would not hold what the screen shows.
    if (!under.isValid()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    const qreal ratio = devicePixelRatioF();
    const ButtonLook look{size(),          ratio,        QSize(logicalDpiX(), logicalDpiY()),
                          style(),         option.state, option.direction,
                          option.features, option.text,  option.icon.cacheKey(),
                          option.iconSize, under,        font(),
                          option.palette};
    const QImage &picture = pictures().picture(
            look, [&] { return drawnPicture(this, under, QStyle::CE_PushButton, option); });
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
}
