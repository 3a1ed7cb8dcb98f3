#pragma once

#include "dravo/core/Attribute.h"

// The arguments of StartSession, by name (equal to the display name) and type.
namespace dravo::security::attributes {

core::Attribute SecurityProvider();
core::Attribute Write();
core::Attribute HostChallenge();
core::Attribute HostExchangeAuthority();
core::Attribute HostExchangeCert();
core::Attribute HostSigningAuthority();
core::Attribute HostSigningCert();
core::Attribute SessionTimeout();
core::Attribute TransTimeout();
core::Attribute InitialCredit();
core::Attribute SignedHash();

}  // namespace dravo::security::attributes
