#pragma once

// Hooks for the tests: they let a test make allocation fail, watch buffers as they are released
// and read the log records, without a second code path in the toolkit itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

namespace dravo::core::testing {

// While set, every createBuffer fails as an exhausted aligned allocation does.
void setAllocationFailure(bool fail);

// Called with a buffer's bytes after they were wiped and before they are freed; null removes it.
using ReleaseObserver = void (*)(const uint8_t* data, uint32_t size);
void setReleaseObserver(ReleaseObserver observer);

// A second sink with the log file's record format that writes into the given stream; returns
// an identifier for removeLogRecordStream.
int addLogRecordStream(std::shared_ptr<std::ostream> stream);
void removeLogRecordStream(int identifier);
// Runs the action while the stream's sink cannot write, so that a test may read or reset the
// stream while engine threads are still logging.
void withLogRecordStream(int identifier, const std::function<void()>& action);

}  // namespace dravo::core::testing
