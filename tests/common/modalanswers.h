#ifndef MODALANSWERS_H
#define MODALANSWERS_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the modal windows that open next, one function each, from the event loop.
//
//   ModalAnswers answers({[](QWidget *box) { ... click OK ... }});
//   step->showSettings();
//   QCOMPARE(answers.seen(), 1);
class ModalAnswers : public QObject
{
public:
    explicit ModalAnswers(QList<std::function<void(QWidget *)>> answers);

    // How many modal windows were answered.
    int seen() const { return m_seen; }
    bool allUsed() const { return m_answers.isEmpty(); }

private:
    QTimer m_timer;
    QList<std::function<void(QWidget *)>> m_answers;
    QPointer<QWidget> m_last;
    int m_seen = 0;
};

#endif // MODALANSWERS_H
