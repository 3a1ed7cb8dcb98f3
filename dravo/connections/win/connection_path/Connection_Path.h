#pragma once

#include <memory>
#include <string>

#include "dravo/core/device/Connection.h"
#include "platform/win/types.h"

namespace dravo::connections::path {

// A Windows handle on a device path ("\\.\PHYSICALDRIVEn", a disk interface path,
// "\\.\SCSIn:"). Opened for overlapped I/O, since the block path issues overlapped transfers on
// the same handle that the pass-through paths send their synchronous requests on.
class Connection : public core::Connection {
public:
    explicit Connection(std::string path);
    ~Connection() override;

    core::Status open() override;
    core::Status close() override;
    bool isOpen() override;
    // Code 2 when a used partition is found, 3 when none, 9 when the layout cannot be read.
    core::Status isPartitioned() override;
    std::unique_ptr<core::Connection> clone() const override;
    using core::Connection::copyFrom;
    virtual void copyFrom(const Connection& other);

    std::string getPath() const { return path; }
    HANDLE getHandle() const { return handle; }

private:
    HANDLE handle = nullptr;
    std::string path;
};

}  // namespace dravo::connections::path
