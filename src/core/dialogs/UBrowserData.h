#pragma once
// The read-only quick view of one document or commodity: head lines in up to three label/value
// columns, an optional line grid, and a button to the record's operation log.
#include <QDialog>
#include <QString>
#include <nlohmann/json.hpp>

class QLabel;
class QPushButton;
class QTableWidget;

namespace core {

using Json = nlohmann::ordered_json;

class TFMSBrowserData : public QDialog {
    Q_OBJECT
public:
    explicit TFMSBrowserData(QWidget* owner);
    void ShowMess(const Json& browseData);

    QString qShowText;
    QString qCID;
    QString qReCode;
    QLabel* APNL_Txt;
    QTableWidget* ASG_1;
    QPushButton* btn1;
    QPushButton* AMB_Log;
};

// The BrowseData of one answer; a null Json when the builder shows nothing.
Json OrderBrowseData(const Json& answer, const QString& id, const QString& reCode);
Json StockBrowseData(const Json& answer, const QString& id, const QString& reCode);
Json FinanceBrowseData(const Json& answer, const QString& id, const QString& reCode);
Json CmmdtBrowseData(const Json& answer, const QString& id);

void ShowBrowserData(QWidget* owner, const Json& browseData);
// By document kind: orders, stock documents, finance documents; other kinds do nothing.
void BrowseBillData(const QString& id, int reCode);
void BrowseCmmdtInfo(const QString& id);

// How the builders reach the service and the dialog; tests replace them.
struct BrowseHooks {
    std::function<bool(const std::string& op, const std::string& args, std::string& result)> call;
    std::function<void(QWidget* owner, const Json& data)> show;
};
void SetBrowseHooks(BrowseHooks hooks);

} // namespace core
