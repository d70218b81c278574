#ifndef SORVANESTYLE_H
#define SORVANESTYLE_H

#include <QProxyStyle>

// The program's style: its base style (Fusion) with what the main window repaints at every
// step along long outlines and gradients kept in the pixmap cache, as Qt's own styles keep
// their bevels: the separator lines and the task rows' panels, and a scroll bar's groove. A
// picture is kept under what the drawing depends on (the option's state, palette, size and
// values, the pixel ratio and the position's fraction of a device pixel) and copied where the
// style would have drawn. Where the painter is turned or scaled, the base style draws as
// usual. (The rows' bar and buttons are left to the style: kept by their rows' palettes, a
// new value of the bar is a new picture, and neither bought a measurable share of a step.)
class SorvaneStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // Takes base (the application's style when none) as its own.
    explicit SorvaneStyle(QStyle *base = nullptr);

    // Makes the application's style a SorvaneStyle over it, unless it is one.
    static void install();

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;

    // Whether style draws a scroll bar's groove and arrows the same wherever its slider is.
    static bool drawsScrollBarGrooveApart(const QStyle *style, const QWidget *bar);
};

#endif // SORVANESTYLE_H
