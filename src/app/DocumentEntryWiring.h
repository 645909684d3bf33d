#pragma once

namespace app {

// Gives the document entry frame its pickers and serial and batch dialogs.
void InstallDocumentEntryHooks();

} // namespace app
