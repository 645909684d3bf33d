#pragma once
// Used by the two format readers: appends cells to a sheet in the packed form, each distinct
// text stored once in the book.
#include "Workbook.h"

#include <QHash>

#include <algorithm>

namespace platform::workbook {

class TextPool {
public:
    explicit TextPool(Workbook& book) : book_(book) {}
    quint32 Add(const QString& text) {
        const auto it = index_.constFind(text);
        if (it != index_.cend())
            return it.value();
        const auto i = quint32(book_.strings_.size());
        book_.strings_.push_back(text);
        index_.insert(book_.strings_.back(), i);
        return i;
    }

private:
    Workbook& book_;
    QHash<QString, quint32> index_; // dropped with the pool once the book is read
};

class SheetBuilder {
public:
    SheetBuilder(Sheet& sheet, TextPool& pool) : sheet_(sheet), pool_(pool) {}

    void AddText(int row, int col, CellKind kind, const QString& text) {
        Append(row, col, kind, pool_.Add(text));
    }
    void AddText(int row, int col, quint32 poolIndex) {
        Append(row, col, CellKind::Text, poolIndex);
    }
    void AddNumber(int row, int col, CellKind kind, double number) {
        Append(row, col, kind, quint32(sheet_.numbers.size()));
        sheet_.numbers.push_back(number);
    }

    // Cells given out of order are sorted; of two for one place the later one counts.
    void Finish() {
        auto& p = sheet_.packed;
        if (!sorted_) {
            std::stable_sort(p.begin(), p.end(), Less);
            size_t out = 0;
            for (size_t i = 0; i < p.size(); ++i) {
                if (i + 1 < p.size() && !Less(p[i], p[i + 1]))
                    continue; // a later cell takes this place
                p[out++] = p[i];
            }
            p.resize(out);
        }
        p.shrink_to_fit();
        sheet_.numbers.shrink_to_fit();
    }

private:
    static bool Less(const PackedCell& a, const PackedCell& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    }
    void Append(int row, int col, CellKind kind, quint32 value) {
        PackedCell c;
        c.row = quint32(row);
        c.col = quint16(col);
        c.kind = kind;
        c.value = value;
        if (!sheet_.packed.empty() && !Less(sheet_.packed.back(), c))
            sorted_ = false;
        sheet_.packed.push_back(c);
    }

    Sheet& sheet_;
    TextPool& pool_;
    bool sorted_ = true;
};

} // namespace platform::workbook
