#pragma once
#include "InstallDocList.h"

namespace inventory {

// The history list of assembly documents.
class TFFInstallList : public TFFInstallDocList {
    Q_OBJECT
public:
    explicit TFFInstallList(QWidget* parent = nullptr) : TFFInstallDocList(parent, false) {}
};

} // namespace inventory
