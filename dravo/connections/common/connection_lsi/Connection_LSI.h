#pragma once

#include <memory>

#include "dravo/connections/common/connection_dll/Connection_DLL.h"
#include "dravo/connections/common/connection_lsi/AdapterRequest.h"
#include "dravo/core/device/Connection.h"

namespace dravo::connections::common::lsi {

// The adapter library's request routine over a shared library connection. Clones share the
// library and resolve the routine for themselves; the library is unloaded only when the last
// open connection sharing it closes, because the others would otherwise call unmapped code.
class Connection : public core::Connection {
public:
    explicit Connection(std::shared_ptr<dll::Connection> library);
    ~Connection() override;

    core::Status open() override;
    core::Status close() override;
    bool isOpen() override;
    std::unique_ptr<core::Connection> clone() const override;
    using core::Connection::copyFrom;
    virtual void copyFrom(const Connection& other);

    // Null until open resolves the routine, and again after close.
    ProcessLibCommand getEntryPoint() const { return entryPoint; }
    const std::shared_ptr<dll::Connection>& getLibrary() const { return library; }

private:
    std::shared_ptr<dll::Connection> library;
    ProcessLibCommand entryPoint = nullptr;
    // How many connections sharing this library are open now (shared with every clone).
    std::shared_ptr<int> openShares;
};

}  // namespace dravo::connections::common::lsi
