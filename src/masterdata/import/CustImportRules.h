#pragma once
// Turns a partner import workbook (suppliers, customers) into partner items and messages.
#include "CmmdtImportRules.h"

namespace masterdata {

class CustImportReader {
public:
    static constexpr const char* kMark = "A1000216";
    static QString TableName(int sheet); // 0 suppliers, 1 customers
    static bool IsTemplate(const platform::workbook::Workbook& book);

    std::function<bool(const QString&)> nameExists; // the cached partner table
    QDate accountStart;                             // for balances without a readable date

    void Read(const platform::workbook::Workbook& book,
              const std::function<void(int, int, int)>& progress = {});
    void Clear();
    void AddSummaries();
    int AcceptedRows() const {
        return int(qDataJson["data_1"].size() + qDataJson["data_2"].size());
    }

    Json qDataJson = Json{{"data_1", Json::array()}, {"data_2", Json::array()}};
    std::vector<ImportMessage> qMess;
    QStringList qType, qCircles, qCNM;
    int iErrNum = 0;

private:
    void ReadSheet(const platform::workbook::Workbook& book, int sheet,
                   const std::function<void(int, int, int)>& progress);
    void AddMessage(const QString& table, const QString& text, int row, int type);
    QSet<QString> names_;
};

} // namespace masterdata
