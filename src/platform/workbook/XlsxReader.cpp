// .xlsx (Office Open XML) through libzip and QXmlStreamReader.
#include "SheetBuilder.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>
#include <memory>

namespace platform::workbook {

namespace {

// zip_discard closes the archive without writing anything back.
struct Archive {
    zip_t* z = nullptr;
    ~Archive() {
        if (z)
            zip_discard(z);
    }
};

// One zip entry as a sequential device, inflated as the XML reader asks for it. The declared
// size is not trusted: an entry that inflates past it or past the limits stops with an error
// as soon as it does, so a zip bomb never gets far.
class PartDevice : public QIODevice {
public:
    // Takes ownership of the open entry and closes it when destroyed. A declared size of -1 means
    // unknown; room is what remains of the limit for all parts together. The Limits object is held
    // by reference and must outlive the device.
    PartDevice(zip_file_t* f, qint64 declared, qint64 room, const Limits& limits)
        : f_(f), declared_(declared), room_(room), limits_(limits) {
        open(QIODevice::ReadOnly);
    }
    ~PartDevice() override {
        if (f_)
            zip_fclose(f_);
    }
    // Inflated data can only be read forwards, so the device offers no seeking.
    bool isSequential() const override { return true; }
    ReadError Error() const { return error_; }
    qint64 Inflated() const { return inflated_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // -1 stands for both the end and a failure, and both are final. Callers tell them apart
        // through Error().
        if (error_ != ReadError::None || done_)
            return -1;
        if (maxSize <= 0) // the device layer asks for nothing at times; that is not the end
            return 0;
        const zip_int64_t got = zip_fread(f_, data, zip_uint64_t(maxSize));
        if (got < 0)
            return Fail(ReadError::Damaged);
        if (got == 0) {
            done_ = true;
            // An entry that ends short of its declared size is damaged, even if the XML up to
            // there parsed well.
            if (declared_ >= 0 && inflated_ != declared_)
                return Fail(ReadError::Damaged);
            return -1;
        }
        // The new bytes are already in the caller's buffer, but returning -1 drops them. The
        // overshoot is therefore never more than one read.
        if (inflated_ + got > limits_.maxPartBytes || inflated_ + got > room_)
            return Fail(ReadError::TooLarge);
        // Comes after the limit check, so an entry that breaks both rules is reported as TooLarge.
        if (declared_ >= 0 && inflated_ + got > declared_)
            return Fail(ReadError::Damaged);
        inflated_ += got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 Fail(ReadError e) {
        error_ = e;
        return -1;
    }
    zip_file_t* f_;
    qint64 declared_, room_;
    const Limits& limits_;
    qint64 inflated_ = 0;
    bool done_ = false;
    ReadError error_ = ReadError::None;
};

// Opens parts by name and keeps the running sum of inflated bytes. One instance has to serve the
// whole file, or the limit over all parts would start again with each.
class PartReader {
public:
    PartReader(zip_t* z, const Limits& limits) : z_(z), limits_(limits) {}

    // Opens one part; a missing part gives a null device and found=false.
    ReadError Open(const QString& name, std::unique_ptr<PartDevice>& out, bool* found = nullptr) {
        // Closes the previous part first. On any failure below, the caller is left with a null
        // device.
        out.reset();
        const QByteArray n = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        // A missing part is not an error here, because some are optional; the caller decides
        // through found or the null device.
        if (zip_stat(z_, n.constData(), 0, &st) != 0) {
            if (found)
                *found = false;
            return ReadError::None;
        }
        if (found)
            *found = true;
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return ReadError::Encrypted;
        // libzip marks which fields it filled in, so the size is used only when its flag is set.
        const qint64 declared = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;
        // Refuses an oversized part before inflating a byte. The device repeats the check on real
        // bytes, since the declared size may be absent or false.
        if (declared > limits_.maxPartBytes || used_ + declared > limits_.maxUnpackedBytes)
            return ReadError::TooLarge;
        zip_file_t* f = zip_fopen(z_, n.constData(), 0);
        if (!f)
            return ReadError::Damaged;
        out = std::make_unique<PartDevice>(f, declared, limits_.maxUnpackedBytes - used_, limits_);
        return ReadError::None;
    }

    // Counts a finished part against the limit of all parts together.
    void Done(const PartDevice& part) { used_ += part.Inflated(); }

    // Serves only the progress total, so a missing part or an unknown size simply counts as 0.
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

// An absent attribute arrives as an empty view and counts as false.
bool IsTrue(QStringView v) {
    return v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0;
}

// Built-in formats normally have no format code in the styles part, so the id alone has to decide.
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
        // Letters inside quotes are literal text: 0"days" reaches the end without a date code and
        // gives false.
        if (quoted) {
            if (c == u'"')
                quoted = false;
            continue;
        }
        if (c == u'"') {
            quoted = true;
            continue;
        }
        // Each of these takes the next character as a literal, a width or a fill, so that
        // character must not be read as a code.
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            // [h], [mm], [ss] are elapsed-time codes; colours and conditions are not.
            const int end = code.indexOf(u']', i);
            // "[h]:mm" has the inner text "h", one repeated letter, and counts as a date.
            // "[Red]0.00" has "red", so the scan jumps past the bracket and goes on with 0.00.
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
    // Letters are digits 1 to 26 in base 26. For "AB12", A gives 1 and B gives 1 * 26 + 2 = 28, so
    // the zero-based column is 27 and the row is 11.
    while (i < ref.size() && ref[i].isLetter()) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        // The cap stops a long run of letters before the number can overflow; the row has a
        // similar one.
        if (c > 1 << 20)
            return false;
        ++i;
    }
    // Both parts are required, so "AB" and "12" alone are refused.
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
    // The outputs are written only on success, so a caller's defaults survive a bad reference.
    col = int(c - 1);
    row = int(r - 1);
    return true;
}

// Relative targets start from the xl folder, so "worksheets/sheet1.xml" becomes
// "xl/worksheets/sheet1.xml". Entry names in the zip have no leading slash, so an absolute target
// just loses its own. A leading "../" leads to the archive root.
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
    // The reader already stands on the opening element, which counts as depth 1. The function
    // returns when that element closes, leaving the stream ready for its next sibling.
    int depth = 1;
    bool inPhonetic = false;
    while (!x.atEnd()) {
        const auto tok = x.readNext();
        if (tok == QXmlStreamReader::StartElement) {
            ++depth;
            // Phonetic runs contain <t> elements of their own, which would otherwise add the
            // reading aid to the cell text.
            if (x.name() == u"rPh")
                inPhonetic = true;
            else if (x.name() == u"t" && !inPhonetic) {
                // This call also consumes the closing </t>, so no end token will lower the depth
                // for it. Formatted text in several runs, "ab" and "cd", is joined to "abcd".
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
    // An empty part is read as nothing, which the stream reader calls premature.
    if (x.error() == QXmlStreamReader::PrematureEndOfDocumentError && x.characterOffset() == 0)
        return ReadError::None;
    return x.hasError() ? ReadError::Damaged : ReadError::None;
}

// After a part is parsed: the device's own refusal comes first, since it cut the XML short.
ReadError PartEnd(const QXmlStreamReader& x, const PartDevice& dev, PartReader& parts) {
    if (dev.Error() != ReadError::None)
        return dev.Error();
    // Counts the bytes inflated, not the size declared, and does so even if the XML then turns out
    // malformed.
    parts.Done(dev);
    return XmlError(x);
}

// How the text of a cell's value has to be read, as given by its t attribute.
enum class ValueType { Number, Shared, Text, Boolean, Error, IsoDate };

ValueType TypeOf(QStringView t) {
    if (t == u"s")
        return ValueType::Shared;
    if (t == u"str" || t == u"inlineStr")
        return ValueType::Text;
    if (t == u"b")
        return ValueType::Boolean;
    if (t == u"e")
        return ValueType::Error;
    if (t == u"d")
        return ValueType::IsoDate;
    // Cells without a type attribute are numbers; an unknown type is treated the same way.
    return ValueType::Number;
}

} // namespace

ReadError ReadXlsxFile(const QString& path, Workbook& out, QString& message,
                       const ReadControl& control, const Limits& limits) {
    Q_UNUSED(message);
    // Declared before the part reader and the device, so it is destroyed after them and the
    // archive stays open while an entry is in use.
    Archive ar;
    int zerr = 0;
    const QByteArray native = QFile::encodeName(path);
    // ZIP_CHECKCONS makes libzip compare the archive's own records on opening, so an inconsistent
    // zip fails here.
    ar.z = zip_open(native.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!ar.z)
        return zerr == ZIP_ER_OPEN || zerr == ZIP_ER_NOENT ? ReadError::NotFound
                                                           : ReadError::Damaged;
    PartReader parts(ar.z, limits);
    ReadError e;
    std::unique_ptr<PartDevice> dev;

    // Workbook: sheet order and names, date system.
    bool found = false;
    if ((e = parts.Open(QStringLiteral("xl/workbook.xml"), dev, &found)) != ReadError::None)
        return e;
    // A zip of another kind, such as a text document, has no such part.
    if (!found)
        return ReadError::NotWorkbook;
    // Tells whether date serials in this file count from 1904; it is applied when the numeric
    // cells are read.
    bool date1904 = false;
    struct SheetRef {
        QString name, rid;
    };
    std::vector<SheetRef> refs;
    {
        QXmlStreamReader x(dev.get());
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"workbookPr") {
                date1904 = IsTrue(x.attributes().value(QLatin1String("date1904")));
            } else if (x.name() == u"sheet") {
                QString rid;
                // The relationship id carries a namespace prefix that may vary, so only its local
                // name is compared. The sheet's own number is called sheetId and does not match.
                for (const auto& a : x.attributes())
                    if (a.name() == u"id")
                        rid = a.value().toString();
                refs.push_back({x.attributes().value(QLatin1String("name")).toString(), rid});
                // Tested while parsing, so a long list of sheets stops early.
                if (int(refs.size()) > limits.maxSheets)
                    return ReadError::TooLarge;
            }
        }
        if ((e = PartEnd(x, *dev, parts)) != ReadError::None)
            return e;
    }

    // Maps relationship ids to part names. Without the relationships part it stays empty, and any
    // listed sheet is then reported as Damaged.
    QHash<QString, QString> targets;
    if ((e = parts.Open(QStringLiteral("xl/_rels/workbook.xml.rels"), dev)) != ReadError::None)
        return e;
    if (dev) {
        QXmlStreamReader x(dev.get());
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship")
                targets.insert(
                    x.attributes().value(QLatin1String("Id")).toString(),
                    ResolveTarget(x.attributes().value(QLatin1String("Target")).toString()));
        }
        if ((e = PartEnd(x, *dev, parts)) != ReadError::None)
            return e;
    }

    // Shared strings go straight into the book's text pool.
    TextPool pool(out);
    std::vector<quint32> shared; // shared string index -> pool index
    // The part is optional, as a workbook without shared strings may omit it. The index table is
    // then empty, and a cell that refers to it is refused.
    if ((e = parts.Open(QStringLiteral("xl/sharedStrings.xml"), dev)) != ReadError::None)
        return e;
    if (dev) {
        QXmlStreamReader x(dev.get());
        QString s;
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"si") {
                if ((e = ReadStringItem(x, s, limits)) != ReadError::None)
                    return dev->Error() != ReadError::None ? dev->Error() : e;
                // An empty string keeps its place under the marker quint32(-1); leaving it out
                // would shift the index of every string after it.
                shared.push_back(s.isEmpty() ? quint32(-1) : pool.Add(s));
                if (control.cancelled())
                    return ReadError::Cancelled;
            }
        }
        if ((e = PartEnd(x, *dev, parts)) != ReadError::None)
            return e;
    }

    // Styles: which cell formats show dates.
    std::vector<bool> xfIsDate;
    if ((e = parts.Open(QStringLiteral("xl/styles.xml"), dev)) != ReadError::None)
        return e;
    if (dev) {
        QHash<int, bool> customDate;
        QXmlStreamReader x(dev.get());
        // xf elements also occur in the list of named styles, but a cell's style number counts
        // only those in cellXfs.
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
                    // Custom formats are listed ahead of cellXfs, so the map is already filled
                    // here. A code given in the file wins over the built-in meaning of its id.
                    // Each xf adds one entry, which keeps positions equal to style numbers.
                    xfIsDate.push_back(customDate.contains(id) ? customDate.value(id)
                                                               : IsBuiltinDateFormat(id));
                }
            } else if (tok == QXmlStreamReader::EndElement && x.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
        if ((e = PartEnd(x, *dev, parts)) != ReadError::None)
            return e;
    }

    // Progress counts inflated bytes of the sheet parts only, so the earlier parts do not move it.
    qint64 total = 0;
    for (const auto& r : refs)
        total += parts.DeclaredSize(targets.value(r.rid));
    qint64 doneBefore = 0;

    // Sized once, since the loop keeps references to the elements.
    out.sheets_.resize(refs.size());
    for (size_t s = 0; s < refs.size(); ++s) {
        Sheet& sheet = out.sheets_[s];
        SheetBuilder build(sheet, pool);
        sheet.name = refs[s].name;
        const QString part = targets.value(refs[s].rid);
        // A sheet that is listed but has no target fails the whole read; it is not skipped.
        if (part.isEmpty())
            return ReadError::Damaged;
        if ((e = parts.Open(part, dev, &found)) != ReadError::None)
            return e;
        if (!found)
            return ReadError::Damaged;
        // Any failure inside the sheet that the device caused is reported as the device's.
        auto fail = [&](ReadError inner) {
            return dev->Error() != ReadError::None ? dev->Error() : inner;
        };
        QXmlStreamReader x(dev.get());
        // nextRow is the one-based number of the current row and nextCol the zero-based column
        // after the last cell. They place rows and cells that carry no reference.
        int nextRow = 0, nextCol = 0;
        int tokens = 0;
        QString value;
        while (!x.atEnd()) {
            const auto tok = x.readNext();
            // Cancel and progress are looked at once in 4096 passes of this loop; tokens inside a
            // cell are not counted.
            if ((++tokens & 4095) == 0) {
                if (control.cancelled())
                    return ReadError::Cancelled;
                if (control.progress)
                    control.progress(doneBefore + dev->Inflated(), total);
            }
            if (tok != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"row") {
                const auto r = x.attributes().value(QLatin1String("r"));
                bool ok = false;
                // After row 5 nextRow is 5, so a following row without a number becomes 6. Cells
                // without a reference then get the zero-based row 5.
                const long rv = r.isEmpty() ? nextRow + 1 : r.toLong(&ok);
                if (!r.isEmpty() && !ok)
                    return fail(ReadError::Damaged);
                if (rv < 1)
                    return fail(ReadError::Damaged);
                // rv is one-based, so a row number equal to maxRows is still accepted. The
                // zero-based test for cells below draws the same line.
                if (rv > limits.maxRows)
                    return fail(ReadError::TooLarge);
                nextRow = int(rv - 1) + 1;
                nextCol = 0;
                continue;
            }
            if (x.name() == u"mergeCell") {
                // "H3:H5": only blocks over several rows matter to the readers of rows.
                const auto ref = x.attributes().value(QLatin1String("ref"));
                const auto colon = ref.indexOf(u':');
                MergedBlock m;
                // "H3:H5" gives column 7 and rows 2 to 4. Blocks within one row, malformed ones,
                // those reaching past the row limit and those beyond 100000 per sheet are dropped
                // without failing the file.
                if (colon > 0 && ParseRef(ref.left(colon), m.col, m.row) &&
                    ParseRef(ref.mid(colon + 1), m.lastCol, m.lastRow) && m.lastRow > m.row &&
                    m.lastRow < limits.maxRows && out.sheets_[size_t(s)].merges.size() < 100000)
                    out.sheets_[size_t(s)].merges.push_back(m);
                continue;
            }
            if (x.name() != u"c")
                continue;
            int col = nextCol, row = nextRow - 1;
            ValueType type;
            int style;
            {
                const auto attrs = x.attributes();
                const auto ref = attrs.value(QLatin1String("r"));
                // A reference overrides the counted position. An absent one is normal, a malformed
                // one is not.
                if (!ref.isEmpty() && !ParseRef(ref, col, row))
                    return fail(ReadError::Damaged);
                type = TypeOf(attrs.value(QLatin1String("t")));
                style = attrs.value(QLatin1String("s")).toInt();
            }
            // Only a cell that comes before any row element, without a reference, gets here with
            // -1.
            if (row < 0)
                row = 0;
            if (row >= limits.maxRows)
                return fail(ReadError::TooLarge);
            // Continues from an explicit reference too: after C5, a cell without one lands in
            // column 3.
            nextCol = col + 1;
            value.clear();
            // Cells that carry only formatting have no value element and are left out.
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
                        return fail(e);
                    hasValue = true;
                } else {
                    // Passes over formulas and other children whole, so their text cannot be taken
                    // for the value.
                    x.skipCurrentElement();
                }
                if (value.size() > limits.maxCellChars)
                    return fail(ReadError::TooLarge);
            }
            // Columns past the limit are dropped silently, whereas rows past theirs refuse the
            // file. The .xls reader refuses in both cases.
            if (!hasValue || col >= limits.maxColumns)
                continue;
            switch (type) {
            case ValueType::Shared: {
                bool ok = false;
                const qlonglong idx = value.toLongLong(&ok);
                // An index outside the table means the strings and the sheet do not belong
                // together.
                if (!ok || idx < 0 || idx >= qlonglong(shared.size()))
                    return fail(ReadError::Damaged);
                // The text is already in the pool, so only its index is passed on; the marker for
                // empty strings stores nothing.
                if (shared[size_t(idx)] != quint32(-1))
                    build.AddText(row, col, shared[size_t(idx)]);
                break;
            }
            case ValueType::Text:
                if (!value.isEmpty())
                    build.AddText(row, col, CellKind::Text, value);
                break;
            case ValueType::Boolean:
                build.AddNumber(row, col, CellKind::Boolean, value.trimmed() == u"1" ? 1 : 0);
                break;
            case ValueType::Error:
                build.AddText(row, col, CellKind::Error, value);
                break;
            case ValueType::IsoDate: {
                // "2024-01-05T06:00:00" becomes 45296.25. The text names a calendar date, so the
                // 1904 shift does not apply. Text that cannot be parsed is kept as text.
                const QDateTime dt = QDateTime::fromString(value, Qt::ISODate);
                if (dt.isValid())
                    build.AddNumber(row, col, CellKind::Date,
                                    double(QDate(1899, 12, 30).daysTo(dt.date())) +
                                        dt.time().msecsSinceStartOfDay() / 86400000.0);
                else
                    build.AddText(row, col, CellKind::Text, value);
                break;
            }
            case ValueType::Number: {
                bool ok = false;
                // Qt parses this in the C locale, so the decimal point does not depend on the
                // user's settings.
                const double v = QStringView(value).trimmed().toDouble(&ok);
                if (!ok) {
                    // An empty value element is skipped like a blank cell, while any other text
                    // that is not a number marks the file as damaged.
                    if (QStringView(value).trimmed().isEmpty())
                        continue;
                    return fail(ReadError::Damaged);
                }
                const bool isDate = style >= 0 && size_t(style) < xfIsDate.size() &&
                                    xfIsDate[size_t(style)] && std::isfinite(v);
                // Dates are kept in the 1900 system: 1904 serials are 1462 days smaller.
                build.AddNumber(row, col, isDate ? CellKind::Date : CellKind::Number,
                                isDate && date1904 ? v + 1462 : v);
                break;
            }
            }
        }
        // The loop also ends on an XML error or a refusal by the device, so the sheet counts as
        // read only after this check.
        if ((e = PartEnd(x, *dev, parts)) != ReadError::None)
            return e;
        build.Finish();
        // Taken before the device is released, as the count is kept there.
        doneBefore += dev->Inflated();
        dev.reset();
    }
    // The periodic calls may stop thousands of tokens short of the end, so completion is reported
    // separately.
    if (control.progress)
        control.progress(total, total);
    return ReadError::None;
}

} // namespace platform::workbook
