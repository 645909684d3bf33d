/*
 * Holds three process-wide callbacks that the setters replace and the getters return by reference;
 * each starts empty, so test it before calling, as calling an empty std::function throws.
 */
#include "ListHooks.h"

namespace workspace {

namespace {
PrintGridFn g_print;
PickCommodityFn g_cmmdt;
PickPartnerFn g_partner;
} // namespace

void SetPrintGridHook(PrintGridFn fn) {
    g_print = std::move(fn);
}
const PrintGridFn& PrintGridHook() {
    return g_print;
}
void SetCommodityPicker(PickCommodityFn fn) {
    g_cmmdt = std::move(fn);
}
void SetPartnerPicker(PickPartnerFn fn) {
    g_partner = std::move(fn);
}
const PickCommodityFn& CommodityPicker() {
    return g_cmmdt;
}
const PickPartnerFn& PartnerPicker() {
    return g_partner;
}

} // namespace workspace
