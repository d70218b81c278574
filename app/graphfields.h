#ifndef GRAPHFIELDS_H
#define GRAPHFIELDS_H

#include "graphfilevalues.h"

#include <QDir>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <vector>

// The keys of one settings record in its graph group, each declared once: key, member, range,
// how it is stored and the label of its line in the settings check. The defaults are the
// record's member initialisers.
template<class Record>
class GraphFields
{
public:
    struct Field
    {
        QString key;
        QString label; // empty: the check does not list the value
        bool Record::*listedIf = nullptr; // listed only while this switch is on
        std::function<void(QSettings *, const QDir &, const Record &defaults, Record &,
                           QVariant *kept)>
                load;
        std::function<void(QSettings *, const QDir &, const Record &)> save;
        std::function<QString(const Record &)> shown;

        // Lists the value through its own format.
        Field shownAs(std::function<QString(const Record &)> format) const
        {
            Field copy = *this;
            copy.shown = std::move(format);
            return copy;
        }

        // Lists the value only while the record's switch is on.
        Field listedWhen(bool Record::*on) const
        {
            Field copy = *this;
            copy.listedIf = on;
            return copy;
        }
    };

    GraphFields(std::initializer_list<Field> fields)
        : fields(fields)
    { }

    // Every field from the group (missing keys, or no file, give the defaults); *kept is
    // replaced by the values the record could not hold.
    void load(QSettings *file, const QString &group, const QDir &graphDir, Record &record,
              GraphKeptValues *kept = nullptr) const
    {
        const Record defaults = Record();
        if (kept)
            kept->clear();
        if (file)
            file->beginGroup(group);
        for (const Field &field : fields) {
            QVariant held;
            field.load(file, graphDir, defaults, record, file ? &held : nullptr);
            if (held.isValid() && kept)
                kept->insert(field.key, held);
        }
        if (file)
            file->endGroup();
    }

    // Every field into the group; a kept value is written as it stood.
    void save(QSettings *file, const QString &group, const QDir &graphDir, const Record &record,
              const GraphKeptValues *kept = nullptr) const
    {
        if (!file)
            return;
        file->beginGroup(group);
        for (const Field &field : fields) {
            if (kept && kept->contains(field.key))
                file->setValue(field.key, kept->value(field.key));
            else
                field.save(file, graphDir, record);
        }
        file->endGroup();
    }

    // The check's lines: label and value (a kept value as it stood), in table order.
    QStringList listing(const Record &record, const GraphKeptValues *kept = nullptr) const
    {
        QStringList lines;
        for (const Field &field : fields) {
            if (field.label.isEmpty() || (field.listedIf && !(record.*field.listedIf)))
                continue;
            lines.append(field.label
                         + (kept && kept->contains(field.key) ? kept->value(field.key).toString()
                                                              : field.shown(record)));
        }
        return lines;
    }

    // A boolean, written as true/false and listed as 1/0.
    static Field flag(const QString &key, bool Record::*member, const QString &label = QString())
    {
        Field f = named(key, label);
        f.load = [key, member](QSettings *file, const QDir &, const Record &defaults,
                               Record &record, QVariant *) {
            record.*member = file ? GraphFileValues::readBool(file, key, defaults.*member)
                                  : defaults.*member;
        };
        f.save = [key, member](QSettings *file, const QDir &, const Record &record) {
            file->setValue(key, record.*member);
        };
        f.shown = [member](const Record &record) {
            return record.*member ? QStringLiteral("1") : QStringLiteral("0");
        };
        return f;
    }

    // A whole number from 0 to max, kept in a member of an unsigned type T (which gets the
    // number's low bits when max exceeds it); written as an unsigned number.
    template<class T>
    static Field number(const QString &key, T Record::*member, quint64 max,
                        GraphFileValues::BadValue rule, const QString &label = QString())
    {
        static_assert(std::is_unsigned<T>::value, "stored as an unsigned number");
        Field f = named(key, label);
        f.load = [key, member, max, rule](QSettings *file, const QDir &, const Record &defaults,
                                          Record &record, QVariant *kept) {
            record.*member = file
                    ? T(GraphFileValues::readNumber(file, key, defaults.*member, max, rule, kept))
                    : defaults.*member;
        };
        f.save = [key, member](QSettings *file, const QDir &, const Record &record) {
            // Only int-sized and wider numbers are written as plain text.
            file->setValue(key,
                           sizeof(T) <= sizeof(uint) ? QVariant(uint(record.*member))
                                                     : QVariant(qulonglong(record.*member)));
        };
        f.shown = [member](const Record &record) { return QString::number(record.*member); };
        return f;
    }
    template<class T>
    static Field number(const QString &key, T Record::*member, GraphFileValues::BadValue rule,
                        const QString &label = QString())
    {
        return number(key, member, std::numeric_limits<T>::max(), rule, label);
    }

    // A whole number of a uint member, read as number() reads it but written as a signed
    // 32-bit number (a value above INT_MAX as a negative one).
    static Field numberStoredSigned(const QString &key, uint Record::*member,
                                    GraphFileValues::BadValue rule,
                                    const QString &label = QString())
    {
        Field f = number(key, member, rule, label);
        f.save = [key, member](QSettings *file, const QDir &, const Record &record) {
            file->setValue(key, int(record.*member));
        };
        return f;
    }

    // A signed 32-bit number stored as its 32-bit two's complement (-1 as 4294967295); listed
    // signed, or as stored when listedUnsigned.
    static Field signed32(const QString &key, qint32 Record::*member,
                          GraphFileValues::BadValue rule, const QString &label = QString(),
                          bool listedUnsigned = false)
    {
        Field f = named(key, label);
        f.load = [key, member, rule](QSettings *file, const QDir &, const Record &defaults,
                                     Record &record, QVariant *kept) {
            record.*member = file ? qint32(quint32(GraphFileValues::readNumber(
                                     file, key, quint32(defaults.*member), UINT_MAX, rule, kept)))
                                  : defaults.*member;
        };
        f.save = [key, member](QSettings *file, const QDir &, const Record &record) {
            file->setValue(key, quint32(record.*member));
        };
        f.shown = [member, listedUnsigned](const Record &record) {
            return listedUnsigned ? QString::number(quint32(record.*member))
                                  : QString::number(record.*member);
        };
        return f;
    }

    // A floating-point number, listed with 6 significant digits.
    static Field real(const QString &key, double Record::*member, GraphFileValues::BadValue rule,
                      const QString &label = QString())
    {
        Field f = named(key, label);
        f.load = [key, member, rule](QSettings *file, const QDir &, const Record &defaults,
                                     Record &record, QVariant *kept) {
            record.*member = file
                    ? GraphFileValues::readReal(file, key, defaults.*member, rule, kept)
                    : defaults.*member;
        };
        f.save = [key, member](QSettings *file, const QDir &, const Record &record) {
            file->setValue(key, record.*member);
        };
        f.shown = [member](const Record &record) {
            return QString::number(record.*member, 'g', 6);
        };
        return f;
    }

    static Field text(const QString &key, QString Record::*member, GraphFileValues::Empty empty,
                      const QString &label = QString())
    {
        Field f = named(key, label);
        f.load = [key, member, empty](QSettings *file, const QDir &, const Record &defaults,
                                      Record &record, QVariant *) {
            record.*member = file ? GraphFileValues::readText(file, key, defaults.*member, empty)
                                  : defaults.*member;
        };
        f.save = [key, member, empty](QSettings *file, const QDir &, const Record &record) {
            GraphFileValues::writeText(file, key, record.*member, empty);
        };
        f.shown = [member](const Record &record) { return record.*member; };
        return f;
    }

    // A path, absolute in the record and stored relative to base; an empty one leaves no key
    // and a missing one reads as the default.
    static Field path(const QString &key, QString Record::*member, GraphFileValues::Base base,
                      const QString &label = QString())
    {
        Field f = named(key, label);
        f.load = [key, member, base](QSettings *file, const QDir &graphDir, const Record &defaults,
                                     Record &record, QVariant *) {
            record.*member = file
                    ? GraphFileValues::readPath(file, key, GraphFileValues::baseDir(base, graphDir),
                                                defaults.*member)
                    : defaults.*member;
        };
        f.save = [key, member, base](QSettings *file, const QDir &graphDir, const Record &record) {
            GraphFileValues::writePath(file, key, record.*member,
                                       GraphFileValues::baseDir(base, graphDir));
        };
        f.shown = [member](const Record &record) { return record.*member; };
        return f;
    }

    // A folder, absolute in the record and stored relative to the graph folder; a missing or
    // empty one is the graph folder itself. Always written, an empty one as such.
    static Field folder(const QString &key, QString Record::*member,
                        const QString &label = QString())
    {
        Field f = named(key, label);
        f.load = [key, member](QSettings *file, const QDir &graphDir, const Record &defaults,
                               Record &record, QVariant *) {
            if (!file) {
                record.*member = defaults.*member;
                return;
            }
            const QString stored = GraphFileValues::readText(file, key, QString(),
                                                             GraphFileValues::Empty::Written);
            record.*member = stored.isEmpty() ? graphDir.absolutePath()
                                              : graphDir.absoluteFilePath(stored);
        };
        f.save = [key, member](QSettings *file, const QDir &graphDir, const Record &record) {
            const QString &folder = record.*member;
            file->setValue(key, folder.isEmpty() ? QString() : graphDir.relativeFilePath(folder));
        };
        f.shown = [member](const Record &record) { return record.*member; };
        return f;
    }

    // The row of a record held in a member of this one: the part's key, read into and
    // written from that member. (A part's row cannot be listed by a switch of its own.)
    template<class Part>
    static Field within(Part Record::*part, const typename GraphFields<Part>::Field &row)
    {
        Field f = named(row.key, row.label);
        f.load = [part, row](QSettings *file, const QDir &graphDir, const Record &defaults,
                             Record &record, QVariant *kept) {
            row.load(file, graphDir, defaults.*part, record.*part, kept);
        };
        f.save = [part, row](QSettings *file, const QDir &graphDir, const Record &record) {
            row.save(file, graphDir, record.*part);
        };
        f.shown = [part, row](const Record &record) { return row.shown(record.*part); };
        return f;
    }

    // A key with its own reading and writing: read in the open group (not called without a
    // file: the value is then invalid) and applied to the record at once.
    static Field custom(const QString &key,
                        std::function<QVariant(QSettings *, const QString &key)> read,
                        std::function<void(const QVariant &, const QDir &, Record &)> apply,
                        std::function<QVariant(const QDir &, const Record &)> stored)
    {
        Field f = named(key, QString());
        f.load = [key, read, apply](QSettings *file, const QDir &graphDir, const Record &,
                                    Record &record, QVariant *) {
            apply(file ? read(file, key) : QVariant(), graphDir, record);
        };
        f.save = [key, stored](QSettings *file, const QDir &graphDir, const Record &record) {
            file->setValue(key, stored(graphDir, record));
        };
        return f;
    }

private:
    static Field named(const QString &key, const QString &label)
    {
        Field f;
        f.key = key;
        f.label = label;
        return f;
    }

    std::vector<Field> fields;
};

#endif // GRAPHFIELDS_H
