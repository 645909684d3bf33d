/*
 * Fills the shared hook table with master-data dialogs, so that document entry can open them
 * through pointers without naming their module.
 */
#include "DocumentEntryWiring.h"

#include "masterdata/TFCommdtSel.h"
#include "masterdata/TFCustList.h"
#include "masterdata/TFIMEI.h"
#include "masterdata/TFIMEISel.h"
#include "masterdata/TFShelInput.h"
#include "workspace/entry/EntryHooks.h"

namespace app {

void InstallDocumentEntryHooks() {
    // Taken by reference; assignments to a copy would be lost on return.
    workspace::EntryHooks& h = workspace::DocumentEntryHooks();
    h.selectCommodity = &masterdata::SelectCmmdtIDDlg;
    h.selectPartner = &masterdata::SelectCustDlg;
    h.selectSerials = &masterdata::SelectIMEIDlg;
    h.selectBatchesOut = &masterdata::SelectShelOutDlg;
    h.selectBatches = &masterdata::ShowShelStockDlg;
    h.inputSerials = &masterdata::InputIMEIDlg;
    h.inputBatch = &masterdata::InputShelDlg;
}

} // namespace app
