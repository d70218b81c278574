#ifndef ROWPUSHBUTTON_H
#define ROWPUSHBUTTON_H

#include <QPushButton>

// A task row's push button. Every row shows the same three buttons in the same few looks
// (enabled, disabled, under the mouse, pressed); the style's drawing of one (bevel, icon, text)
// is done once per look into a kept picture, which every row's button copies when it repaints.
// On a parent that fills itself with one opaque colour the picture holds that colour around
// the button's rounded corners, and the button paints its whole rectangle.
class RowPushButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};

#endif // ROWPUSHBUTTON_H
