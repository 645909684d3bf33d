#pragma once
// The identity filter of a partner query (`sCustOrSupp`), with one meaning for every screen that
// sends it and for the service that reads it. Each screen's identity box lists its items in its
// own order; the screen turns the chosen position into this code before sending.
namespace wire {

enum PartnerIdentity : int {
    piEveryone = -1,  // no identity filter (colleagues included)
    piSuppOrCust = 0, // suppliers and customers
    piCustomer = 1,   // customers
    piSupplier = 2,   // suppliers
};

// True for the codes above; a query with any other code is refused.
constexpr bool IsPartnerIdentity(int code) {
    return code >= piEveryone && code <= piSupplier;
}

// The partner picker's box: "供应商类", "客户类", "供应商或客户类".
constexpr int PickerBoxIdentity(int position) {
    switch (position) {
    case 0:
        return piSupplier;
    case 1:
        return piCustomer;
    case 2:
        return piSuppOrCust;
    default:
        return piSuppOrCust;
    }
}
// The picker's box position for a code (the picker opens on its caller's kind).
constexpr int PickerBoxPosition(int identity) {
    switch (identity) {
    case piSupplier:
        return 0;
    case piCustomer:
        return 1;
    default:
        return 2;
    }
}

// The partner list's box: "全部", "客户类", "供应商类" (-1 when nothing is chosen).
constexpr int ListBoxIdentity(int position) {
    switch (position) {
    case 1:
        return piCustomer;
    case 2:
        return piSupplier;
    default:
        return piEveryone;
    }
}

} // namespace wire
