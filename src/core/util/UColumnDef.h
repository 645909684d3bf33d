#pragma once
// The shared vocabulary of grids and drop-down lists: column definitions, grid queries, combo
// boxes whose items carry a TObjectData, the status-cell reader and the shared enumerations.
#include <QMetaType>
#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

class QComboBox;
class QAbstractItemModel;
class QTableView;
class QListWidget;
namespace platform {
class QuilloGrid;
}

namespace core {

using Json = nlohmann::ordered_json;

enum TInputState { isInsert, isEdit, isAuditing, isReadOnly };
enum TTipType { ttSupp, ttCust, ttCmmdt, ttAll };
enum TAddCustType { atNone, atCust, atSupp };
enum THtmlBtn {
    htAdd,
    htDel,
    htEdit,
    htCopy,
    htLock,
    htUlck,
    htNoDel,
    htCLock,
    htCUlck,
    htTo,
    htZb,
    htClockuser,
    htK,
    htG,
    htT,
    htP,
    htCz,
    htLk
};

// The link an action is drawn as in grid cells: <A href="action"><IMG src="image"></A>;
// empty for htTo and htZb.
QString HtmlBtnLink(THtmlBtn btn);

// The value attached to a combo item.
struct TObjectData {
    int id = 0; // 1-based position when added
    QString value;
    QString text;
};

// One column of a grid or a print: {field, title, ColIdx, width, align, ishide, isPri}.
enum class ColAlign { Left, Right, Center };
Json NewColumnDef(const QString& field, const QString& title, const QString& align, int colIdx,
                  int width, bool ishide = false, int isPri = 0);
Json NewColumnDefA(const QString& field, const QString& title, ColAlign align, int colIdx,
                   int width, bool ishide = false, int isPri = 0);
// A row of a screen's fixed column table; ColumnDefs numbers them in order.
struct ColumnSpec {
    const char* field;
    const char* title;
    int width;
    ColAlign align;
    bool hidden;
};
Json ColumnDefs(const ColumnSpec* specs, std::size_t count, int isPri = 1);
template <std::size_t N> Json ColumnDefs(const ColumnSpec (&specs)[N], int isPri = 1) {
    return ColumnDefs(specs, N, isPri);
}
// The same with texts made at run time (titles that name the document's kind).
struct ColumnText {
    QString field, title;
    int width;
    ColAlign align;
    bool hidden;
};
Json ColumnDefs(const std::vector<ColumnText>& specs, int isPri = 1);
void AddColumnDef(Json* array, const QString& field, const QString& title, const QString& align,
                  int colIdx, int width, bool ishide = false, int isPri = 0);
void AddColumnDefA(Json* array, const QString& field, const QString& title, ColAlign align,
                   int colIdx, int width, bool ishide = false, int isPri = 0);

// Grid queries. The head is the view's header, not a row: rows are the model's data rows.
// The first row whose display text in the column equals the text exactly; -1 when none.
int FindGridRow(const QAbstractItemModel* grid, int column, const QString& text);
// On the screens' grid rows are numbered with the heading rows first: the first data row from
// FirstDataRow to LastDataRow whose cell equals the text exactly; -1 when none (the heading rows
// and the footer never match).
int FindGridRow(const platform::QuilloGrid* grid, int column, const QString& text);
// Outside text (a service value) for a grid cell: the grid takes a cell that starts with '<' as
// markup, so such a text is escaped and wrapped to show as it stands; any other text is kept.
QString GridPlainText(const QString& text);
// The widths of columns first..last; 0 when last is below first or beyond the last column.
int SumColWidths(const QTableView* grid, int first, int last);
QString StatusCellText(const QString& cell);

// Combo boxes.
void ComboAddItem(QComboBox* combo, const QString& value, const QString& text);
void ComboClearItems(QComboBox* combo);
void ComboLoadPairs(QComboBox* combo, const QString& pairs, bool blank);
void ComboLoadList(QComboBox* combo, const QString& commaList, bool blank);
// A drop-down check list: a list widget of checkable items.
void CheckListLoadList(QListWidget* list, const QString& commaList, bool blank);
bool ComboItemData(const QComboBox* combo, int index, TObjectData* out);
QString ComboSelText(const QComboBox* combo);
QString ComboSelValue(const QComboBox* combo);
QString ComboValueOfText(const QComboBox* combo, const QString& text);
QString ComboTextOfValue(const QComboBox* combo, const QString& value);
void ComboSelectText(QComboBox* combo, const QString& text);
void ComboSelectValue(QComboBox* combo, const QString& value);
QString ComboStateFilter(const QComboBox* combo);

} // namespace core

Q_DECLARE_METATYPE(core::TObjectData)
