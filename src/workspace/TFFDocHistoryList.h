#pragma once
// What the document history lists share: the pieces of their filter bar, Enter in a filter
// running the query, the column table, rows filled from a reply with their audit mark and links,
// and opening or deleting the document of a row.
#include "UBaseGrid.h"

#include <core/util/UJsonFun.h>

#include <functional>
#include <vector>

namespace workspace {

// One column of a document list.
struct DocListColumn {
    const char* field;
    QString title;
    int width;
    core::ColAlign align;
    bool shown = true;   // false: left out of the grid
    bool hidden = false; // in the grid but not shown (the keys a row is opened by)
};

// How a list marks each row: where its links and audit mark go, which keys name them.
struct DocRowMarks {
    QString linksCol = QStringLiteral("B");
    QString userKey = QStringLiteral("SR_UserID");
    QString auditKey = QStringLiteral("SR_Auditing");
    QString auditCol = QStringLiteral("SR_Auditing"); // empty: no mark shown
    QString auditDateCol;                             // emptied on rows not audited
    bool copy = false;                                // a copy link beside the edit link
    bool clearColors = false;                         // the rows' colours start afresh
    // The document id, written as it came into its column; the row of the document that was
    // current before is given back for selecting it again.
    QString idKey;
};

// No Q_OBJECT: it adds no signals, slots or properties, and each list names itself.
class TFFDocHistoryList : public TFFBaseGrid {
public:
    using TFFBaseGrid::TFFBaseGrid;

    // The picture that marks an audited document.
    static QString AuditMark();
    // A comma list without the commas at its ends.
    static QString TrimCommas(QString s);

    // Every list's date range and its presets button (本日).
    QDateEdit* ADT_S = nullptr;
    QDateEdit* ADT_E = nullptr;
    QToolButton* ATB_1 = nullptr;
    QToolButton* ATB_btn2 = nullptr; // 查询
    QToolButton* ATB_2 = nullptr;    // the print button, when the list has one
    QComboBox* ACB_Depot = nullptr;  // the warehouse filter, when the list has one

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

    // 本日 (ATB_1, the date presets), then the dates from `caption` "至" the end.
    void AddDateFilter(const QString& caption);
    // 查询 (ATB_btn2): runs `query`, as Enter does in the widgets given to QueryOnEnter.
    QToolButton* AddQueryButton(const std::function<void()>& query);
    void QueryOnEnter(QWidget* w);
    // The warehouse filter ACB_Depot under "仓库"; Enter in it runs the query.
    void AddDepotFilter();
    // The print button (ATB_2) with its preview item.
    QToolButton* AddPrintButton(const QString& caption);
    // The label that shows the list's state (AHL_1).
    void AddStateLabel();
    // Both dates on the account's today, the end date unticked.
    void StartDates();

    // The query's "sDate" and "eDate" ("" while the end date is unticked).
    void PutDates(Json& q) const;
    // The dates for the printed heading: the start under `caption`, the end under "至" when
    // it is ticked.
    void AddDateRange(std::vector<core::TJOSNRec>& side, const QString& caption) const;

    void SetDocColumns(const std::vector<DocListColumn>& cols);
    void SetQueryWhere(const std::vector<core::TJOSNRec>& left,
                       const std::vector<core::TJOSNRec>& right);
    // Fills the grid from a reply: numbers, cells, audit mark and links; `each` runs for every
    // row object after that. The row count, or -1 when the reply is no array (nothing changes);
    // `reselect` gets the row of the document current before (-1 when it is gone).
    int FillDocRows(const QString& answer, const DocRowMarks& marks,
                    const std::function<void(int row, const Json& e)>& each = {},
                    int* reselect = nullptr);
    void OpenDoc(int menuType, const QString& id, const QString& type, const QString& extra = {});
    // Asks, then deletes the document of the row through `del`; true when it was deleted.
    bool DeleteDoc(const QString& id, const QString& question,
                   const std::function<bool(const std::string&, std::string&)>& del);

private:
    std::function<void()> query_;
    QList<QObject*> enterQuery_;
};

} // namespace workspace
