/*
 * Calls a step inside a try block and turns whatever it throws into one error record and a false
 * result.
 */
#include "dravo/core/device/ScanGuard.h"

#include <exception>

#include "dravo/core/Logging.h"
#include "dravo/core/Status.h"

namespace dravo::core {

bool runGuarded(const std::string& what, const std::function<void()>& step)
{
    try {
        // An empty `step` throws std::bad_function_call here, inside the try, so it too is logged
        // and answered with false.
        step();
        return true;
    } catch (const Status& thrown) {
        DRAVO_LOG(error) << what << " threw a status: Category: " << thrown.category << ", Code: " << thrown.code
                         << ", Message: " << thrown.message;
    } catch (const std::exception& thrown) {
        DRAVO_LOG(error) << what << " threw an exception: " << thrown.what();
    } catch (...) {
        DRAVO_LOG(error) << what << " threw an unknown exception";
    }
    return false;
}

}  // namespace dravo::core
