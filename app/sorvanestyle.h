#ifndef SORVANESTYLE_H
#define SORVANESTYLE_H

#include <QProxyStyle>

// The program's style: its base style (Fusion) with what the main window repaints at every
// step kept in the pixmap cache, as Qt's own styles keep their bevels: the push buttons, the
// progress bar of a known range (but while the base style still animates it, busy a moment
// ago), the separator lines and the panels. A picture is kept under what the drawing depends
// on (the option's state, palette colours, size and values, the font, the pixel ratio and the
// position's fraction of a device pixel) and copied where the style would have drawn. Where
// what lies beneath a widget is no single colour, or the painter is turned or scaled, the base
// style draws as usual. (A scroll bar's groove is drawn: kept, it saved about 1 % of the main
// thread's instructions a step.)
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
};

#endif // SORVANESTYLE_H
