#pragma once

#include <string>

#include "dravo/core/device/Connection.h"

namespace dravo::connections::common::dll {

// A shared library loaded by file name, the one connection that resolves symbols. The loader
// itself is the platform's (dravo::connections::dll::Connection).
class Connection : public core::Connection {
public:
    explicit Connection(std::string fileName);
    ~Connection() override;

    core::Status open() override = 0;
    core::Status close() override = 0;
    bool isOpen() override = 0;
    std::unique_ptr<core::Connection> clone() const override = 0;
    // The symbol's address, or null (logged) when the library does not export it.
    virtual void* loadFunction(const std::string& symbol) = 0;
    using core::Connection::copyFrom;
    // Copies the file name; the handle stays this connection's own.
    virtual void copyFrom(const Connection& other);

    const std::string& getFileName() const { return fileName; }

protected:
    void* libraryHandle = nullptr;
    std::string fileName;
};

}  // namespace dravo::connections::common::dll
