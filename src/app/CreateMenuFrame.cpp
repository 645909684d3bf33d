#include "CreateMenuFrame.h"

#include <workspace/ScreenTabs.h>

namespace app {

workspace::TFFBase* CreateMenuFrame(QWidget* owner, core::TMenuType mt) {
    switch (mt) {
    // Each screen gets its case here as it is built; mtSupp never has one.
    default:
        return nullptr;
    }
}

void RegisterFrameFactory() {
    workspace::SetFrameFactory(&CreateMenuFrame);
}

} // namespace app
