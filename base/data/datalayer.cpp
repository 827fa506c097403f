// base/data/datalayer.cpp — the data layer's init and close.
#include "blockfile.h"
#include "data_internal.h"
#include "datafile.h"
#include "dictionary.h"
#include "options.h"

namespace {

// One clearing routine serves both ends of the layer's life: close runs it alone, while init runs
// it and then prepares the file buffer, so init also works over state that an earlier run left
// behind.
void fn_vClearDataLayer()
{
    fn_vClearDataFile();
    fn_vClearFolders();
    fn_vFreeDictionnary(&g_stErrDictionnary);
    fn_vFreeDictionnary(&g_stGameDictionnary);
    fn_vFreeDictionnary(&g_stMenuDictionnary);
    g_ulZbdfChainWord = 0;
    g_bZbdfHeaderBlock = false;
    g_ulTrackOptions = 0;
    g_ulPlayerCarOptions = 0;
    g_ulOtherCarsOptions = 0;
    g_stGameMode = {};
}

} // namespace

void fn_vInitDataLayer()
{
    fn_vClearDataLayer();
    fn_vInitDataFiles();
}

void fn_vCloseDataLayer()
{
    fn_vClearDataLayer();
}
