#pragma once
// The report frame: a list frame whose filters, query, columns (with an optional two-row
// heading of column groups), footer sums, state word and print header pairs all come from a
// per-screen description. Nothing is fetched when it opens; "查询" sends one report query and
// fills the grid from the row objects by field name.
#include "../UBaseGrid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace workspace {

class TFFReport;

// Where a query key or a print pair takes its value from.
enum class ReportValue {
    CommodityId,   // the commodity box's Tag as a JSON integer
    CommodityText, // the Tag as digits, empty for 0
    CommodityName, // the commodity box's text (print pairs)
    Category,      // the category item's value as a quoted comma list
    CategoryText,  // the category box's text (print pairs)
    Tag,           // the tag word without special characters
    Depot,         // the warehouse item's value (code)
    DepotText,     // the warehouse box's text (print pairs)
    StartDate,     // "yyyy-mm-dd"
    EndDate,       // the end date when ticked, else the start date
    Code,          // the batch / serial box without special characters
    // The order reports' filters.
    PartnerId,     // the partner box's Tag as a JSON integer
    PartnerName,   // the partner box's text (print pairs)
    OpenEndDate,   // the end date when ticked, else empty (no upper bound)
    DateKind,      // the value of the date-kind button's current item
    PeriodStart,   // print pair: the start date under the date-kind caption (key ignored)
    States,        // the words of the ticked state boxes, each quoted, comma-separated
    StatesText,    // the same without quotes and empty words (print pairs)
    Number,        // the number box without special characters
    NumberText,    // the number box's text (print pairs)
    CategoryValue, // the category item's value as it stands
    CategoryClean, // the category box's text without special characters
    StaffId,       // the staff item's value as a JSON integer
    StaffText,     // the staff box's text (print pairs)
    IgnorePaid,    // 1 when a tick box without state words is ticked, else 0
    ModeIndex,     // the mode box's item index as a JSON integer
    ModeText,      // the mode box's text (print pairs)
    // The finance reports' filters.
    Account,     // the settlement account as "value name", empty for the empty item
    AccountText, // the account box's text (print pairs)
    StaffValue,  // the staff item's value as text, empty for the empty item
    TickFlag,    // the first tick box as a JSON integer 1 / 0
    TagValue,    // the tag item's value as it stands
    Fixed,       // the key's own text
};

struct ReportKey {
    ReportKey(QString k, ReportValue v, QString t = {})
        : key(std::move(k)), value(v), text(std::move(t)) {}
    QString key;
    ReportValue value;
    QString text; // for Fixed
};

// An item of a drop-down choice: the caption shown and the value sent.
struct ReportChoice {
    QString caption;
    QString value;
};

// A tick box of the filter bar; its words go into the States value while it is ticked.
struct ReportTick {
    QString name;
    QString caption;
    bool checked = false;
    QStringList words;
};

// Where a category box takes its items from.
enum class ReportList {
    CommodityCategories,         // categories with their sub-categories
    CommodityCategoriesBlankEnd, // the same with one more empty item at the end
    PartnerCategories,           // the partner categories, an empty item first
    Own,                         // the screen fills the box itself
};

struct ReportColumn {
    QString title;
    QString field; // empty: the title
    int width = 80;
    QChar align = 'L'; // 'L', 'R' or 'C'
    bool hidden = false;
};

// A group title over consecutive columns in the first heading row.
using ReportGroup = HeadGroup;

struct ReportDescription {
    QString title;       // tab caption and the title label (also the print template name)
    QString gridCaption; // empty: the framework's default
    QString qryType;
    // Filters.
    bool commodityLabel = true;
    QString commodityPlaceholder = QStringLiteral("商品编号/缩写/规格");
    QString pickerName; // objectName of the commodity picker button; empty: no picker
    bool startDateVisible = true;
    bool endDate = false; // the "至" end date with its tick box and the date presets
    QString codeCaption;  // "批次" or "序列号"; empty: no batch/serial box
    QString checkCaption; // the framework's check box; empty: hidden
    QString printCaption = QStringLiteral("打印"); // empty: no print button
    // Non-empty: the print button's menu holds these items, without actions, and nothing prints.
    QStringList idlePrintMenu;
    bool commodityTypeAhead = true;
    // The query keys in order; "QryType" is appended last.
    std::vector<ReportKey> queryKeys;
    // Columns after "序"; the last one is the id column.
    std::vector<ReportColumn> columns;
    std::vector<ReportGroup> groups; // non-empty: two heading rows
    QStringList sums;
    bool sumAfterPaging = false;
    QString footerWord;
    std::vector<ReportKey> printLeft, printRight;
    bool saveLayoutOnClose = false;
    QString returnKey = QStringLiteral("IsReturn"); // rows with this key 1 are drawn red
    int returnCode = 1;      // the value of returnKey that marks a return row
    QStringList minusFields; // return rows show "-" before these cells
    // The order reports' filter bar; each is left out when empty or false.
    bool commodityBox = true;
    QString partnerName; // "AEDT_Supp" or "AEDT_Cust": the partner box with its type-ahead
    QString partnerCaption, partnerPlaceholder;
    QString numberCaption, numberPlaceholder; // the number box AEDT_Code
    QString numberName = QStringLiteral("AEDT_Code");
    bool typeBox = true, tagBox = true, depotBox = true;
    QString typeCaption = QStringLiteral("类别");
    QString tagCaption = QStringLiteral("标签");
    QString depotCaption = QStringLiteral("仓库");
    ReportList typeList = ReportList::CommodityCategories;
    QString staffCaption; // the staff box ACB_User
    QString startCaption = QStringLiteral("日期");
    std::vector<ReportChoice> dateKinds; // the date-kind button ATB_RQ in place of the label
    std::vector<ReportTick> ticks;
    int startDaysBack = 0;  // the start date this many days before today
    bool endTicked = false; // the end date ticked when the screen opens
    // The finance reports' filters and footers.
    bool accountBox = false; // "结算账户" ACB_ACC: an empty item, then the settlement accounts
    bool staffCurrent = false; // the current user is selected when the screen opens
    QStringList typeItems;     // the category box's items until its list has come
    QString partnerMissing;    // non-empty: without a chosen partner this is shown, nothing sent
    QStringList tickColumns;   // shown by a fill while the first tick box is ticked, else hidden
    // Footer sums over the rows whose key field reads "小计": (field, key field). A balance
    // column adds up only the closing balances, so that no movement counts twice.
    std::vector<std::pair<QString, QString>> subtotalSums;
    bool footer = true;  // false: no footer row
    QString noDataState; // non-empty: "查询" fetches nothing and shows this state text
    // Notes on heading cells: (field, note).
    std::vector<std::pair<QString, QString>> headNotes;
    // The controls (objectName) whose Enter runs the query; empty: the warehouse box, or the
    // batch / serial box where there is one.
    QStringList enterQueries;
    bool appendQryType = true; // "QryType" := qryType as the query's last key
    // A document link: the cell of linkField shows its text as an anchor whose href is the
    // row's linkAnchor; a click opens the menu type with {ID:<href>,type:"edt"}.
    QString linkField, linkAnchor;
    int linkMenuType = 0;
    bool keepSelectedRow = false; // the selected row is selected again after a fill
    // Cells computed from a filled row, and what follows the fill (before the footer word).
    std::function<void(TFFReport& frame, int row, const Json& e)> fillRow;
    std::function<void(TFFReport& frame)> afterFill;
    // The report call: query text in, reply text out. Unset: the stock reports' call, whose
    // reply is read into rows while it arrives.
    std::function<bool(const std::string& query, std::string& result)> fetch;
};

// Columns from "title width align" pieces separated by ';'; "title[field] width align" names
// another field, a trailing "h" hides the column.
std::vector<ReportColumn> ReportColumns(const QString& layout);

// Rows of report replies read in pieces on several threads since the start.
std::uint64_t ReportRowsReadInPieces();

class TFFReport : public TFFBaseGrid {
    Q_OBJECT
public:
    TFFReport(QWidget* parent, ReportDescription description);

    void ACreate(const QString& sJson) override;
    void AReadData(const QString& sJson) override;
    bool AClose() override;

    const ReportDescription& Description() const { return d_; }
    // The query as it would be sent now.
    QString QueryText() const;
    // "查询": sends the query, keeps the print pairs and fills the grid on success.
    void QueryReport();
    // Fills the grid from a reply text; a text that is not an array leaves the grid as it was.
    void FillReport(const QString& answer);
    void BuildReportColumns();
    void MergeHeaderRows();
    void LoadFilterLists();

    struct Plan;
    struct Fill;
    // Builds the rows of a reply text (any thread); false when it is not an array.
    static bool ReadRows(const Plan& plan, std::string_view text, Fill& fill);
    // The footer sums of the rows built (any thread).
    static void SumRows(const Plan& plan, Fill& fill);

    QLineEdit* AEDT_Cmmdt = nullptr;
    QToolButton* AMB_Picker = nullptr;
    QComboBox* ACB_Type = nullptr;
    QComboBox* ACB_Tag = nullptr;
    QComboBox* ACB_Depot = nullptr;
    QDateEdit* ADT_S = nullptr;
    QDateEdit* ADT_E = nullptr;
    QToolButton* ATB_1 = nullptr;
    QLineEdit* AEDT_IMEIPc = nullptr;
    QToolButton* ATB_btn2 = nullptr;
    QToolButton* ATB_2 = nullptr;
    QLabel* AHL_1 = nullptr;
    // The order reports' filters (null when the description has none).
    QLineEdit* AEDT_Partner = nullptr; // AEDT_Supp or AEDT_Cust
    QLineEdit* AEDT_Code = nullptr;
    QComboBox* ACB_User = nullptr;
    QToolButton* ATB_RQ = nullptr;
    std::vector<QCheckBox*> Ticks;
    QLabel* LBL_Cmmdt = nullptr;
    QLabel* LBL_Partner = nullptr;
    QLabel* LBL_Type = nullptr;
    QLabel* LBL_Tag = nullptr;
    QComboBox* ACB_Qry = nullptr; // a mode box a screen adds
    QComboBox* ACB_ACC = nullptr; // the settlement account box (finance reports)

    // The document link's anchor click (after the frame's own row actions).
    void AnchorOther(int row, int col, const QString& href) override;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    virtual Json ValueOf(ReportValue v) const;
    ReportDescription& MutableDescription() { return d_; }
    void LoadTypeList(ReportList list);
    // The ranking modes' lists: by commodity the tags (an empty item first) and the commodity
    // categories; by customer the partner categories and the groups (value CG_ID). False, with
    // the boxes as they were, when the customer lists cannot be loaded.
    bool LoadRankingLists(bool byCustomer);
    // The ranking mode box ACB_Qry (按商品, 按客户) first on the filter bar; `changed` runs on
    // every change of mode.
    QComboBox* AddRankingModeBox(const std::function<void()>& changed);

private:
    QString PairText(ReportValue v, const Json& query) const;
    Json PrintPairs(const std::vector<ReportKey>& keys, const Json& query) const;
    int HeadRows() const { return d_.groups.empty() ? 1 : 2; }
    void BuildLayout();
    Plan MakePlan() const;
    static std::unique_ptr<Fill> NewFill(const Plan& plan);
    void ShowFill(const Fill& fill);

    ReportDescription d_;
    std::vector<QObject*> enterWidgets_; // Enter in these runs the query
};

} // namespace workspace
