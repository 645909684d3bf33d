#pragma once
#include "TFFBaseInstall.h"

namespace inventory {

// The dismantling document: one item leaves stock, its parts enter.
class TFFDismantle : public TFFBaseInstall {
    Q_OBJECT
public:
    explicit TFFDismantle(QWidget* parent = nullptr) : TFFBaseInstall(parent, false) {}
};

} // namespace inventory
