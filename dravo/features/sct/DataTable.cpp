#include "dravo/features/sct/DataTable.h"

#include "dravo/core/Logging.h"
#include "dravo/core/attributes/FeatureAttributes.h"

namespace dravo::features::sct::data_table {

namespace {

constexpr std::uint16_t kDataTablesAction = 5;
constexpr std::uint16_t kReadTable = 1;

core::Status invalidDataTable() { return core::Status(10, 55, "Invalid SCT Data Table command."); }

}  // namespace

DataTable::DataTable(std::shared_ptr<core::Device> device) : Feature(device), sct(device)
{
    sct.setActionCode(kDataTablesAction);
    sct.setFunctionCode(kReadTable);
    sct.setSectors(1);
}

DataTable::~DataTable() = default;

core::Status DataTable::canRun() { return sct.canRun(); }

void DataTable::setTableId(std::uint16_t id) { attributes.setUInt16(sct::attributes::TableId(), id); }

core::Status DataTable::readDataTable()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result;
    if (!attributes.contains(sct::attributes::TableId())) {
        result = invalidDataTable();
        reportStatus(result);
        return result;
    }
    const std::uint16_t tableId = attributes.getUInt16(sct::attributes::TableId());
    DRAVO_LOG(info) << "Table Id = " << tableId;
    *sct.parameters.at(0) = static_cast<std::uint8_t>(tableId);
    *sct.parameters.at(1) = static_cast<std::uint8_t>(tableId >> 8);
    result = sct.sendSCT();
    reportStatus(result);
    return result;
}

}  // namespace dravo::features::sct::data_table
