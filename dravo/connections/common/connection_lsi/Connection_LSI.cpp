/*
 * Finds the adapter library's request routine, initialises the library through it and keeps the
 * routine's address for callers to send with. Opening loads the shared library, then resolves the
 * routine, then sends the initialisation request. Clones hold the same library object and the same
 * open count, so closing one leaves the library loaded while another is still counted.
 */
#include "dravo/connections/common/connection_lsi/Connection_LSI.h"
#include "dravo/core/StatusCategories.h"

#include <cstring>
#include <vector>

#include "dravo/core/Logging.h"

namespace dravo::connections::common::lsi {

namespace {

// The names the routine goes by in the library's builds for the adapter families, in the
// order they are tried.
const char* const ENTRY_NAMES[] = {"ProcessLibCommand", "ProcessLibCommandIR2", "ProcessLibCommandIR3",
                                   "ProcessLibCommandIT"};

}  // namespace

Connection::Connection(std::shared_ptr<dll::Connection> library)
    : library(std::move(library)), openShares(std::make_shared<int>(0))
{
}

Connection::~Connection()
{
    close();
}

core::Status Connection::open()
{
    DRAVO_FUNCTION_TRACE();
    if (isOpen()) {
        DRAVO_LOG(debug) << "Connection already opened for " << library->getFileName();
        return core::statuses::success();
    }
    core::Status status = library->open();
    if (status != core::statuses::success()) {
        DRAVO_LOG(error) << "Failed to open LSI Connection: " << status.toString();
        return status;
    }
    void* found = nullptr;
    for (const char* name : ENTRY_NAMES) {
        DRAVO_LOG(debug) << "Attempting to load method " << name;
        found = library->loadFunction(name);
        if (found != nullptr) {
            break;
        }
    }
    if (found == nullptr) {
        DRAVO_LOG(error) << "Failed to load a ProcessLibCommand";
        // The library stays loaded; its last owner unloads it.
        return core::Status(NO_ENTRY_POINT, "Failed to load function from the dll.");
    }
    // The bits are copied because C++ does not guarantee a cast from an object pointer to a
    // function pointer.
    std::memcpy(&entryPoint, &found, sizeof entryPoint);
    // Counted before the initialisation request, since a failure there still leaves the routine
    // usable and close takes the share back.
    ++*openShares;

    std::vector<unsigned char> block(INIT_BLOCK_SIZE, 0);
    AdapterRequest request;
    setBlock(request, block.data(), INIT_BLOCK_SIZE);
    const std::int32_t code = send(entryPoint, request);
    if (code != 0) {
        // The routine is resolved all the same, so the paths can still send.
        return core::Status(core::categories::LSI_RETURN_CODE, code, "LSI failure reported.");
    }
    DRAVO_LOG(info) << "Loaded ProcessLibCommand";
    return core::statuses::success();
}

core::Status Connection::close()
{
    if (!isOpen()) {
        DRAVO_LOG(debug) << "Connection already closed for " << library->getFileName();
        return core::statuses::success();
    }
    core::Status status;
    // With two open connections the first close only lowers the count from 2 to 1; the second
    // finds 1 and unloads. If unloading fails, the count and the routine stay as they were, so
    // close can be tried again.
    if (*openShares <= 1) {
        status = library->close();
        if (status != core::statuses::success()) {
            return status;
        }
    }
    --*openShares;
    entryPoint = nullptr;
    return status;
}

bool Connection::isOpen()
{
    return entryPoint != nullptr && library->isOpen();
}

std::unique_ptr<core::Connection> Connection::clone() const
{
    auto copy = std::make_unique<Connection>(library);
    // The clone adds to the shared count only at its own open.
    copy->openShares = openShares;
    copy->copyFrom(*this);
    return copy;
}

void Connection::copyFrom(const Connection&) {}

}  // namespace dravo::connections::common::lsi
