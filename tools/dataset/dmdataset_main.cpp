// tools/dataset/dmdataset_main.cpp — writes the default data set into the
// install tree given as the only argument.
#include "dataset.h"
#include "datafile.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dmdataset <install tree>\n");
        return 2;
    }
    fn_vInitDataLayer();
    const bool bWritten = fn_bWriteDefaultDataSet(argv[1]);
    fn_vCloseDataLayer();
    if (!bWritten) {
        std::fprintf(stderr, "dmdataset: cannot write the data set into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
