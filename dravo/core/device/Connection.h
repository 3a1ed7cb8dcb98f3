#pragma once

#include <memory>

#include "dravo/core/Status.h"

namespace dravo::core {

// An open channel beneath a command path: a device handle, a loaded library, an adapter.
class Connection {
public:
    Connection() = default;
    virtual ~Connection();

    virtual Status open() = 0;
    virtual Status close() = 0;
    virtual bool isOpen() = 0;
    // Connections that can read a partition table override this; the rest have none.
    virtual Status isPartitioned();
    virtual std::unique_ptr<Connection> clone() const = 0;
    virtual void copyFrom(const Connection& other);

protected:
    Connection(const Connection&) = default;
    Connection& operator=(const Connection&) = default;
};

}  // namespace dravo::core
