#pragma once

#include <memory>
#include <string>

#include "dravo/connections/common/connection_dll/Connection_DLL.h"

namespace dravo::connections::dll {

// A library loaded with the Windows loader. The library stays loaded as long as the
// connection is open; a clone starts closed and loads on its own.
class Connection : public common::dll::Connection {
public:
    explicit Connection(std::string fileName);
    ~Connection() override;

    core::Status open() override;
    core::Status close() override;
    // True while the handle names a module that is still mapped.
    bool isOpen() override;
    std::unique_ptr<core::Connection> clone() const override;
    void* loadFunction(const std::string& symbol) override;
    using common::dll::Connection::copyFrom;
    virtual void copyFrom(const Connection& other);
};

}  // namespace dravo::connections::dll
