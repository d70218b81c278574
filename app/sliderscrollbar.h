#ifndef SLIDERSCROLLBAR_H
#define SLIDERSCROLLBAR_H

#include <QScrollBar>

class QAbstractScrollArea;

// The scroll bar of the task list, the report table and the terminals, which move or resize
// their slider at every step (the list follows the running row, the table and the terminal
// grow). Where the style draws the groove and the arrows the same wherever the slider is, a
// moved slider repaints only where it was and is. The bar's size, which its scroll area asks
// at every change of its range, is kept.
class SliderScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit SliderScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Gives area bars of this kind in both directions.
    static void install(QAbstractScrollArea *area);

    // Its scroll area asks at every change of its range.
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool grooveStandsApart() const;
    QRect sliderRect() const;

    QRect m_sliderPainted; // where the slider was last painted; null: not painted yet
    mutable QSize m_sizeHint; // invalid: to be asked of the style
    mutable Qt::Orientation m_sizeHintOrientation = Qt::Vertical; // what m_sizeHint is for
};

#endif // SLIDERSCROLLBAR_H
