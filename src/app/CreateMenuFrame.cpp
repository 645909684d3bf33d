#include "CreateMenuFrame.h"

#include <masterdata/TFFCircles.h>
#include <masterdata/TFFCirclesNet.h>
#include <workspace/ScreenTabs.h>
#include <workspace/UMessBrowser.h>

namespace app {

workspace::TFFBase* CreateMenuFrame(QWidget* owner, core::TMenuType mt) {
    switch (mt) {
    // Each screen gets its case here as it is built; mtSupp never has one.
    case core::mtMessBrowser:
        return new workspace::TFFMessBrowser(owner);
    case core::mtCust:
        return new masterdata::TFFCircles(owner);
    default:
        // The partner-network screens: one description each.
        if (const masterdata::NetScreenDef* def = masterdata::NetScreenDefOf(mt))
            return new masterdata::TFFCirclesNet(owner, *def);
        return nullptr;
    }
}

void RegisterFrameFactory() {
    workspace::SetFrameFactory(&CreateMenuFrame);
}

} // namespace app
