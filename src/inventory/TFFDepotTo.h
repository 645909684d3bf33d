#pragma once
// Stock transfer "库存调拨": lines move from a source warehouse to a target warehouse; each line
// is saved as an out-entry and an in-entry that share the line key.
#include <workspace/entry/TFFBaseGridInput.h>

class QDateEdit;
class QPlainTextEdit;

namespace inventory {

using Json = nlohmann::ordered_json;

class TFFDepotTo : public workspace::TFFBaseGridInput {
    Q_OBJECT
public:
    explicit TFFDepotTo(QWidget* parent = nullptr);

    void ACreate(const QString& sJson) override;
    void AReadData(const QString& sJson) override;
    bool AClose() override;
    void CleaAll() override;
    void setDh() override;
    void TipEReturn(const QString&) override {}
    void TipGReturn(const QString& sVal) override;
    void SumRowJe() override {}
    void MoveNextCol(int ACol, int AFristEditCol) override;

    // Shows a stored transfer; false when the reply holds none.
    bool ShowReply(const Json& doc);
    bool SaveTransfer(bool andNew, bool audit);
    void Audit();
    // The entries of the lines; false stops the save (the user was told or said no).
    bool BuildTransferRows(bool audit, Json& rows, QString& sources, QString& targets,
                           QString& summary);

    QDateEdit* ADT_Yd = nullptr;
    QComboBox* ACB_Depot = nullptr;
    QComboBox* ACB_Depot_In = nullptr;
    QPlainTextEdit* MMO_1 = nullptr;
    QComboBox* ACB_User = nullptr;
    QPushButton* AGB_Auditing = nullptr;

private:
    Json Columns() const;
    QString FieldAt(int col) const;
    bool CanEdit(int col, int row) const;
    platform::GridEditorChoice Editor(int col, int row) const;
    platform::GridCellStyle Style(int col, int row) const;
    void FillLine(int row, const Json& r);
    // The warehouse id cells follow the names shown wherever a name was changed.
    void SyncDepotIds();
    void AfterPick(int row);
};

} // namespace inventory
