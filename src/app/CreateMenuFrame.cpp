#include "CreateMenuFrame.h"

#include <workspace/ScreenTabs.h>
#include <workspace/UMessBrowser.h>
#include <workspace/guide/TFFNew.h>

namespace app {

workspace::TFFBase* CreateMenuFrame(QWidget* owner, core::TMenuType mt) {
    switch (mt) {
    // Each screen gets its case here as it is built; mtSupp never has one.
    case core::mtMessBrowser:
        return new workspace::TFFMessBrowser(owner);
    case core::mtNew:
        return new workspace::TFFNew(owner);
    default:
        return nullptr;
    }
}

void RegisterFrameFactory() {
    workspace::SetFrameFactory(&CreateMenuFrame);
}

} // namespace app
