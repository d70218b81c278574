/*
 * Puts itself in place as the steps' dialogs while it lives and answers from a list.
 */
#include "scriptedquestions.h"

ScriptedQuestions::ScriptedQuestions(QList<bool> answers)
    : m_answers(std::move(answers))
{
    StepDialogs::install(this);
}

ScriptedQuestions::~ScriptedQuestions()
{
    StepDialogs::install(nullptr);
}

bool ScriptedQuestions::question(QWidget *parent, const QString &title, const QString &text)
{
    m_asked.append({parent, title, text});
    // Recorded first, so whileOpen already finds this question in asked().
    if (whileOpen)
        whileOpen();
    return m_answers.isEmpty() ? false : m_answers.takeFirst();
}
