#pragma once

#include <map>
#include <memory>
#include <string>

#include <boost/any.hpp>

namespace dravo::core {
class AttributeCollection;
class Device;
}  // namespace dravo::core

namespace dravo::features::nvme_get_log {

class NVMeGetLog;

// Makes one page class on a drive; each registered page has one.
using LogPageCreator = std::unique_ptr<NVMeGetLog> (*)(const std::shared_ptr<core::Device>& device,
                                                       const core::AttributeCollection& attributes);
// Page name -> a boost::any holding its LogPageCreator; names are case-sensitive.
using LogPageRegistry = std::map<std::string, boost::any>;

// The registry, filled with every page class on first use.
LogPageRegistry& getLogPageRegistry();
// Puts a creator under a name; a creator held before under that name is dropped.
void registerLogPage(const std::string& name, LogPageCreator creator);

}  // namespace dravo::features::nvme_get_log
