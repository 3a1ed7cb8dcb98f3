#pragma once

#include <memory>

#include "dravo/features/identify/IdentifyInterface.h"

namespace dravo::features::identify::ata {

// ATA IDENTIFY DEVICE: 512 bytes, read with the same probe as the ATA protocol identifier.
class Identify : public IdentifyInterface {
public:
    explicit Identify(std::shared_ptr<core::Device> device);
    Identify(std::shared_ptr<core::Device> device, const core::AttributeCollection& attributes);
    ~Identify() override;

    // The drive's status; data that fails the integrity check (short, all zeros, a wrong
    // checksum) is kept but answered with 33.
    core::Status identify() override;
    // 35 without "ATA"; 3 when the request carries an NVMe selector (CNS or namespace).
    core::Status canRun() override;
    // Every word or word range as an object, the flag words' bit fields as its properties;
    // data shorter than 512 bytes gives an empty object. Sends nothing, logs nothing.
    std::unique_ptr<core::xml::XmlObject> toXmlObject() override;
};

}  // namespace dravo::features::identify::ata
