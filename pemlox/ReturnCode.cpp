#include "dravo/core/Logging.h"
#include "pemlox/OrvikSSDFeature.h"

namespace pemlox::ssd {

bool QuarnellSSDFeature::isUpdateFailure(int code)
{
    switch (code) {
        case 0:
        case 64:
        case 66:
        case 67:
        case 68:
        case 70: return false;
        default: return true;
    }
}

int QuarnellSSDFeature::SummarizeReturnCode(const std::vector<int>& codes)
{
    if (codes.empty()) {
        return 0;
    }
    bool other = false;
    bool success = false;
    bool noUpdate = false;
    bool failure = false;
    int failureCode = 0;
    for (std::size_t turn = 0; turn < codes.size(); ++turn) {
        const int code = codes[turn];
        DRAVO_LOG(debug) << "Update return code: " << code;
        // A foreign drive decides the run only when every drive was foreign.
        if (code == 1 && interfaceFailureTurns.count(turn) == 0) {
            continue;
        }
        other = true;
        if (isUpdateFailure(code)) {
            // The last failure in update order is the one reported.
            failure = true;
            failureCode = code;
        } else if (code == 0) {
            success = true;
        } else if (code != 64) {
            noUpdate = true;
        }
    }
    if (!other) {
        return 1;
    }
    if (failure) {
        return failureCode;
    }
    if (success) {
        return 0;
    }
    return noUpdate ? 70 : 0;
}

}  // namespace pemlox::ssd
