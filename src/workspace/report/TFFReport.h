#pragma once
// The report frame: a list frame whose filters, query, columns (with an optional two-row
// heading of column groups), footer sums, state word and print header pairs all come from a
// per-screen description. Nothing is fetched when it opens; "查询" sends one report query and
// fills the grid from the row objects by field name.
#include "../UBaseGrid.h"

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace workspace {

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
    EndDateOpen,   // the end date when ticked, else empty text (no end)
    PartnerId,     // the partner box's Tag as a JSON integer
    PartnerName,   // the partner box's text (print pairs)
    PartnerType,   // the partner category box's text without special characters
    Account,       // the settlement account as "value name", empty for the empty item
    AccountText,   // the account box's text (print pairs)
    Staff,         // the staff item's value, empty for the empty item
    StaffText,     // the staff box's text (print pairs)
    TblType,       // the description's fixed tblType text
    CheckFlag,     // the framework's check box as a JSON integer 1 / 0
};

struct ReportKey {
    QString key;
    ReportValue value;
};

struct ReportColumn {
    QString title;
    QString field; // empty: the title
    int width = 80;
    QChar align = 'L'; // 'L', 'R' or 'C'
    bool hidden = false;
};

// A group title over consecutive columns in the first heading row.
struct ReportGroup {
    QString title;
    QString firstField;
    QString lastField;
};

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
    QString printCaption = QStringLiteral("打印");
    // The commodity, category, tag and warehouse filters of the stock reports; without them
    // the category box (when captioned) lists partner categories.
    bool stockFilters = true;
    QString partnerEdit; // objectName of the partner box (its type-ahead); empty: none
    QString partnerCaption;
    QString partnerPlaceholder;
    QString partnerTypeCaption; // without stock filters: the partner category box's label
    bool accountCombo = false;  // "结算账户"
    bool staffCombo = false;    // "经手人"
    QString dateCaption = QStringLiteral("日期");
    QString tblType;
    QString partnerMissing;        // non-empty: the query needs a chosen partner, else this text
    bool endDateRunsQuery = false; // Enter in the end date runs the query
    QStringList checkColumns;      // shown by a fill when the check box is ticked, else hidden
    // The query keys in order; "QryType" is appended last.
    std::vector<ReportKey> queryKeys;
    // Columns after "序"; the last one is the id column.
    std::vector<ReportColumn> columns;
    std::vector<ReportGroup> groups; // non-empty: two heading rows
    QStringList sums;
    // Footer sums over the rows whose key field reads "小计": (field, key field). A balance
    // column adds up only the closing balances so that no movement counts twice.
    std::vector<std::pair<QString, QString>> subtotalSums;
    bool sumAfterPaging = false;
    QString footerWord;
    std::vector<ReportKey> printLeft, printRight;
    bool saveLayoutOnClose = false;
    QString returnKey = QStringLiteral("IsReturn"); // rows with this key 1 are drawn red
    // The report call: query text in, reply text out; the stock reports' call by default.
    std::function<bool(const std::string& query, std::string& result)> fetch;
};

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
    QLineEdit* AEDT_Partner = nullptr; // named by the description (AEDT_All, AEDT_Supp, ...)
    QComboBox* ACB_ACC = nullptr;
    QComboBox* ACB_User = nullptr;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    Json ValueOf(ReportValue v) const;
    QString PairText(ReportValue v, const Json& query) const;
    Json PrintPairs(const std::vector<ReportKey>& keys, const Json& query) const;
    int HeadRows() const { return d_.groups.empty() ? 1 : 2; }
    void BuildLayout();
    void LoadFinanceFilterLists();

    ReportDescription d_;
};

} // namespace workspace
