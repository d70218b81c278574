/*
 * An empty widget whose slots accept the report's calls and drop their arguments, so they can be
 * connected while nothing is recorded.
 */
#ifndef DOCUMENTATIONWIDGET_H
#define DOCUMENTATIONWIDGET_H

// Temporary stand-in until the report dock is merged.
#include <QWidget>

class DocumentationWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DocumentationWidget(QWidget *parent = nullptr)
        : QWidget(parent)
    { }
public slots:
    void recordStarted() { }
    void newHumanKeyInformation(QString, QString) { }
    void newTaskResult(QString, bool) { }
    void recordFinished() { }
};

#endif
