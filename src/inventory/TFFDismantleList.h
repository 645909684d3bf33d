#pragma once
#include "InstallDocList.h"

namespace inventory {

// The history list of dismantling documents.
class TFFDismantleList : public TFFInstallDocList {
    Q_OBJECT
public:
    explicit TFFDismantleList(QWidget* parent = nullptr) : TFFInstallDocList(parent, true) {}
};

} // namespace inventory
