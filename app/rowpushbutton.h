#ifndef ROWPUSHBUTTON_H
#define ROWPUSHBUTTON_H

#include <QPushButton>

// A task row's push button. Every row shows the same three buttons in the same few looks
// (enabled, disabled, under the mouse, pressed); the style's drawing of one (bevel, icon, text)
// is done once per look into a kept picture, which every row's button copies when it repaints.
// The picture holds the colour the parent fills itself with around the rounded corners, and the
// button paints its whole rectangle; on a parent without one opaque colour the style draws the
// button as a plain one.
class RowPushButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};

#endif // ROWPUSHBUTTON_H
