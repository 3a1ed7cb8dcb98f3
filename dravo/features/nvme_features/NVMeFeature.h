#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Payload.h"
#include "dravo/core/Status.h"
#include "dravo/features/Feature.h"

namespace dravo::core::xml {
class XmlObject;
}
namespace dravo::commands::nvme {
class Command;
}

namespace dravo::features::nvme_features {

namespace support {
struct DwordField;
}

// Picks the constructor that addresses the device's own namespace instead of namespace 0.
struct NamespaceScoped {};
inline constexpr NamespaceScoped namespaceScoped{};

// The most data one Set Features request can carry: the request announces its length in 16 bits.
inline constexpr std::uint32_t MAX_SET_FEATURES_BYTES = 0xFFFF;

// One NVMe feature of one drive, read with Get Features and written with Set Features. The
// command parameters live in the feature's attributes (FeatureId, NamespaceId, DWORD11 ...), so
// a caller can add request properties before sending; every send builds its command anew.
class NVMeFeature : public Feature {
public:
    NVMeFeature(std::shared_ptr<core::Device> device, std::uint8_t featureId, std::uint32_t dword11);
    NVMeFeature(NamespaceScoped, std::shared_ptr<core::Device> device, std::uint8_t featureId, std::uint32_t dword11);
    ~NVMeFeature() override;

    virtual std::string getFeatureName();
    virtual core::Status canRun();
    virtual core::Status sendGetFeature();
    // Replaces `out` only on success.
    virtual core::Status toXmlObject(std::unique_ptr<core::xml::XmlObject>& out);
    virtual core::Status setProperty(const core::Attribute& property);
    virtual core::Status getProperties(core::AttributeCollection& properties);
    virtual core::Status sendSetFeature();

    void setDataBuffer(const core::Payload& data);

    // The commands a send would build from the attributes as they are now; null with `refusal`
    // set when the request cannot be expressed.
    std::unique_ptr<commands::nvme::Command> buildGetFeatures(core::Status& refusal) const;
    std::unique_ptr<commands::nvme::Command> buildSetFeatures(core::Status& refusal, core::Payload& data) const;

    // The 16-byte completion entry of the last successful Get Features.
    core::Payload completion;
    // The data of the last successful Get Features, or what setDataBuffer set for a Set.
    core::Payload dataBuffer;

protected:
    // Store and report, and the status text at info.
    core::Status record(const core::Status& result);
    std::uint32_t completionDword0() const;
    // DWORD0 as "0x" and its hexadecimal digits.
    void addDword0(core::AttributeCollection& properties) const;
    // The decoders whose whole value is dword 0: nothing without a completion, then the
    // optional raw DWORD0 and the fields in table order.
    core::Status decodeDword0(core::AttributeCollection& properties, std::span<const support::DwordField> fields,
                              bool withDword0) const;

private:
    core::Status send(bool get);
};

}  // namespace dravo::features::nvme_features
