#pragma once

#include <cstdint>
#include <memory>

#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"
#include "dravo/features/sct/SCT.h"

namespace dravo::features::sct::data_table {

// SCT Data Tables: reads one table, as one sector, into the data of `sct`.
class DataTable : public Feature {
public:
    explicit DataTable(std::shared_ptr<core::Device> device);
    ~DataTable() override;

    // The transport's checks.
    virtual core::Status canRun();
    void setTableId(std::uint16_t id);
    // 55 without a table id; the table's bytes are in sct.data after a success.
    core::Status readDataTable();

    SCT sct;
};

}  // namespace dravo::features::sct::data_table
