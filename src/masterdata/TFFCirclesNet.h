#pragma once
// The partner-network screens: list screens with their filters, tool buttons and column heads
// that load and send no rows. One description per screen drives one frame class.
#include "workspace/UBaseGrid.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;

namespace masterdata {

struct NetScreenDef {
    int mt;
    const char* cls;     // the screen's class name, also its objectName
    const char* heading; // the screen's own heading ("" keeps the list frame's)
    const char* list;    // the list panel's caption
    // Filters, "|"-separated "kind:label[:extra]": P0/P1/P2 partner field whose picker works
    // for that kind, P- one whose picker does nothing; D date range (extra: the "to" text);
    // E edit (extra: empty text); G commodity edit with a button that does nothing (extra:
    // empty text); C circles box, C- an empty box; T tags; Y categories; M delivery modes;
    // X an empty box; S the statistics mode.
    const char* filters;
    bool presetDates; // start and end today, the end unticked
    bool presetsWork; // the date-preset items set the dates
    // Date-kind button "caption:item,item"; a leading "!" drops down the presets instead.
    const char* dateKind;
    // Tool strip, "|"-separated: B button, L labelled edit, K labelled date, W the delivery
    // modes with their edit button, U drop-down "caption:item,item", I blue information label.
    const char* tools;
    // Columns after "序", "|"-separated "title:width[:field[:group]]"; "FID" closes the list.
    const char* columns;
};

// The 21 descriptions, by menu type.
const std::vector<NetScreenDef>& NetScreenDefs();
const NetScreenDef* NetScreenDefOf(int mt);

class TFFCirclesNet : public workspace::TFFBaseGrid {
    Q_OBJECT
public:
    TFFCirclesNet(QWidget* parent, const NetScreenDef& def);
    void ACreate(const QString& sJson) override;
    bool AClose() override;

    const NetScreenDef& Def() const { return def_; }
    // The column heads (for the statistics screen, of its current mode).
    void SetColHead();
    void ReadCombos();
    // The columns of a description text (the heads' fields in order, "A" first, "FID" last).
    static QStringList ColumnFields(const QString& columns);

    QLineEdit* AEDT_Supp = nullptr;
    QLabel* ALB_Supp = nullptr;
    QComboBox* ACB_Crl = nullptr;
    QComboBox* ACB_Tag = nullptr;
    QComboBox* ACB_CmType = nullptr;
    QComboBox* ACB_Delivery = nullptr;
    QComboBox* ACB_Type = nullptr; // the statistics mode
    QDateEdit* ADT_S = nullptr;
    QDateEdit* ADT_E = nullptr;
    QDateEdit* ADT_Deliver = nullptr;

private:
    void BuildFilters();
    void BuildTools();
    void LoadDeliveryModes();
    QString Columns() const;
    const NetScreenDef& def_;
};

} // namespace masterdata
