#pragma once
#include "TFFBaseInstall.h"

namespace inventory {

// The assembly document: parts leave stock, one item enters.
class TFFInstall : public TFFBaseInstall {
    Q_OBJECT
public:
    explicit TFFInstall(QWidget* parent = nullptr) : TFFBaseInstall(parent, true) {}
};

} // namespace inventory
