#ifndef QZATGENERICTAG_H
#define QZATGENERICTAG_H

#include "qzattaginterface.h"

// A tag of no particular air protocol.
class QzatGenericTag : public QzatTagInterface
{
    Q_OBJECT

public:
    explicit QzatGenericTag(QObject *parent = nullptr);
    ~QzatGenericTag() override;
};

#endif // QZATGENERICTAG_H
