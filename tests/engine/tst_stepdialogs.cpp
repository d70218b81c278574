// The questions the steps ask: the on-screen box, and a stand-in taking its place.
#include "modalanswers.h"
#include "scriptedquestions.h"
#include "stepdialogs.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include <QtTest>

class TestStepDialogs : public QObject
{
    Q_OBJECT
private slots:
    void onScreenQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << "yes" << true;
        QTest::newRow("no") << "no" << false;
        QTest::newRow("enter takes the default") << "enter" << true;
    }

    void onScreenQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(bool, yes);
        QWidget parent;
        parent.show();
        QString seen;
        // question() gives its answer only once the box has been answered, so the checks and the
        // click are handed over beforehand and run while it waits.
        ModalAnswers answers({[&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            QCOMPARE(box->parentWidget(), &parent);
            seen = box->windowTitle() + '|' + box->text();
            QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            // The "enter" row rests on this: Return presses the default button, so Yes as the
            // default is what makes that row expect true.
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
            if (answer == "enter")
                QTest::keyClick(box, Qt::Key_Return);
            else
                box->button(answer == "yes" ? QMessageBox::Yes : QMessageBox::No)->click();
        }});
        QCOMPARE(StepDialogs::current()->question(&parent, "Result", "Has it <b>worked</b>?"), yes);
        QCOMPARE(answers.seen(), 1);
        // The tags are part of the expected text: the caller's markup has to reach the box
        // unchanged, neither escaped nor stripped.
        QCOMPARE(seen, QStringLiteral("Result|Has it <b>worked</b>?"));
    }

    void standInTakesThePlaceWhileItLives()
    {
        StepDialogs *onScreen = StepDialogs::current();
        QVERIFY(onScreen);
        {
            ScriptedQuestions questions({true, false});
            QCOMPARE(StepDialogs::current(), &questions);
            QVERIFY(StepDialogs::current()->question(nullptr, "A", "1"));
            QVERIFY(!StepDialogs::current()->question(nullptr, "B", "2"));
            // Beyond the script: No.
            QVERIFY(!StepDialogs::current()->question(nullptr, "C", "3"));
            // The question beyond the script is recorded too, hence three entries for two scripted
            // answers. Index 1 is the second question, title "B" and text "2".
            QCOMPARE(questions.asked().size(), 3);
            QCOMPARE(questions.asked().at(1).title + questions.asked().at(1).text,
                     QStringLiteral("B2"));
        }
        QCOMPARE(StepDialogs::current(), onScreen);
    }
};

QTEST_MAIN(TestStepDialogs)
#include "tst_stepdialogs.moc"
