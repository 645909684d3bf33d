#pragma once
// The commodity list: filters, the main rows of the matching commodities, row links to the
// editor, state changes, the batch price change and the workbook export.
#include "workspace/UBaseGrid.h"

#include <memory>

class QLabel;
class QMenu;
class QToolButton;

namespace core {
class TreeComboBox;
}

namespace masterdata {

using Json = nlohmann::ordered_json;
using platform::QuilloGrid;

class TFFCmmdtLists : public workspace::TFFBaseGridTree {
    Q_OBJECT
public:
    explicit TFFCmmdtLists(QWidget* parent = nullptr);

    void ACreate(const QString& sJson) override;
    void AReadData(const QString&) override {}
    bool AClose() override;

    void BuildLayout();
    QString FilterText() const;
    bool Query();
    // Shows the commodities matching the filter text: read straight from the cache when the
    // cache answers the list's operation, else through the service call.
    bool LoadRows(const QString& filter);
    // Fills the grid from an answer; false (grid unchanged) when it is no JSON array.
    bool FillGrid(const std::string& answer);
    bool FillRows(const Json& rows);
    // Fills the grid from the cache's rows; false (grid unchanged) when the cache does not
    // answer the list.
    bool FillFromCache(const QString& filter);
    void UpdateCount();
    // The c_PID of the ticked rows over all pages.
    QStringList TickedIds() const;
    bool SetState(const QString& cz);
    bool DeleteRow(int row);
    // The ticked commodities as the batch price dialog takes them, one object text each.
    QStringList PriceSelection() const;
    void QuickView(int row); // the double click: the quick view of the row's commodity
    void OpenEditor(int row, const QString& type);
    bool BatchPrice();
    // The import wizard; the list is queried again after an import.
    bool ImportCommodities();
    // Exports to the file (asks before overwriting an existing one).
    bool ExportTo(const QString& path);
    void ExportAll();

    QString qSWhere;
    Json cmmCol_H;

    QLineEdit* AEDT_MC;
    core::TreeComboBox* cbb_Type;
    QComboBox* ACB_Tag;
    QComboBox* ACB_Brand;
    QPushButton* btn2;
    QPushButton* AGB_New;
    QToolButton* AGB_PL;
    QMenu* APM_PL;
    QLabel* AHL_1;

private:
    struct Fill;
    std::unique_ptr<Fill> NewFill();
    void Show(const Fill& fill);
    int col(const char* field) const;
    void AnchorClick(int row, const QString& href);
};

} // namespace masterdata
