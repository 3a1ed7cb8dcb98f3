#pragma once

// The table-driven engine behind the product rules. Each rule is a constant table of rows;
// one engine runs every table, so a rule adds data, never code.
//
// How to write a rule's table:
// - A row holds its tests, in order. The tests of a row are alternatives: the first one that
//   succeeds makes the row match. Tests compare the drive's Firmware, ModelNumber and
//   SerialNumber after a-z were upper-cased (nothing trimmed), so literals are written in
//   upper case.
// - `tcg` adds one condition to the whole row: TCGSupported must read true, or must not
//   (an absent attribute reads false). Most rows leave it at `TcgCondition::any`.
// - `writes` names what a matching row writes. Product, OEM, protocol and form factor point at
//   the vocabulary constants (ProductVocabulary.h), never at texts of the rule's own; a null
//   OEM or form factor, an empty ConfigID and false flags are simply not written.
// - Tables are constexpr arrays (see ProductRules001to020.cpp): they are constant-initialised,
//   so no static initialiser reads a vocabulary constant. A row's tests are a separate array
//   that the row spans.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dravo::core {
class Device;
}

namespace dravo::features::product_identifiers::quarnell_ssd {

enum class TestKind : std::uint8_t {
    model,                  // the model number equals text (same length, same bytes)
    modelPrefix,            // the model number begins with text, case ignored
    firmwarePrefix,         // the firmware revision begins with text, case ignored
    serialPrefix,           // the serial number begins with text, case ignored
    modelAndSerialPattern,  // the model number equals text and the whole serial number
                            // matches serialPattern (Perl syntax, case-sensitive, compiled
                            // once); a pattern the regex engine rejects matches nothing
};

struct RuleTest {
    TestKind kind;
    std::string_view text;
    std::string_view serialPattern{};
};

constexpr RuleTest exactModel(std::string_view literal) { return {TestKind::model, literal}; }
constexpr RuleTest modelPrefix(std::string_view prefix) { return {TestKind::modelPrefix, prefix}; }
constexpr RuleTest firmwarePrefix(std::string_view prefix) { return {TestKind::firmwarePrefix, prefix}; }
constexpr RuleTest serialPrefix(std::string_view prefix) { return {TestKind::serialPrefix, prefix}; }
constexpr RuleTest modelAndSerial(std::string_view literal, std::string_view pattern)
{
    return {TestKind::modelAndSerialPattern, literal, pattern};
}

enum class TcgCondition : std::uint8_t {
    any,
    mustBeSupported,     // TCGSupported reads true
    mustNotBeSupported,  // TCGSupported does not read true
};

// Written in this order: Quarnell (true), Product, ProductFamily, OEM, ConfigID, LSI,
// MultiComponentDevice, ProductProtocol, FormFactor.
struct RuleWrites {
    const std::string* product = nullptr;
    std::string_view productFamily{};
    const std::string* oem = nullptr;         // null: OEM is left as it is
    std::string_view configId{};              // empty: ConfigID is left as it is
    bool lsi = false;                         // true: LSI := true
    bool multiComponentDevice = false;        // true: MultiComponentDevice := true
    const std::string* protocol = nullptr;
    const std::string* formFactor = nullptr;  // null: FormFactor is left as it is
};

struct RuleRow {
    std::span<const RuleTest> tests;
    RuleWrites writes;
    TcgCondition tcg = TcgCondition::any;
};

using RuleTable = std::span<const RuleRow>;

// Runs one rule: the first matching row writes; no match writes nothing (not even Quarnell
// false). Exceptions of the attribute operations pass through.
void applyRule(RuleTable table, core::Device& device);

// While one lives, the rules run on its device read the drive's firmware, model and serial
// number as they were when it was made, once for all the tables: no rule writes them, and
// reading them again for each of a hundred tables was a tenth of a scan.
class HeldIdentity {
public:
    explicit HeldIdentity(const core::Device& device);
    ~HeldIdentity();
    HeldIdentity(const HeldIdentity&) = delete;
    HeldIdentity& operator=(const HeldIdentity&) = delete;

private:
    void* outer_;  // the hold this one stands in for until it ends
};

}  // namespace dravo::features::product_identifiers::quarnell_ssd
