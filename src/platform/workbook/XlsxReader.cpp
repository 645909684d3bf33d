// .xlsx (Office Open XML) through libzip and QXmlStreamReader.
#include "Workbook.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>

namespace platform::workbook {

namespace {

struct Archive {
    zip_t* z = nullptr;
    ~Archive() {
        if (z)
            zip_discard(z);
    }
};

class PartReader {
public:
    PartReader(zip_t* z, const Limits& limits) : z_(z), limits_(limits) {}

    // Reads one part; a missing part gives an empty array and found=false.
    ReadError Read(const QString& name, QByteArray& out, bool* found = nullptr) {
        out.clear();
        const QByteArray n = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(z_, n.constData(), 0, &st) != 0) {
            if (found)
                *found = false;
            return ReadError::None;
        }
        if (found)
            *found = true;
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return ReadError::Encrypted;
        const qint64 declared = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;
        if (declared > limits_.maxPartBytes || used_ + declared > limits_.maxUnpackedBytes)
            return ReadError::TooLarge;
        zip_file_t* f = zip_fopen(z_, n.constData(), 0);
        if (!f)
            return ReadError::Damaged;
        if (declared > 0)
            out.reserve(int(declared));
        char buf[65536];
        ReadError result = ReadError::None;
        for (;;) {
            const zip_int64_t got = zip_fread(f, buf, sizeof buf);
            if (got < 0) {
                result = ReadError::Damaged;
                break;
            }
            if (got == 0)
                break;
            // The declared size is not trusted: a part that inflates past it or past the
            // limits is refused as soon as it does.
            if (out.size() + got > limits_.maxPartBytes ||
                used_ + out.size() + got > limits_.maxUnpackedBytes) {
                result = ReadError::TooLarge;
                break;
            }
            if (declared >= 0 && out.size() + got > declared) {
                result = ReadError::Damaged;
                break;
            }
            out.append(buf, int(got));
        }
        zip_fclose(f);
        if (result == ReadError::None && declared >= 0 && out.size() != declared)
            result = ReadError::Damaged;
        if (result != ReadError::None) {
            out.clear();
            return result;
        }
        used_ += out.size();
        return ReadError::None;
    }

    qint64 DeclaredSize(const QString& name) {
        const QByteArray n = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(z_, n.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return 0;
        return qint64(st.size);
    }

private:
    zip_t* z_;
    const Limits& limits_;
    qint64 used_ = 0;
};

bool IsTrue(QStringView v) {
    return v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0;
}

bool IsBuiltinDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// A custom number format is a date or time when, outside quotes, escapes and [..] sections,
// it has a day, month, year, hour or second code.
bool IsDateFormatCode(const QString& code) {
    bool quoted = false;
    int bracket = 0;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            if (c == u'"')
                quoted = false;
            continue;
        }
        if (c == u'"') {
            quoted = true;
            continue;
        }
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            // [h], [mm], [ss] are elapsed-time codes; colours and conditions are not.
            const int end = code.indexOf(u']', i);
            const QString inner = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (!inner.isEmpty() && (inner[0] == u'h' || inner[0] == u'm' || inner[0] == u's') &&
                inner.count(inner[0]) == inner.size())
                return true;
            ++bracket;
            if (end < 0)
                break;
            i = end;
            --bracket;
            continue;
        }
        const QChar l = c.toLower();
        if (l == u'd' || l == u'm' || l == u'y' || l == u'h' || l == u's' || l == u'e')
            return l != u'e' || i + 1 >= code.size() ||
                   (code[i + 1] != u'+' && code[i + 1] != u'-');
    }
    return false;
}

// Column letters of a reference such as "AB12" to a zero-based column; row to zero-based row.
bool ParseRef(QStringView ref, int& col, int& row) {
    int i = 0;
    long c = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (c > 1 << 20)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    long r = 0;
    for (; i < ref.size(); ++i) {
        if (!ref[i].isDigit())
            return false;
        r = r * 10 + (ref[i].unicode() - '0');
        if (r > 1 << 24)
            return false;
    }
    if (r < 1)
        return false;
    col = int(c - 1);
    row = int(r - 1);
    return true;
}

QString ResolveTarget(const QString& target) {
    if (target.startsWith(u'/'))
        return target.mid(1);
    QString t = target;
    QString base = QStringLiteral("xl/");
    while (t.startsWith(QLatin1String("../"))) {
        t = t.mid(3);
        base.clear();
    }
    return base + t;
}

// Text of a <si> or <is> element: all <t> runs, phonetic runs left out.
ReadError ReadStringItem(QXmlStreamReader& x, QString& out, const Limits& limits) {
    out.clear();
    const QString end = x.name().toString();
    int depth = 1;
    bool inPhonetic = false;
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        if (tok == QXmlStreamReader::StartElement) {
            ++depth;
            if (x.name() == u"rPh")
                inPhonetic = true;
            else if (x.name() == u"t" && !inPhonetic) {
                out += x.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
                if (out.size() > limits.maxCellChars)
                    return ReadError::TooLarge;
            }
        } else if (tok == QXmlStreamReader::EndElement) {
            if (x.name() == u"rPh")
                inPhonetic = false;
            if (--depth == 0)
                return ReadError::None;
        }
    }
    return x.hasError() ? ReadError::Damaged : ReadError::None;
}

ReadError XmlError(const QXmlStreamReader& x) {
    // An absent optional part is read as empty, which the stream reader calls premature.
    if (x.error() == QXmlStreamReader::PrematureEndOfDocumentError && x.characterOffset() == 0)
        return ReadError::None;
    return x.hasError() ? ReadError::Damaged : ReadError::None;
}

} // namespace

ReadError ReadXlsxFile(const QString& path, Workbook& out, QString& message,
                       const ReadControl& control, const Limits& limits) {
    Q_UNUSED(message);
    Archive ar;
    int zerr = 0;
    const QByteArray native = QFile::encodeName(path);
    ar.z = zip_open(native.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!ar.z)
        return zerr == ZIP_ER_OPEN || zerr == ZIP_ER_NOENT ? ReadError::NotFound
                                                           : ReadError::Damaged;
    PartReader parts(ar.z, limits);
    ReadError e;

    // Workbook: sheet order and names, date system.
    QByteArray data;
    bool found = false;
    if ((e = parts.Read(QStringLiteral("xl/workbook.xml"), data, &found)) != ReadError::None)
        return e;
    if (!found)
        return ReadError::NotWorkbook;
    bool date1904 = false;
    struct SheetRef {
        QString name, rid;
    };
    std::vector<SheetRef> refs;
    {
        QXmlStreamReader x(data);
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"workbookPr") {
                date1904 = IsTrue(x.attributes().value(QLatin1String("date1904")));
            } else if (x.name() == u"sheet") {
                QString rid;
                for (const auto& a : x.attributes())
                    if (a.name() == u"id")
                        rid = a.value().toString();
                refs.push_back({x.attributes().value(QLatin1String("name")).toString(), rid});
                if (int(refs.size()) > limits.maxSheets)
                    return ReadError::TooLarge;
            }
        }
        if ((e = XmlError(x)) != ReadError::None)
            return e;
    }

    QHash<QString, QString> targets;
    if ((e = parts.Read(QStringLiteral("xl/_rels/workbook.xml.rels"), data)) != ReadError::None)
        return e;
    {
        QXmlStreamReader x(data);
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship")
                targets.insert(
                    x.attributes().value(QLatin1String("Id")).toString(),
                    ResolveTarget(x.attributes().value(QLatin1String("Target")).toString()));
        }
        if ((e = XmlError(x)) != ReadError::None)
            return e;
    }

    // Shared strings.
    std::vector<QString> shared;
    if ((e = parts.Read(QStringLiteral("xl/sharedStrings.xml"), data)) != ReadError::None)
        return e;
    {
        QXmlStreamReader x(data);
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"si") {
                QString s;
                if ((e = ReadStringItem(x, s, limits)) != ReadError::None)
                    return e;
                shared.push_back(std::move(s));
                if (control.cancelled())
                    return ReadError::Cancelled;
            }
        }
        if ((e = XmlError(x)) != ReadError::None)
            return e;
    }
    data.clear();

    // Styles: which cell formats show dates.
    std::vector<bool> xfIsDate;
    if ((e = parts.Read(QStringLiteral("xl/styles.xml"), data)) != ReadError::None)
        return e;
    {
        QHash<int, bool> customDate;
        QXmlStreamReader x(data);
        bool inCellXfs = false;
        while (!x.atEnd()) {
            const auto tok = x.readNext();
            if (tok == QXmlStreamReader::StartElement) {
                if (x.name() == u"numFmt")
                    customDate.insert(
                        x.attributes().value(QLatin1String("numFmtId")).toInt(),
                        IsDateFormatCode(
                            x.attributes().value(QLatin1String("formatCode")).toString()));
                else if (x.name() == u"cellXfs")
                    inCellXfs = true;
                else if (inCellXfs && x.name() == u"xf") {
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    xfIsDate.push_back(customDate.contains(id) ? customDate.value(id)
                                                               : IsBuiltinDateFormat(id));
                }
            } else if (tok == QXmlStreamReader::EndElement && x.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        if ((e = XmlError(x)) != ReadError::None)
            return e;
    }
    data.clear();

    qint64 total = 0;
    for (const auto& r : refs)
        total += parts.DeclaredSize(targets.value(r.rid));
    qint64 doneBefore = 0;

    out.sheets_.resize(refs.size());
    for (size_t s = 0; s < refs.size(); ++s) {
        Sheet& sheet = out.sheets_[s];
        sheet.name = refs[s].name;
        const QString part = targets.value(refs[s].rid);
        if (part.isEmpty())
            return ReadError::Damaged;
        if ((e = parts.Read(part, data, &found)) != ReadError::None)
            return e;
        if (!found)
            return ReadError::Damaged;
        QXmlStreamReader x(data);
        int nextRow = 0, nextCol = 0;
        int tokens = 0;
        while (!x.atEnd()) {
            const auto tok = x.readNext();
            if ((++tokens & 4095) == 0) {
                if (control.cancelled())
                    return ReadError::Cancelled;
                if (control.progress)
                    control.progress(doneBefore + x.characterOffset(), total);
            }
            if (tok != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"row") {
                const auto r = x.attributes().value(QLatin1String("r"));
                bool ok = false;
                const long rv = r.isEmpty() ? nextRow + 1 : r.toLong(&ok);
                if (!r.isEmpty() && !ok)
                    return ReadError::Damaged;
                if (rv < 1)
                    return ReadError::Damaged;
                if (rv > limits.maxRows)
                    return ReadError::TooLarge;
                nextRow = int(rv - 1) + 1;
                nextCol = 0;
                continue;
            }
            if (x.name() != u"c")
                continue;
            const auto attrs = x.attributes();
            int col = nextCol, row = nextRow - 1;
            const auto ref = attrs.value(QLatin1String("r"));
            if (!ref.isEmpty() && !ParseRef(ref, col, row))
                return ReadError::Damaged;
            if (row < 0)
                row = 0;
            if (row >= limits.maxRows)
                return ReadError::TooLarge;
            nextCol = col + 1;
            const QString type = attrs.value(QLatin1String("t")).toString();
            const int style = attrs.value(QLatin1String("s")).toInt();
            QString value;
            bool hasValue = false;
            // Read the cell's children: <v>, <is>, <f>.
            while (!x.atEnd()) {
                const auto t2 = x.readNext();
                if (t2 == QXmlStreamReader::EndElement && x.name() == u"c")
                    break;
                if (t2 != QXmlStreamReader::StartElement)
                    continue;
                if (x.name() == u"v") {
                    value = x.readElementText();
                    hasValue = true;
                } else if (x.name() == u"is") {
                    if ((e = ReadStringItem(x, value, limits)) != ReadError::None)
                        return e;
                    hasValue = true;
                } else {
                    x.skipCurrentElement();
                }
                if (value.size() > limits.maxCellChars)
                    return ReadError::TooLarge;
            }
            if (!hasValue || col >= limits.maxColumns)
                continue;
            Cell cell;
            if (type == u"s") {
                bool ok = false;
                const qlonglong idx = value.toLongLong(&ok);
                if (!ok || idx < 0 || idx >= qlonglong(shared.size()))
                    return ReadError::Damaged;
                cell.text = shared[size_t(idx)];
                cell.kind = cell.text.isEmpty() ? CellKind::Empty : CellKind::Text;
            } else if (type == u"str" || type == u"inlineStr") {
                cell.text = value;
                cell.kind = value.isEmpty() ? CellKind::Empty : CellKind::Text;
            } else if (type == u"b") {
                cell.kind = CellKind::Boolean;
                cell.number = value.trimmed() == u"1" ? 1 : 0;
            } else if (type == u"e") {
                cell.kind = CellKind::Error;
                cell.text = value;
            } else if (type == u"d") {
                const QDateTime dt = QDateTime::fromString(value, Qt::ISODate);
                if (dt.isValid()) {
                    const QDate d = dt.date();
                    cell.kind = CellKind::Date;
                    cell.number = double(QDate(1899, 12, 30).daysTo(d)) +
                                  dt.time().msecsSinceStartOfDay() / 86400000.0;
                } else {
                    cell.kind = CellKind::Text;
                    cell.text = value;
                }
            } else {
                bool ok = false;
                const double v = value.trimmed().toDouble(&ok);
                if (!ok) {
                    if (value.trimmed().isEmpty())
                        continue;
                    return ReadError::Damaged;
                }
                const bool isDate = style >= 0 && size_t(style) < xfIsDate.size() &&
                                    xfIsDate[size_t(style)] && std::isfinite(v);
                cell.kind = isDate ? CellKind::Date : CellKind::Number;
                // Dates are kept in the 1900 system: 1904 serials are 1462 days smaller.
                cell.number = isDate && date1904 ? v + 1462 : v;
            }
            if (cell.kind == CellKind::Empty)
                continue;
            if (sheet.rows.size() <= size_t(row))
                sheet.rows.resize(size_t(row) + 1);
            auto& cells = sheet.rows[size_t(row)];
            if (cells.size() <= size_t(col))
                cells.resize(size_t(col) + 1);
            cells[size_t(col)] = std::move(cell);
        }
        if ((e = XmlError(x)) != ReadError::None)
            return e;
        doneBefore += data.size();
        data.clear();
    }
    if (control.progress)
        control.progress(total, total);
    return ReadError::None;
}

} // namespace platform::workbook
