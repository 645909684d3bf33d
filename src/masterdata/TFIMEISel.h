#pragma once
// The serial-number and shelf-life stock picker: the serials or batches of one commodity held
// in a warehouse, chosen for a document line (with outbound quantities for batches).
//
// SerialPickList: "serial warehouse,serial warehouse" (one blank between the serial number and
// the warehouse name; split at the first blank, so warehouse names may hold blanks).
// BatchPickList: {"Data": [{"SL": quantity, "SN": batch number, "DT": production date,
// "CK": warehouse name}]}.
#include "core/dialogs/TFBase.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

class QComboBox;
class QPushButton;
namespace platform {
class QuilloGrid;
}

namespace masterdata {

class TFIMEISel : public core::TFBase {
    Q_OBJECT
public:
    explicit TFIMEISel(QWidget* parent = nullptr);

    QString qCmmdtID;
    QString qDepotID;
    QString qDepotNM;
    QString IsIMEI = QStringLiteral("1");
    bool isSl = false;
    QString AXLH;
    double ASL = 0;
    nlohmann::ordered_json qData; // BatchPickList result; on entry the earlier choice
    QString qCmmIMEIList;         // SerialPickList result
    bool allDepots = false;       // no warehouse given: every warehouse the user may see

    QComboBox* ACB_Depot;
    QPushButton* ATB_btn2;
    platform::QuilloGrid* ASG_Tp;

    void LoadRows();
    // The warehouse name of a data row.
    QString RowDepot(int row) const;

protected:
    void btn1Click() override;
    void btn2Click() override;
    void FormShow() override;
    void FormClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool BatchMode() const { return IsIMEI != QLatin1String("1"); }
    bool RadioMode() const { return !AXLH.isEmpty(); }
    bool Taken(int row) const;
    void QtyChanged(int row);
    void EditQty(int row);
    void OnEnter();
    void MarkChosen();
    QStringList rowDepots_;
    bool filling_ = false;
};

// Serial numbers of the commodity held in the warehouse (every warehouse the user may see when
// the name is empty); with a preselected serial only that one can be chosen.
bool SelectIMEIDlg(QWidget* owner, const QString& commodityId, const QString& depotName,
                   QString& serialList, const QString& preselected);
// Batches without quantities ("SL" is "0"); the incoming list's batches are ticked again.
bool ShowShelStockDlg(QWidget* owner, const QString& commodityId, const QString& depotName,
                      nlohmann::ordered_json& batchList);
// Batches with outbound quantities; a preselected batch gets the requested quantity (at most
// its stock); without one, the incoming list's batches and quantities are chosen again.
bool SelectShelOutDlg(QWidget* owner, const QString& commodityId, const QString& depotName,
                      nlohmann::ordered_json& batchList, const QString& batchNo, double quantity);

} // namespace masterdata
