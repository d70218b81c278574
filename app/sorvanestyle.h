#ifndef SORVANESTYLE_H
#define SORVANESTYLE_H

#include <QProxyStyle>

// The program's style: its base style (Fusion) with what the main window repaints at every
// step kept in the pixmap cache, as Qt's own styles keep their bevels: the push buttons, the
// progress bar of a known range, the separator lines and panels, and a scroll bar's groove.
// A picture is kept under what the drawing depends on (the option's state, palette colours,
// size and values, the font, the pixel ratio and the position's fraction of a device pixel)
// and copied where the style would have drawn. Where what lies beneath a widget is no single
// colour, or the painter is turned or scaled, the base style draws as usual.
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
