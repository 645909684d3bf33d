/*
 * Collects cells as finished BIFF records, one buffer per sheet, and wraps them into a complete
 * .xls file when saved. Texts go into a table shared by all sheets, and their cells hold just an
 * index into it. Saving first builds the workbook stream, with the workbook-wide records ahead of
 * the sheets, and then lays that stream out in sectors with a directory and an allocation table.
 * Everything is held in memory until the single write, so cells must be added before Save is
 * called.
 */
#pragma once
// A small .xls writer for the benchmark: BIFF8 records (shared strings and numbers only) in a
// version 3 compound file with 512-byte sectors.
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <algorithm>
#include <vector>

namespace bench {

// Cells stay in the order of the calls: nothing sorts them or replaces one that is written twice,
// so the caller supplies them row by row.
class XlsWriter {
public:
    explicit XlsWriter(const std::vector<QString>& sheetNames) : sheets_(sheetNames.size()) {
        for (size_t i = 0; i < sheetNames.size(); ++i)
            sheets_[i].name = sheetNames[i];
    }

    // A text seen before reuses its index; a new one takes the current table size as its index,
    // just before it is appended. Writing "a", "b", "a" stores the indexes 0, 1, 0, with a total
    // of 3 uses and 2 distinct texts.
    void Text(int sheet, int row, int col, const QString& text) {
        auto it = sstIndex_.constFind(text);
        if (it == sstIndex_.cend()) {
            it = sstIndex_.insert(text, quint32(sst_.size()));
            sst_.push_back(text);
        }
        ++sstTotal_;
        Sheet& s = Touch(sheet, row, col);
        QByteArray& b = s.cells;
        // The body is 10 bytes: row, column and format at 2 each, then the 4-byte text index. Row
        // and column keep 16 bits, so 65535 is the highest row that can be stored.
        Record(b, 0x00FD, 10);
        Put16(b, row);
        Put16(b, col);
        Put16(b, kCellXf);
        Put32(b, it.value());
    }

    void Number(int sheet, int row, int col, double value) {
        Sheet& s = Touch(sheet, row, col);
        QByteArray& b = s.cells;
        // 14 bytes: the same three 2-byte fields, then the 8 bytes of the double as they lie in
        // memory.
        Record(b, 0x0203, 14);
        Put16(b, row);
        Put16(b, col);
        Put16(b, kCellXf);
        b.append(reinterpret_cast<const char*>(&value), 8); // little-endian host
    }

    // Returns false when the file can't be opened or the write reports an error. The object is not
    // changed, so it can be saved again.
    bool Save(const QString& path) const {
        const QByteArray stream = WorkbookStream();
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(CompoundFile(stream)) > 0;
    }

private:
    static constexpr int kCellXf = 15; // the default cell format that follows 15 style formats
    // Special values of the allocation table: end of a chain, unused sector, sector of the table
    // itself, and sector that lists further table sectors.
    static constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD,
                             kDifSect = 0xFFFFFFFC;

    // rows and cols are one past the highest used index, the form the sheet's dimensions record
    // takes; an empty sheet keeps 0 and 0.
    struct Sheet {
        QString name;
        QByteArray cells;
        int rows = 0, cols = 0;
    };

    // The sheet index must lie within the names given to the constructor, as it is not checked. A
    // cell at row 5, column 2 raises the extent to at least 6 rows and 3 columns.
    Sheet& Touch(int sheet, int row, int col) {
        Sheet& s = sheets_[size_t(sheet)];
        s.rows = std::max(s.rows, row + 1);
        s.cols = std::max(s.cols, col + 1);
        return s;
    }

    // Low byte first, and bits above the sixteenth are dropped: 0x0809 becomes 09 08.
    static void Put16(QByteArray& b, quint32 v) {
        b.append(char(v & 0xFF));
        b.append(char((v >> 8) & 0xFF));
    }
    static void Put32(QByteArray& b, quint32 v) {
        Put16(b, v & 0xFFFF);
        Put16(b, v >> 16);
    }
    // Writes just the 4-byte header. The caller must append exactly size bytes after it, or a
    // reader looks for the next record in the wrong place.
    static void Record(QByteArray& b, quint32 type, quint32 size) {
        Put16(b, type);
        Put16(b, size);
    }
    // Writes UTF-16 units, so a character outside the basic plane takes two. QString::size()
    // counts the same way, which keeps the lengths computed from it right.
    static void Utf16(QByteArray& b, const QString& s) {
        for (QChar c : s)
            Put16(b, c.unicode());
    }
    static void Bof(QByteArray& b, quint32 kind) {
        Record(b, 0x0809, 16);
        Put16(b, 0x0600);
        Put16(b, kind);
        Put16(b, 0x0DBB);
        Put16(b, 0x07CC);
        Put32(b, 0);
        Put32(b, 0x06);
    }

    // Sheet positions are unknown while the workbook-wide part is written, so each gets a
    // placeholder that is filled in once its sheet is reached.
    QByteArray WorkbookStream() const {
        QByteArray g;
        Bof(g, 0x0005);
        Record(g, 0x0042, 2); // code page: UTF-16
        Put16(g, 1200);
        Record(g, 0x0022, 2); // dates in the 1900 system
        Put16(g, 0);
        // One font named "Arial".
        Record(g, 0x0031, 14 + 2 + 10);
        Put16(g, 200);
        Put16(g, 0);
        Put16(g, 0x7FFF);
        Put16(g, 400);
        Put16(g, 0);
        g.append(char(0));
        g.append(char(0));
        g.append(char(0));
        g.append(char(0));
        g.append(char(5));
        g.append(char(1));
        Utf16(g, QStringLiteral("Arial"));
        // 15 style formats and the cell format, all "General".
        for (int i = 0; i < 16; ++i) {
            Record(g, 0x00E0, 20);
            Put16(g, 0);
            Put16(g, 0);
            // The first 15 entries are the style formats; the entry with index 15, which kCellXf
            // names, is the cell format.
            Put16(g, i < 15 ? 0xFFF5 : 0x0001);
            Put16(g, 0x0020);
            Put16(g, 0);
            Put32(g, 0);
            Put32(g, 0);
            Put16(g, 0x20C0);
        }
        // Holds offsets rather than pointers, because the buffer may move as it grows.
        std::vector<int> sheetPosAt;
        for (const Sheet& s : sheets_) {
            Record(g, 0x0085, 4 + 2 + 2 + 2 * quint32(s.name.size()));
            sheetPosAt.push_back(int(g.size()));
            Put32(g, 0); // filled in below
            g.append(char(0));
            g.append(char(0));
            g.append(char(s.name.size()));
            g.append(char(1));
            Utf16(g, s.name);
        }
        // Shared strings; a string that does not fit starts the next CONTINUE record whole.
        const int kMax = 8224;
        QByteArray rec;
        Put32(rec, sstTotal_);
        Put32(rec, quint32(sst_.size()));
        quint32 recType = 0x00FC;
        for (const QString& s : sst_) {
            // Two bytes of length, one flag byte and two bytes per UTF-16 unit: "C12" needs 9. A
            // text of up to 4,110 units fits the record limit by itself.
            const int need = 3 + 2 * int(s.size());
            if (rec.size() + need > kMax) {
                Record(g, recType, quint32(rec.size()));
                g.append(rec);
                rec.clear();
                // Once the first record is written, the rest of the table goes into CONTINUE
                // records.
                recType = 0x003C;
            }
            Put16(rec, quint32(s.size()));
            rec.append(char(1));
            Utf16(rec, s);
        }
        // Writes what is left; without any texts this is the first record, holding just its two
        // counts.
        Record(g, recType, quint32(rec.size()));
        g.append(rec);
        Record(g, 0x000A, 0);

        for (size_t i = 0; i < sheets_.size(); ++i) {
            const Sheet& s = sheets_[i];
            // Taken before the sheet's opening record is appended, because the stored position
            // must point at that record.
            const quint32 pos = quint32(g.size());
            for (int k = 0; k < 4; ++k)
                g[sheetPosAt[i] + k] = char((pos >> (8 * k)) & 0xFF);
            Bof(g, 0x0010);
            Record(g, 0x0200, 14);
            Put32(g, 0);
            Put32(g, quint32(s.rows));
            Put16(g, 0);
            Put16(g, quint32(s.cols));
            Put16(g, 0);
            g.append(s.cells);
            Record(g, 0x000A, 0);
        }
        return g;
    }

    // Sector numbers start after the 512-byte header: first the stream, then one directory sector,
    // the allocation table and, for large files, the list of further table sectors. The parts must
    // be appended in that order to match the numbers.
    static QByteArray CompoundFile(QByteArray stream) {
        // Taken before padding, since the directory records the true length. Streams under 4096
        // bytes would belong in a mini stream, which is not written here.
        const quint32 size = quint32(stream.size()); // the benchmark's streams exceed 4096
        // The outer remainder avoids a whole extra sector: 1000 bytes get 24 of padding, 1024 get
        // none.
        stream.append(QByteArray((512 - stream.size() % 512) % 512, '\0'));
        const quint32 data = quint32(stream.size() / 512);
        quint32 fat = 1, difat = 0;
        // The table has to cover its own sectors too, so it grows until everything fits. With 127
        // data sectors one table sector is short (129 > 128), and two suffice (130 <= 256).
        for (;;) {
            difat = fat > 109 ? (fat - 109 + 126) / 127 : 0;
            if (data + 1 + fat + difat <= fat * 128)
                break;
            ++fat;
        }
        const quint32 dirSector = data, fatStart = data + 1, difatStart = fatStart + fat;

        QByteArray out;
        // Header.
        out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        out.append(QByteArray(16, '\0'));
        Put16(out, 0x003E);
        Put16(out, 0x0003);
        Put16(out, 0xFFFE);
        // Sector sizes as powers of two: 512 bytes, and 64 for mini sectors.
        Put16(out, 9);
        Put16(out, 6);
        out.append(QByteArray(6, '\0'));
        Put32(out, 0);
        Put32(out, fat);
        Put32(out, dirSector);
        Put32(out, 0);
        Put32(out, 4096);
        Put32(out, kEnd);
        Put32(out, 0);
        Put32(out, difat ? difatStart : kEnd);
        Put32(out, difat);
        // The fields so far take 76 bytes; these 109 entries of 4 bytes bring the header to
        // exactly 512.
        for (quint32 i = 0; i < 109; ++i)
            Put32(out, i < fat ? fatStart + i : kFree);

        out.append(stream);

        // Directory: the root and the workbook stream.
        QByteArray dir;
        // Builds one 128-byte entry, so the four below fill a sector. The name and its closing
        // zero must fit in 64 bytes, and the stored length counts that zero: "Workbook" gives 18.
        auto entry = [&](const QString& name, int type, quint32 child, quint32 start,
                         quint32 bytes) {
            QByteArray e;
            Utf16(e, name);
            Put16(e, 0);
            e.append(QByteArray(64 - e.size(), '\0'));
            Put16(e, name.isEmpty() ? 0 : 2 * quint32(name.size() + 1));
            e.append(char(type));
            e.append(char(1)); // black
            Put32(e, kFree);
            Put32(e, kFree);
            Put32(e, child);
            e.append(QByteArray(16 + 4 + 16, '\0'));
            Put32(e, start);
            Put32(e, bytes);
            Put32(e, 0);
            dir.append(e);
        };
        // The root's child is entry 1, the workbook stream, which starts at sector 0.
        entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
        entry(QStringLiteral("Workbook"), 2, kFree, 0, size);
        entry(QString(), 0, kFree, kFree, 0);
        entry(QString(), 0, kFree, kFree, 0);
        out.append(dir);

        // Allocation table.
        std::vector<quint32> table(size_t(fat) * 128, kFree);
        // Each sector points to the next: three data sectors give 1, 2, end.
        for (quint32 i = 0; i < data; ++i)
            table[i] = i + 1 < data ? i + 1 : kEnd;
        table[dirSector] = kEnd;
        for (quint32 i = 0; i < fat; ++i)
            table[fatStart + i] = kFatSect;
        for (quint32 i = 0; i < difat; ++i)
            table[difatStart + i] = kDifSect;
        for (quint32 v : table)
            Put32(out, v);

        // Further allocation table sectors past the header's 109.
        for (quint32 d = 0; d < difat; ++d) {
            for (quint32 k = 0; k < 127; ++k) {
                const quint32 i = 109 + d * 127 + k;
                Put32(out, i < fat ? fatStart + i : kFree);
            }
            Put32(out, d + 1 < difat ? difatStart + d + 1 : kEnd);
        }
        return out;
    }

    std::vector<Sheet> sheets_;
    std::vector<QString> sst_;
    // Gives each text its position in sst_, so the two must grow together.
    QHash<QString, quint32> sstIndex_;
    quint32 sstTotal_ = 0;
};

} // namespace bench
