/*
 * Guards the meta-object shape of the tag classes: the interface declares one signal, stepDone,
 * and the two concrete classes derive from it without adding methods or properties.
 */
#include "qzatgen2tag.h"
#include "qzatgenerictag.h"
#include "qzattaginterface.h"

#include <QtTest>

class tst_Tags : public QObject
{
    Q_OBJECT

private slots:
    void interfaceDeclaresStepDone();
    void tagClassesAddNothing();
    void stepDoneReachesReceivers();
};

void tst_Tags::interfaceDeclaresStepDone()
{
    const QMetaObject &meta = QzatTagInterface::staticMetaObject;
    QCOMPARE(meta.superClass(), &QObject::staticMetaObject);
    // methodCount() includes inherited methods and methodOffset() is where the class's own begin,
    // so the difference counts only those declared here.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 1);
    const QMetaMethod signal = meta.method(meta.methodOffset());
    QCOMPARE(signal.methodType(), QMetaMethod::Signal);
    QCOMPARE(signal.methodSignature(), QByteArray("stepDone(int,int)"));
    QCOMPARE(signal.parameterNames(), QList<QByteArray>({"curStep", "maxSteps"}));
}

void tst_Tags::tagClassesAddNothing()
{
    for (const QMetaObject *meta :
         {&QzatGen2Tag::staticMetaObject, &QzatGenericTag::staticMetaObject}) {
        QCOMPARE(meta->superClass(), &QzatTagInterface::staticMetaObject);
        QCOMPARE(meta->methodCount(), meta->methodOffset());
        QCOMPARE(meta->propertyCount(), meta->propertyOffset());
    }
}

void tst_Tags::stepDoneReachesReceivers()
{
    QObject owner;
    // Held by the interface type, so the signal is used as a receiver would see it.
    QzatTagInterface *tag = new QzatGen2Tag(&owner);
    QSignalSpy spy(tag, &QzatTagInterface::stepDone);
    emit tag->stepDone(3, 7);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), QVariantList({3, 7}));

    // QPointer turns null when its object is deleted, which shows that deleting one tag leaves its
    // sibling under the same owner alive.
    QPointer<QzatTagInterface> generic = new QzatGenericTag(&owner);
    delete tag;
    QVERIFY(generic);
}

QTEST_APPLESS_MAIN(tst_Tags)
#include "tst_tags.moc"
