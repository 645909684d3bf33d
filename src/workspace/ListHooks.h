#pragma once
// What the list screens need from the layers above the workspace: printing and the pickers.
// Each is registered at start-up by the layer that has it; until then the screens say that it
// is not available.
#include <QString>
#include <QWidget>
#include <functional>
#include <nlohmann/json.hpp>

namespace platform {
class QuilloGrid;
}

namespace workspace {

// Prints the grid (direct print, or the preview when preview is set) from the print data.
using PrintGridFn = std::function<void(QWidget* owner, platform::QuilloGrid* grid,
                                       const nlohmann::ordered_json& colHead,
                                       const nlohmann::ordered_json& hfData, bool preview)>;
void SetPrintGridHook(PrintGridFn fn);
const PrintGridFn& PrintGridHook();

// The commodity picker: true on OK with the chosen id and name.
using PickCommodityFn = std::function<bool(QWidget* owner, QString& id, QString& name)>;
// The partner picker for a kind (0 any partner, 1 customers, 2 suppliers): true on OK.
using PickPartnerFn = std::function<bool(QWidget* owner, int kind, QString& id, QString& name)>;
void SetCommodityPicker(PickCommodityFn fn);
void SetPartnerPicker(PickPartnerFn fn);
const PickCommodityFn& CommodityPicker();
const PickPartnerFn& PartnerPicker();

} // namespace workspace
