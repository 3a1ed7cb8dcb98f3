#include "dravo/security/Methods.h"

namespace dravo::security {

Methods::Methods(uint32_t type_, TCGInterface* transport_, std::shared_ptr<TCGContext> context_)
    : type(type_), transport(transport_), context(std::move(context_)) {}

Methods::~Methods() = default;

uint32_t Methods::GetMethodsType() const { return type; }

Methods_Opal1::Methods_Opal1(TCGInterface* t, std::shared_ptr<TCGContext> c)
    : Methods(methods_types::Opal1, t, std::move(c)) {}
Methods_Opal1::~Methods_Opal1() = default;

Methods_Opal2::Methods_Opal2(TCGInterface* t, std::shared_ptr<TCGContext> c)
    : Methods(methods_types::Opal2, t, std::move(c)) {}
Methods_Opal2::~Methods_Opal2() = default;

Methods_Brivel::Methods_Brivel(TCGInterface* t, std::shared_ptr<TCGContext> c)
    : Methods(methods_types::Brivel, t, std::move(c)) {}
Methods_Brivel::~Methods_Brivel() = default;

Methods_EnterpriseSSC::Methods_EnterpriseSSC(TCGInterface* t, std::shared_ptr<TCGContext> c)
    : Methods(methods_types::EnterpriseSSC, t, std::move(c)) {}
Methods_EnterpriseSSC::~Methods_EnterpriseSSC() = default;

Methods_IEEE1667::Methods_IEEE1667(TCGInterface* t, std::shared_ptr<TCGContext> c)
    : Methods(methods_types::IEEE1667, t, std::move(c)) {
    for (auto& buffer : buffers) buffer = std::make_unique<NamedBuffer>();
}
Methods_IEEE1667::~Methods_IEEE1667() = default;

}  // namespace dravo::security
