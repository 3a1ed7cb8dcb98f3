#include "dravo/security/SecurityAttributes.h"

namespace dravo::security::attributes {

#define DRAVO_SECURITY_ATTRIBUTE(key, type) \
    core::Attribute key() { return core::Attribute(#key, #key, core::attribute_types::type()); }

DRAVO_SECURITY_ATTRIBUTE(SecurityProvider, bytepointer)
DRAVO_SECURITY_ATTRIBUTE(Write, uint32)
DRAVO_SECURITY_ATTRIBUTE(HostChallenge, bytepointer)
DRAVO_SECURITY_ATTRIBUTE(HostExchangeAuthority, bytepointer)
DRAVO_SECURITY_ATTRIBUTE(HostExchangeCert, bytepointer)
DRAVO_SECURITY_ATTRIBUTE(HostSigningAuthority, bytepointer)
DRAVO_SECURITY_ATTRIBUTE(HostSigningCert, bytepointer)
DRAVO_SECURITY_ATTRIBUTE(SessionTimeout, uint64)
DRAVO_SECURITY_ATTRIBUTE(TransTimeout, uint64)
DRAVO_SECURITY_ATTRIBUTE(InitialCredit, uint64)
DRAVO_SECURITY_ATTRIBUTE(SignedHash, bytepointer)

#undef DRAVO_SECURITY_ATTRIBUTE

}  // namespace dravo::security::attributes
