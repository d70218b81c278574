#ifndef QZATGEN2TAG_H
#define QZATGEN2TAG_H

#include "qzattaginterface.h"

// An EPC Gen2 tag.
class QzatGen2Tag : public QzatTagInterface
{
    Q_OBJECT

public:
    explicit QzatGen2Tag(QObject *parent = nullptr);
    ~QzatGen2Tag() override;
};

#endif // QZATGEN2TAG_H
