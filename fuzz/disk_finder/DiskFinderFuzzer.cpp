// The disk-drive finder's decoders fed from the fuzz input (see FinderInput.h): the layout and
// volume answers of the partition pass, the storage descriptors and device numbers of the
// physical scan, the controller's Enum key values and driver, and the Storage Spaces provider's
// pool members. A machine the input makes unloadable is skipped; everything else must scan.
#include <cstddef>
#include <cstdint>

#include "fuzz/disk_finder/FinderInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::quietLogs();
    fuzzfinder::scan(data, size);
    return 0;
}
