#pragma once
// What the finance history lists share: the filter bar (partner or staff, dates with presets,
// number, settlement account), the query, the rows with their audit mark and links, multi-line
// cells of comma lists, opening and deleting a document. Each list is a description of these.
#include <core/util/TMenuType.h>
#include <core/util/UColumnDef.h>
#include <workspace/TFFDocHistoryList.h>

#include <vector>

namespace finance {

using workspace::Json;

struct FinanceListColumn {
    const char* field;
    const char* title; // null: the field
    int width;
    core::ColAlign align;
    bool hidden = false;
    bool auditOnly = false; // shown only when the account uses auditing
    bool lines = false;     // a comma list shown one piece a line
};

struct FinanceListDef {
    const char* title;
    const char* caption;
    const char* stateWord;
    const char* operation;
    const char* tblType; // null: not sent
    bool partner = false, staff = false, account = false;
    const char* numberLabel;
    const char* numberKey; // "Code" or "Dh"
    bool enterOnNumber = false;
    std::vector<FinanceListColumn> columns;
    const char* idKey;    // of the row: the document id
    const char* idCol;    // the column that keeps it
    const char* userKey;  // the owner
    const char* auditKey; // 1 = audited
    const char* auditCol; // the column that shows the audit mark; null for none
    core::TMenuType openWith;
    const char* deleteQuestion;
    enum class Delete { Finance, WriteOff, Transfer } deleteBy;
    bool requeryAfterDelete = false;
    bool fitRows = false;
};

class TFFFinanceDocList : public workspace::TFFDocHistoryList {
    Q_OBJECT
public:
    TFFFinanceDocList(QWidget* parent, FinanceListDef def);

    void ACreate(const QString& sJson) override;
    bool AClose() override;
    void edtOneRow(int aRow) override;
    void delOneRow(int aRow) override;

    QString QueryText() const;
    void QueryData();
    void FillData(const QString& answer);
    void BuildColumns();

    QLineEdit* AEDT_All = nullptr;
    QComboBox* ACB_User = nullptr;
    QComboBox* ACB_ACC = nullptr;
    QLineEdit* AEDT_DH = nullptr;

private:
    FinanceListDef def_;
};

} // namespace finance
