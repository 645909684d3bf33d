#pragma once
// The frame factory: the one place that knows the frame class of every menu type.
#include <core/util/TMenuType.h>
#include <workspace/TFFBase.h>
#include <workspace/TFMain.h>

namespace app {

// The frame of `mt`, owned by its tab page; nullptr while that screen is not built (the screen
// table then tells the user so and opens nothing).
workspace::TFFBase* CreateMenuFrame(QWidget* owner, core::TMenuType mt);

// Hands the factory to the screen table.
void RegisterFrameFactory();

// The navigation items that open a dialog rather than a screen.
void RegisterNavDialogs(workspace::TFMain* main);

} // namespace app
