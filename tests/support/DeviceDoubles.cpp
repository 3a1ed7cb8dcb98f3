#include "tests/support/DeviceDoubles.h"

#include <chrono>

#include "dravo/core/xml/XmlElement.h"

namespace dravo::testsupport {

FakeCommand::FakeCommand(std::string commandSet, std::string name, std::uint32_t field)
    : CloneableCommand(std::move(commandSet), std::move(name)), field(field)
{
}

std::string FakeCommand::toString() const
{
    return name + " " + std::to_string(field);
}

std::unique_ptr<core::xml::XmlObject> FakeCommand::toXmlObject() const
{
    auto object = std::make_unique<core::xml::XmlObject>();
    object->attribute(core::xml::CATEGORY) = core::xml::COMMAND;
    object->attribute(core::xml::NAME) = name;
    object->attribute(core::xml::TYPE) = commandSet;
    return object;
}

FakeProtocolResult::FakeProtocolResult(std::string name, std::uint32_t value)
    : ProtocolResult(std::move(name)), value(value)
{
}

std::unique_ptr<core::ProtocolResult> FakeProtocolResult::clone() const
{
    auto copy = std::make_unique<FakeProtocolResult>(name);
    copy->copyFrom(*this);
    return copy;
}

std::string FakeProtocolResult::toString() const
{
    return name + " " + std::to_string(value);
}

std::unique_ptr<core::xml::XmlObject> FakeProtocolResult::toXmlObject() const
{
    auto object = std::make_unique<core::xml::XmlObject>();
    object->attribute(core::xml::CATEGORY) = core::xml::PROTOCOL_RESULT;
    object->attribute(core::xml::NAME) = name;
    return object;
}

void FakeProtocolResult::copyFrom(const core::ProtocolResult& other)
{
    if (const auto* same = dynamic_cast<const FakeProtocolResult*>(&other)) {
        value = same->value;
    }
    ProtocolResult::copyFrom(other);
}

FakeConnection::FakeConnection(std::shared_ptr<ConnectionState> state) : state(std::move(state)) {}

core::Status FakeConnection::open()
{
    ++state->opens;
    state->open = true;
    return state->openStatus;
}

core::Status FakeConnection::close()
{
    ++state->closes;
    state->open = false;
    return state->closeStatus;
}

bool FakeConnection::isOpen()
{
    return state->open;
}

core::Status FakeConnection::isPartitioned()
{
    ++state->partitionQueries;
    return state->partitioned;
}

std::unique_ptr<core::Connection> FakeConnection::clone() const
{
    auto copy = std::make_unique<FakeConnection>(state);
    copy->copyFrom(*this);
    return copy;
}

std::size_t PathScript::sentCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return sent.size();
}

ScriptedCommandPath::ScriptedCommandPath(std::string name, std::shared_ptr<core::Connection> connection,
                                         std::shared_ptr<PathScript> script)
    : CommandPath(std::move(connection), std::move(name)), script(std::move(script))
{
}

std::unique_ptr<core::CommandPath> ScriptedCommandPath::clone() const
{
    auto copy = std::make_unique<ScriptedCommandPath>(name, connection, script);
    copy->copyFrom(*this);
    return copy;
}

core::CommandResult ScriptedCommandPath::sendCommand(const core::Command& command, const core::Payload& payload,
                                                     const core::AttributeCollection& deviceAttributes)
{
    std::lock_guard<std::mutex> guard(script->lock);
    script->sent.push_back(SentCommand{command.clone(), payload, &deviceAttributes, deviceAttributes, name});
    core::CommandResult result;
    if (!script->results.empty()) {
        result = script->results.front();
        script->results.pop_front();
    } else {
        result.status = script->defaultStatus;
    }
    result.setCommand(command);
    result.inputPayload = payload;
    return result;
}

bool ScriptedCommandPath::test(const core::AttributeCollection&)
{
    std::lock_guard<std::mutex> guard(script->lock);
    ++script->tests;
    return script->testAnswer;
}

core::Status ScriptedCommandPath::doCloseConnection()
{
    {
        std::lock_guard<std::mutex> guard(script->lock);
        ++script->closes;
    }
    return CommandPath::doCloseConnection();
}

void Latch::open()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        isOpen_ = true;
    }
    opened.notify_all();
}

void Latch::wait()
{
    std::unique_lock<std::mutex> guard(lock);
    opened.wait(guard, [this] { return isOpen_; });
}

bool Latch::isOpen()
{
    std::lock_guard<std::mutex> guard(lock);
    return isOpen_;
}

bool EngineState::waitForSendsEntered(int n)
{
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return sendsEntered >= n; });
}

ScriptedEngine::ScriptedEngine(std::uint32_t senders, std::uint32_t callbacks, std::shared_ptr<EngineState> state)
    : AsyncEngine(senders, callbacks), state(std::move(state))
{
}

ScriptedEngine::~ScriptedEngine()
{
    // send is this class's: the threads must end while it still exists.
    if (!isStopped()) {
        stop();
    }
}

std::unique_ptr<core::AsyncEngine> ScriptedEngine::clone() const
{
    return std::make_unique<ScriptedEngine>(senderThreadCount, callbackThreadCount, state);
}

void ScriptedEngine::initialize()
{
    std::lock_guard<std::mutex> guard(state->lock);
    ++state->initializes;
}

void ScriptedEngine::uninitialize()
{
    std::lock_guard<std::mutex> guard(state->lock);
    ++state->uninitializes;
}

void ScriptedEngine::send(std::uint32_t slot, std::unique_ptr<core::AsyncEngineCommand>& command)
{
    std::shared_ptr<Latch> gate;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        ++state->sendsEntered;
        state->slots.push_back(slot);
        gate = state->gate;
    }
    state->changed.notify_all();
    if (gate) {
        gate->wait();
    }
    std::lock_guard<std::mutex> guard(state->lock);
    if (!state->statuses.empty()) {
        command->status = state->statuses.front();
        state->statuses.pop_front();
    }
    command->elapsedMicroseconds = 42;
    ++state->sendsFinished;
    state->changed.notify_all();
}

}  // namespace dravo::testsupport
