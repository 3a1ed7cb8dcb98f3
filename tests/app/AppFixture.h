// Shared pieces of the program's tests: a tool feature over an installed simulated machine,
// captured standard streams, parsed commands and report objects built by hand.
#pragma once

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dravo/core/Status.h"
#include "dravo/core/xml/XmlElement.h"
#include "dravo/interfaces/cli/cliframework/CliFrameworkTypes.h"
#include "pemlox/OrvikSSDFeature.h"
#include "tests/support/SimMachine.h"

namespace apptest {

using dravo::core::xml::XmlObject;

// A feature of type F built while `machine` is installed; the machine stays installed while
// the object lives, so the feature's scans see it and nothing reaches the built-in machine.
template <typename F = pemlox::ssd::QuarnellSSDFeature>
class BasicFeature {
public:
    explicit BasicFeature(const nlohmann::json& machine = testsupport::oneDiskMachine())
        : installed(machine), feature(std::make_unique<F>())
    {
    }
    F* operator->() const { return feature.get(); }
    F& operator*() const { return *feature; }
    sim::Machine& machine() const { return *installed; }

private:
    testsupport::InstalledMachine installed;
    std::unique_ptr<F> feature;
};
using Feature = BasicFeature<>;

// Swaps a standard stream's buffer for a string buffer (with the given input) for one scope.
class Captured {
public:
    explicit Captured(std::ios& stream, const std::string& input = "")
        : stream_(stream), buffer_(input), previous_(stream.rdbuf(&buffer_))
    {
    }
    ~Captured()
    {
        stream_.rdbuf(previous_);
        stream_.clear();
    }
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    std::string text() const { return buffer_.str(); }

private:
    std::ios& stream_;
    std::stringbuf buffer_;
    std::streambuf* previous_;
};

cli::framework::ParsedCommand parsed(std::map<std::string, std::string> options = {},
                                     std::map<std::string, std::string> targets = {},
                                     std::map<std::string, std::string> properties = {});

// An object with a "category" and optional "name"/"key", holding the given name-value properties.
std::unique_ptr<XmlObject> object(const std::string& category, std::vector<std::pair<std::string, std::string>> properties,
                                  const std::string& name = "", const std::string& key = "");
// A status object with the three texts as given.
std::unique_ptr<XmlObject> statusObject(const std::string& category, const std::string& code,
                                        const std::string& message);
// A drive of the listing: an "attributeList" object keyed by the serial number whose properties
// are string attributes (a unit after a '|' in the value: "41|Celsius").
std::unique_ptr<XmlObject> listedDrive(const std::string& key, std::vector<std::pair<std::string, std::string>> values);
// The selection's wrapper around a copy of a listed drive.
std::unique_ptr<XmlObject> wrapper(const XmlObject& drive);

// The journal entries of one action, as "target detail" lines.
std::vector<std::string> journalOf(const sim::Machine& machine, const std::string& action);

}  // namespace apptest
