#include "modalanswers.h"

#include <QApplication>

ModalAnswers::ModalAnswers(QList<std::function<void(QWidget *)>> answers)
    : m_answers(std::move(answers))
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last || m_answers.isEmpty())
            return;
        m_last = modal;
        ++m_seen;
        // Answered outside the polling slot: a timer does not fire again while its slot runs,
        // and an answer may wait for events itself or open the next modal window.
        QTimer::singleShot(0, modal, [answer = m_answers.takeFirst(), modal] { answer(modal); });
    });
    m_timer.start(0);
}
