#ifndef SCRIPTEDQUESTIONS_H
#define SCRIPTEDQUESTIONS_H

#include "stepdialogs.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

// Answers the steps' questions for as long as it lives, one answer each in turn, and keeps
// what was asked. A question beyond the answers is kept and answered No.
//
//   ScriptedQuestions questions({true});
//   ... run the step ...
//   QCOMPARE(questions.asked().size(), 1);
class ScriptedQuestions : public StepDialogs
{
public:
    struct Question
    {
        QPointer<QWidget> parent;
        QString title;
        QString text;
    };

    explicit ScriptedQuestions(QList<bool> answers);
    ~ScriptedQuestions() override;

    bool question(QWidget *parent, const QString &title, const QString &text) override;

    const QList<Question> &asked() const { return m_asked; }
    // Runs while a question is open, before it is answered (what the operator or the run loop
    // might do meanwhile).
    std::function<void()> whileOpen;

private:
    QList<bool> m_answers;
    QList<Question> m_asked;
};

#endif // SCRIPTEDQUESTIONS_H
