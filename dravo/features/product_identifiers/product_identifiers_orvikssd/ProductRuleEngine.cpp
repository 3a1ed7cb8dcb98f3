/*
 * Runs one table of rows against one drive and writes the attributes of the first row that
 * matches. applyRule takes the upper-cased identity from the thread's innermost HeldIdentity if
 * that is for the same device, and otherwise reads it afresh; matches then checks a row's TCG
 * condition and tests, and write stores the result. Holds are thread-local and must end in reverse
 * order of creation, while compiled serial patterns are shared by all threads behind a mutex.
 */
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleEngine.h"

#include <boost/regex.hpp>

#include <map>
#include <mutex>
#include <optional>

#include "dravo/core/Strings.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/device/Device.h"

namespace dravo::features::product_identifiers::quarnell_ssd {

namespace {

namespace attributes = core::attributes;

// Drive identity texts are ASCII; only a-z change, blanks and everything else stay.
std::string upperCased(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

struct Identity {
    std::string firmware;
    std::string model;
    std::string serial;
};

Identity identityOf(const core::Device& device)
{
    Identity identity;
    identity.firmware = upperCased(device.getAttributeString(attributes::Firmware()));
    identity.model = upperCased(device.getAttributeString(attributes::ModelNumber()));
    identity.serial = upperCased(device.getAttributeString(attributes::SerialNumber()));
    return identity;
}

// The identity a HeldIdentity holds on this thread, and whose it is.
struct Held {
    const core::Device* device = nullptr;
    Identity identity;
};
thread_local Held* held = nullptr;

// The patterns are constants of the tables, so each is compiled on its first use and kept for
// the life of the program; a compiled pattern is safe to match from several threads. A pattern
// that does not compile, or a match the engine gives up on, is no match.
bool matchesSerialPattern(const std::string& serial, std::string_view pattern)
{
    static std::mutex lock;
    // A pattern that failed to compile is kept as an empty optional, so it is not tried again. The
    // transparent std::less<> lets find take the string_view without building a string.
    static std::map<std::string, std::optional<boost::regex>, std::less<>> compiled;
    const boost::regex* expression = nullptr;
    {
        const std::lock_guard<std::mutex> guard(lock);
        auto entry = compiled.find(pattern);
        if (entry == compiled.end()) {
            std::optional<boost::regex> built;
            try {
                built.emplace(std::string(pattern));
            } catch (const std::runtime_error&) {
            }
            entry = compiled.emplace(std::string(pattern), std::move(built)).first;
        }
        if (entry->second) {
            // The pointer outlives the lock: map nodes do not move on insertion and no entry is
            // erased or changed, so matching can run unlocked.
            expression = &*entry->second;
        }
    }
    if (expression == nullptr) {
        return false;
    }
    try {
        // The whole serial must match, blanks included: S[0-9]{2} accepts "S12" but neither "S123"
        // nor "S12 ".
        return boost::regex_match(serial, *expression);
    } catch (const std::runtime_error&) {
        return false;
    }
}

bool passes(const RuleTest& test, const Identity& identity)
{
    switch (test.kind) {
    case TestKind::model:
        return identity.model == test.text;
    case TestKind::modelPrefix:
        return core::strings::startsWith(identity.model, test.text, true);
    case TestKind::firmwarePrefix:
        return core::strings::startsWith(identity.firmware, test.text, true);
    case TestKind::serialPrefix:
        return core::strings::startsWith(identity.serial, test.text, true);
    case TestKind::modelAndSerialPattern:
        // The model is compared first, so a drive of another model neither takes the lock nor
        // compiles the pattern.
        return identity.model == test.text && matchesSerialPattern(identity.serial, test.serialPattern);
    }
    return false;
}

bool matches(const RuleRow& row, const Identity& identity, const core::Device& device)
{
    if (row.tcg != TcgCondition::any) {
        const bool supported = device.getAttributeBoolean(attributes::TCGSupported());
        // With mustNotBeSupported the right side is false, so a drive that reads true is turned
        // away and one that reads false goes on to the tests.
        if (supported != (row.tcg == TcgCondition::mustBeSupported)) {
            return false;
        }
    }
    for (const RuleTest& test : row.tests) {
        if (passes(test, identity)) {
            return true;
        }
    }
    return false;
}

// A row that can match must set product and protocol, as both are dereferenced without a null
// check. If a setter throws, nothing here undoes the writes before it.
void write(const RuleWrites& writes, core::Device& device)
{
    device.setAttributeBoolean(attributes::Quarnell(), true);
    device.setAttributeString(attributes::Product(), *writes.product);
    device.setAttributeString(attributes::ProductFamily(), std::string(writes.productFamily));
    if (writes.oem) {
        device.setAttributeString(attributes::OEM(), *writes.oem);
    }
    if (!writes.configId.empty()) {
        device.setAttributeString(attributes::ConfigID(), std::string(writes.configId));
    }
    if (writes.lsi) {
        device.setAttributeBoolean(attributes::LSI(), true);
    }
    if (writes.multiComponentDevice) {
        device.setAttributeBoolean(attributes::MultiComponentDevice(), true);
    }
    device.setAttributeString(attributes::ProductProtocol(), *writes.protocol);
    if (writes.formFactor) {
        device.setAttributeString(attributes::FormFactor(), *writes.formFactor);
    }
}

}  // namespace

void applyRule(RuleTable table, core::Device& device)
{
    const bool isHeld = held != nullptr && held->device == &device;
    const Identity own = isHeld ? Identity{} : identityOf(device);
    const Identity& identity = isHeld ? held->identity : own;
    for (const RuleRow& row : table) {
        if (matches(row, identity, device)) {
            write(row.writes, device);
            // Later rows are not looked at, so a narrow row must stand before a broader one that
            // also fits.
            return;
        }
    }
}

HeldIdentity::HeldIdentity(const core::Device& device) : outer_(held)
{
    // outer_ already has the previous hold, and held changes only after the identity is read, so a
    // throw here leaves the previous hold in force.
    held = new Held{&device, identityOf(device)};
}

HeldIdentity::~HeldIdentity()
{
    delete held;
    held = static_cast<Held*>(outer_);
}

}  // namespace dravo::features::product_identifiers::quarnell_ssd
