#pragma once

// Test doubles of the device model's abstract bases: real implementations of the same
// interfaces whose behaviour a test scripts and whose calls it reads back afterwards.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/core/device/AsyncEngine.h"
#include "dravo/core/device/Command.h"
#include "dravo/core/device/CommandPath.h"
#include "dravo/core/device/CommandResult.h"
#include "dravo/core/device/Connection.h"
#include "dravo/core/device/ProductIdentifier.h"
#include "dravo/core/device/ProtocolIdentifier.h"
#include "dravo/core/device/ProtocolResult.h"

namespace dravo::testsupport {

// A queueable command of any command set with one field of its own.
class FakeCommand : public core::CloneableCommand<FakeCommand, core::QueueableCommand> {
public:
    FakeCommand(std::string commandSet, std::string name, std::uint32_t field = 0);

    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;

    std::uint32_t field;
};

// A protocol result with one value, cloned to its own class.
class FakeProtocolResult : public core::ProtocolResult {
public:
    explicit FakeProtocolResult(std::string name = "FAKE", std::uint32_t value = 0);

    std::unique_ptr<core::ProtocolResult> clone() const override;
    std::string toString() const override;
    std::unique_ptr<core::xml::XmlObject> toXmlObject() const override;
    void copyFrom(const core::ProtocolResult& other) override;

    std::uint32_t value;
};

// What a FakeConnection and its clones have seen. Shared, so a test keeps a handle on it
// after the connection went into a path.
struct ConnectionState {
    bool open = true;
    int opens = 0;
    int closes = 0;
    int partitionQueries = 0;
    core::Status openStatus;
    core::Status closeStatus;
    // The answer of isPartitioned; the base's "no partitions" unless a test chooses otherwise.
    core::Status partitioned{3, "Device has no partitions."};
};

class FakeConnection : public core::Connection {
public:
    explicit FakeConnection(std::shared_ptr<ConnectionState> state = std::make_shared<ConnectionState>());

    core::Status open() override;
    core::Status close() override;
    bool isOpen() override;
    core::Status isPartitioned() override;
    std::unique_ptr<core::Connection> clone() const override;

    std::shared_ptr<ConnectionState> state;
};

// One call of a ScriptedCommandPath's sendCommand.
struct SentCommand {
    std::unique_ptr<core::Command> command;
    core::Payload payload;
    // Which collection came, to tell the device's own from a copy.
    const core::AttributeCollection* deviceAttributes = nullptr;
    // What it held at the time of the call.
    core::AttributeCollection attributesSeen;
    std::string pathName;
};

// The script of a ScriptedCommandPath, shared by the path and its clones.
struct PathScript {
    std::mutex lock;
    std::vector<SentCommand> sent;
    // Results handed out in order; when none is left a command gets defaultStatus.
    std::deque<core::CommandResult> results;
    core::Status defaultStatus;
    bool testAnswer = true;
    int tests = 0;
    int closes = 0;

    std::size_t sentCount();
};

// A command path whose answers a test scripts. Each result carries a clone of the command
// and the input payload, as a real path's does.
class ScriptedCommandPath : public core::CommandPath {
public:
    ScriptedCommandPath(std::string name = "scripted", std::shared_ptr<core::Connection> connection = nullptr,
                        std::shared_ptr<PathScript> script = std::make_shared<PathScript>());

    std::unique_ptr<core::CommandPath> clone() const override;
    core::CommandResult sendCommand(const core::Command& command, const core::Payload& payload,
                                    const core::AttributeCollection& deviceAttributes) override;
    bool test(const core::AttributeCollection& deviceAttributes) override;
    core::Status doCloseConnection() override;

    // Gives the path an engine, as the paths that queue commands do.
    void installEngine(std::unique_ptr<core::AsyncEngine> engine) { setAsyncEngine(std::move(engine)); }

    std::shared_ptr<PathScript> script;
};

// The order in which identifiers ran, across all of them.
using CallLog = std::shared_ptr<std::vector<std::string>>;

// What a recording identifier does when it runs.
struct IdentifierScript {
    std::string label;
    CallLog calls;
    // Attributes written into the device.
    std::vector<std::pair<core::Attribute, std::string>> strings;
    std::vector<std::pair<core::Attribute, std::uint32_t>> uint32s;
    std::vector<std::pair<core::Attribute, std::uint64_t>> uint64s;
    core::Status answer;
};

// Runs a script against a device: records the label, writes the attributes, answers.
core::Status runIdentifierScript(const IdentifierScript& script, core::Device& device);

// An identifier of either kind that runs its script.
template <class Base>
class RecordingIdentifier : public Base {
public:
    explicit RecordingIdentifier(IdentifierScript script) : script(std::move(script)) {}

    core::Status identify(core::Device& device) override { return runIdentifierScript(script, device); }

    std::unique_ptr<Base> clone() const override
    {
        auto copy = std::make_unique<RecordingIdentifier>(script);
        copy->copyFrom(*this);
        return copy;
    }

    IdentifierScript script;
};

using RecordingProtocolIdentifier = RecordingIdentifier<core::ProtocolIdentifier>;
using RecordingProductIdentifier = RecordingIdentifier<core::ProductIdentifier>;

// A gate that holds threads until it is opened.
class Latch {
public:
    void open();
    void wait();
    bool isOpen();

private:
    std::mutex lock;
    std::condition_variable opened;
    bool isOpen_ = false;
};

// What a ScriptedEngine and its clones have seen.
struct EngineState {
    std::mutex lock;
    std::condition_variable changed;
    // While set, send waits for it to open.
    std::shared_ptr<Latch> gate;
    // Statuses handed out in order by send; success when none is left.
    std::deque<core::Status> statuses;
    int initializes = 0;
    int uninitializes = 0;
    int sendsEntered = 0;
    int sendsFinished = 0;
    std::vector<std::uint32_t> slots;

    // Waits (bounded) until at least n sends have entered.
    bool waitForSendsEntered(int n);
};

// An engine whose send blocks on a latch or stores chosen statuses; it never calls a path.
class ScriptedEngine : public core::AsyncEngine {
public:
    ScriptedEngine(std::uint32_t senders, std::uint32_t callbacks,
                   std::shared_ptr<EngineState> state = std::make_shared<EngineState>());
    ~ScriptedEngine() override;

    std::unique_ptr<core::AsyncEngine> clone() const override;
    void initialize() override;
    void uninitialize() override;
    void send(std::uint32_t slot, std::unique_ptr<core::AsyncEngineCommand>& command) override;

    std::shared_ptr<EngineState> state;
};

}  // namespace dravo::testsupport
