/*
 * Keeps the file name of a library connection and copies it; loading and unloading are left to
 * derived classes.
 */
#include "dravo/connections/common/connection_dll/Connection_DLL.h"

namespace dravo::connections::common::dll {

Connection::Connection(std::string fileName) : fileName(std::move(fileName)) {}

Connection::~Connection() = default;

void Connection::copyFrom(const Connection& other)
{
    fileName = other.fileName;
}

}  // namespace dravo::connections::common::dll
