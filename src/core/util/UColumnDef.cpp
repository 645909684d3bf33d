#include "UColumnDef.h"

#include "UPublicFun.h"
#include "platform/QuilloGrid.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QListWidget>
#include <QTableView>

namespace core {

QString HtmlBtnLink(THtmlBtn btn) {
    QString action, image;
    switch (btn) {
    case htAdd:
        action = image = QStringLiteral("add");
        break;
    case htDel:
        action = image = QStringLiteral("del");
        break;
    case htEdit:
        action = image = QStringLiteral("edt");
        break;
    case htCopy:
        action = image = QStringLiteral("cp");
        break;
    case htLock:
        action = image = QStringLiteral("lock");
        break;
    case htUlck:
        action = image = QStringLiteral("ulck");
        break;
    case htNoDel:
        action = image = QStringLiteral("hf");
        break;
    case htCLock:
        action = QStringLiteral("clock");
        image = QStringLiteral("lock");
        break;
    case htCUlck:
        action = QStringLiteral("culck");
        image = QStringLiteral("ulck");
        break;
    case htClockuser:
        action = image = QStringLiteral("clockuser");
        break;
    case htK:
        action = image = QStringLiteral("k");
        break;
    case htG:
        action = image = QStringLiteral("g");
        break;
    case htT:
        action = image = QStringLiteral("t");
        break;
    case htP:
        action = image = QStringLiteral("pass");
        break;
    case htCz:
        action = image = QStringLiteral("cz");
        break;
    case htLk:
        action = image = QStringLiteral("lk");
        break;
    default:
        return QString();
    }
    return QStringLiteral("<A href=\"%1\"><IMG src=\"%2\"></A>").arg(action, image);
}

Json NewColumnDef(const QString& field, const QString& title, const QString& align, int colIdx,
                  int width, bool ishide, int isPri) {
    Json c = Json::object();
    c["field"] = (field.isEmpty() ? title : field).toStdString();
    c["title"] = title.toStdString();
    c["ColIdx"] = colIdx;
    c["width"] = width;
    c["align"] = align.isEmpty() ? std::string("center") : align.toStdString();
    c["ishide"] = ishide;
    c["isPri"] = isPri;
    return c;
}

namespace {
QString AlignText(ColAlign a) {
    switch (a) {
    case ColAlign::Left:
        return QStringLiteral("left");
    case ColAlign::Right:
        return QStringLiteral("right");
    default:
        return QStringLiteral("center");
    }
}
} // namespace

Json NewColumnDefA(const QString& field, const QString& title, ColAlign align, int colIdx,
                   int width, bool ishide, int isPri) {
    return NewColumnDef(field, title, AlignText(align), colIdx, width, ishide, isPri);
}

Json ColumnDefs(const ColumnSpec* specs, std::size_t count, int isPri) {
    Json cols = Json::array();
    for (std::size_t i = 0; i < count; ++i)
        cols.push_back(NewColumnDefA(QString::fromUtf8(specs[i].field),
                                     QString::fromUtf8(specs[i].title), specs[i].align,
                                     static_cast<int>(i), specs[i].width, specs[i].hidden, isPri));
    return cols;
}

Json ColumnDefs(const std::vector<ColumnText>& specs, int isPri) {
    Json cols = Json::array();
    int i = 0;
    for (const ColumnText& c : specs)
        cols.push_back(NewColumnDefA(c.field, c.title, c.align, i++, c.width, c.hidden, isPri));
    return cols;
}

void AddColumnDef(Json* array, const QString& field, const QString& title, const QString& align,
                  int colIdx, int width, bool ishide, int isPri) {
    if (!array)
        return;
    if (!array->is_array())
        *array = Json::array();
    array->push_back(NewColumnDef(field, title, align, colIdx, width, ishide, isPri));
}

void AddColumnDefA(Json* array, const QString& field, const QString& title, ColAlign align,
                   int colIdx, int width, bool ishide, int isPri) {
    AddColumnDef(array, field, title, AlignText(align), colIdx, width, ishide, isPri);
}

int FindGridRow(const QAbstractItemModel* grid, int column, const QString& text) {
    if (!grid || column < 0 || column >= grid->columnCount())
        return -1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->index(r, column).data(Qt::DisplayRole).toString() == text)
            return r;
    return -1;
}

int FindGridRow(const platform::QuilloGrid* grid, int column, const QString& text) {
    if (!grid || column < 0 || column >= grid->ColCount())
        return -1;
    for (int r = grid->FirstDataRow(); r <= grid->LastDataRow(); ++r)
        if (grid->Cell(column, r) == text)
            return r;
    return -1;
}

QString GridPlainText(const QString& text) {
    if (!platform::QuilloGrid::IsHtml(text))
        return text;
    return QStringLiteral("<FONT>") + text.toHtmlEscaped() + QStringLiteral("</FONT>");
}

int SumColWidths(const QTableView* grid, int first, int last) {
    if (!grid || !grid->model() || last < first || last >= grid->model()->columnCount() ||
        first < 0)
        return 0;
    int sum = 0;
    for (int c = first; c <= last; ++c)
        sum += grid->columnWidth(c);
    return sum;
}

QString StatusCellText(const QString& cell) {
    if (cell == QStringLiteral("选择"))
        return QString();
    auto has = [&](const char* name) {
        return cell.contains(QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"'));
    };
    if (has("sh"))
        return QStringLiteral("已审核");
    if (has("th"))
        return QStringLiteral("退货");
    if (has("clock"))
        return QStringLiteral("禁用");
    if (has("k") || has("t") || has("g"))
        return QStringLiteral("是");
    QString out;
    for (int i = 0; i < cell.size(); ++i) {
        if (cell[i] == QLatin1Char('<')) {
            const int close = int(cell.indexOf(QLatin1Char('>'), i + 1));
            if (close < 0)
                break;
            i = close;
            continue;
        }
        out += cell[i];
    }
    return out;
}

void ComboAddItem(QComboBox* combo, const QString& value, const QString& text) {
    if (!combo)
        return;
    TObjectData d{int(combo->count()) + 1, value, text};
    combo->addItem(text, QVariant::fromValue(d));
}

void ComboClearItems(QComboBox* combo) {
    if (combo)
        combo->clear(); // the item data are values owned by the model
}

void ComboLoadPairs(QComboBox* combo, const QString& pairs, bool blank) {
    if (!combo)
        return;
    ComboClearItems(combo);
    if (blank)
        ComboAddItem(combo, QString(), QString());
    QStringList pieces;
    SplitText(pairs, QLatin1Char(','), pieces);
    for (const QString& p : pieces) {
        const int sp = int(p.indexOf(QLatin1Char(' ')));
        if (sp < 0)
            ComboAddItem(combo, p, QString());
        else
            ComboAddItem(combo, p.left(sp), p.mid(sp + 1));
    }
}

void ComboLoadList(QComboBox* combo, const QString& commaList, bool blank) {
    if (!combo)
        return;
    combo->clear();
    if (blank)
        combo->addItem(QString());
    QStringList pieces;
    SplitText(commaList, QLatin1Char(','), pieces);
    combo->addItems(pieces);
}

void CheckListLoadList(QListWidget* list, const QString& commaList, bool blank) {
    if (!list)
        return;
    list->clear();
    QStringList pieces;
    SplitText(commaList, QLatin1Char(','), pieces);
    if (blank)
        pieces.prepend(QString());
    for (const QString& p : pieces) {
        auto* item = new QListWidgetItem(p, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

bool ComboItemData(const QComboBox* combo, int index, TObjectData* out) {
    if (!combo || index < 0 || index >= combo->count())
        return false;
    const QVariant v = combo->itemData(index);
    if (!v.canConvert<TObjectData>() || v.userType() != qMetaTypeId<TObjectData>())
        return false;
    if (out)
        *out = v.value<TObjectData>();
    return true;
}

QString ComboSelText(const QComboBox* combo) {
    if (!combo || combo->currentIndex() < 0)
        return QString();
    return combo->itemText(combo->currentIndex());
}

QString ComboSelValue(const QComboBox* combo) {
    TObjectData d;
    if (!combo || !ComboItemData(combo, combo->currentIndex(), &d))
        return QString();
    return d.value;
}

namespace {
// The first item carrying a TObjectData that matches; -1 when none.
template <typename Pred> int FindItem(const QComboBox* combo, Pred match, TObjectData* out) {
    if (!combo)
        return -1;
    TObjectData d;
    for (int i = 0; i < combo->count(); ++i) {
        if (ComboItemData(combo, i, &d) && match(d)) {
            if (out)
                *out = d;
            return i;
        }
    }
    return -1;
}
} // namespace

QString ComboValueOfText(const QComboBox* combo, const QString& text) {
    TObjectData d;
    return FindItem(
               combo, [&](const TObjectData& x) { return x.text == text; }, &d) >= 0
               ? d.value
               : QString();
}

QString ComboTextOfValue(const QComboBox* combo, const QString& value) {
    TObjectData d;
    return FindItem(
               combo, [&](const TObjectData& x) { return x.value == value; }, &d) >= 0
               ? d.text
               : QString();
}

void ComboSelectText(QComboBox* combo, const QString& text) {
    if (!combo)
        return;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    combo->setCurrentIndex(-1);
}

void ComboSelectValue(QComboBox* combo, const QString& value) {
    if (combo)
        combo->setCurrentIndex(FindItem(
            combo, [&](const TObjectData& x) { return x.value == value; }, nullptr));
}

QString ComboStateFilter(const QComboBox* combo) {
    if (!combo || combo->count() < 3)
        return QString();
    const QString text = combo->currentText();
    auto quoted = [](const QString& s) {
        return QLatin1Char('"') + DropSpecialChars(s) + QLatin1Char('"');
    };
    if (!text.isEmpty() && combo->currentIndex() != 0)
        return quoted(text);
    return quoted(combo->itemText(1)) + QLatin1Char(',') + quoted(combo->itemText(2));
}

} // namespace core
