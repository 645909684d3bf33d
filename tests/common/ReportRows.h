#pragma once
// Compares report reply rows with expected "key=value;key=value" texts. A number is compared
// as its shortest text (0 as empty), missing keys count as empty.
#include "wire/Json.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace report_rows {

using Rows = QStringList;

inline QString Cell(const wire::Json& row, const std::string& key) {
    if (!row.is_object() || !row.contains(key))
        return {};
    const wire::Json& v = row[key];
    if (v.is_number()) {
        const double d = v.get<double>();
        return d == 0 ? QString()
                      : QString::number(d, 'f', 4).remove(QRegularExpression("\\.?0+$"));
    }
    return QString::fromStdString(wire::ValueText(v));
}

// Every expected row against the reply rows in order; empty when they match.
inline QString Mismatch(const wire::Json& rows, const Rows& expected) {
    if (!rows.is_array())
        return "reply is not an array";
    if (rows.size() != size_t(expected.size()))
        return QString("rows: %1, expected %2: %3")
            .arg(rows.size())
            .arg(expected.size())
            .arg(QString::fromStdString(rows.dump()));
    for (int i = 0; i < expected.size(); ++i)
        for (const QString& pair : expected[i].split(';', Qt::SkipEmptyParts)) {
            const QString key = pair.section('=', 0, 0), want = pair.section('=', 1);
            const QString got = Cell(rows[i], key.toStdString());
            if (got != want)
                return QString("row %1 %2: got '%3', expected '%4'").arg(i).arg(key, got, want);
        }
    return {};
}

} // namespace report_rows
