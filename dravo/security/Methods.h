#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dravo/security/TCGContext.h"

namespace dravo::security {

class TCGInterface;

// Type numbers of the method families, one per security subsystem class.
namespace methods_types {
inline constexpr uint32_t TCG = 0;
inline constexpr uint32_t Opal1 = 1;
inline constexpr uint32_t Opal2 = 2;
inline constexpr uint32_t Brivel = 3;
inline constexpr uint32_t EnterpriseSSC = 4;
inline constexpr uint32_t IEEE1667 = 5;
}  // namespace methods_types

// The base of the method families. The transport is the TCG feature's and is not owned.
class Methods {
public:
    Methods(uint32_t type, TCGInterface* transport, std::shared_ptr<TCGContext> context);
    virtual ~Methods();
    Methods(const Methods&) = delete;
    Methods& operator=(const Methods&) = delete;

    virtual uint32_t GetMethodsType() const;

    TCGContext& Context() const { return *context; }
    TCGInterface* Transport() const { return transport; }

protected:
    uint32_t type;
    TCGInterface* transport;
    std::shared_ptr<TCGContext> context;
};

class Methods_Opal1 : public Methods {
public:
    Methods_Opal1(TCGInterface* transport, std::shared_ptr<TCGContext> context);
    ~Methods_Opal1() override;
};

class Methods_Opal2 : public Methods {
public:
    Methods_Opal2(TCGInterface* transport, std::shared_ptr<TCGContext> context);
    ~Methods_Opal2() override;
};

class Methods_Brivel : public Methods {
public:
    Methods_Brivel(TCGInterface* transport, std::shared_ptr<TCGContext> context);
    ~Methods_Brivel() override;
};

class Methods_EnterpriseSSC : public Methods {
public:
    Methods_EnterpriseSSC(TCGInterface* transport, std::shared_ptr<TCGContext> context);
    ~Methods_EnterpriseSSC() override;
};

// A named, owned byte array.
struct NamedBuffer {
    std::string name = "Undefined";
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes;
};

class Methods_IEEE1667 : public Methods {
public:
    Methods_IEEE1667(TCGInterface* transport, std::shared_ptr<TCGContext> context);
    ~Methods_IEEE1667() override;

    uint32_t reserved = 0;
    std::unique_ptr<NamedBuffer> buffers[3];
};

// An authority's credential: the MSID read fills the PIN.
struct Credential {
    uint32_t number = 0;
    uint8_t authority[8] = {};
    uint8_t pin[32] = {};
    uint32_t pinLength = 0;
};

}  // namespace dravo::security
