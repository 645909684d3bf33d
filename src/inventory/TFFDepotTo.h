#pragma once
// Stock transfer "库存调拨": lines move from a source warehouse to a target warehouse; each line
// is saved as an out-entry and an in-entry that share the line key.
#include "TFFDepotDocEntry.h"

namespace inventory {

class TFFDepotTo : public TFFDepotDocEntry {
    Q_OBJECT
public:
    explicit TFFDepotTo(QWidget* parent = nullptr);

    void ACreate(const QString& sJson) override;
    bool AClose() override;
    void setDh() override;
    void TipGReturn(const QString& sVal) override;
    void MoveNextCol(int ACol, int AFristEditCol) override;

    bool ShowReply(const Json& doc) override;
    bool SaveTransfer(bool andNew, bool audit);
    // The entries of the lines; false stops the save (the user was told or said no).
    bool BuildTransferRows(bool audit, Json& rows, QString& sources, QString& targets,
                           QString& summary);

    QComboBox* ACB_Depot_In = nullptr;

protected:
    bool SaveDocument(bool andNew, bool audit) override { return SaveTransfer(andNew, audit); }
    bool ReadStored(const std::string& id, std::string& text) override;
    bool UnAuditStored(const std::string& id, std::string& result) override;
    void FillLine(int row, const Json& r) override;

private:
    Json Columns() const;
    QString FieldAt(int col) const;
    bool CanEdit(int col, int row) const;
    platform::GridEditorChoice Editor(int col, int row) const;
    platform::GridCellStyle Style(int col, int row) const;
    // The warehouse id cells follow the names shown wherever a name was changed.
    void SyncDepotIds();
    void AfterPick(int row);
    QString NewLineKey(const QString& cid, int row);
};

} // namespace inventory
