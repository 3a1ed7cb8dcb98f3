#pragma once

#include <cstdint>

// The named 8-byte UIDs of the TCG Core, Opal and Enterprise specifications, most significant
// byte first.
namespace dravo::security::uids {

using Uid = uint8_t[8];

extern const Uid SID;
extern const Uid Admin;
extern const Uid PSID;
extern const Uid Init;
extern const Uid StartSession;
extern const Uid SyncSession;
extern const Uid StartSIGMA;
extern const Uid StartTLS;
extern const Uid ThisSP;
extern const Uid Authenticate;
extern const Uid GenKey;
extern const Uid Random;
extern const Uid Authority;
extern const Uid Locking;
extern const Uid DeleteSP;
extern const Uid MBRControl;
extern const Uid TPerInfo;
extern const Uid Get;
extern const Uid Set;
extern const Uid AccessControl;
extern const Uid Next;
extern const Uid GetACL;
extern const Uid C_PIN_SID;
extern const Uid SP;
extern const Uid C_PIN_MSID;
extern const Uid Properties;
extern const Uid SessionManager;
extern const Uid Activate;
extern const Uid Revert;
extern const Uid Reactivate;
extern const Uid RevertSP;
extern const Uid Erase;
extern const Uid Deassign;
extern const Uid Assign;
extern const Uid EnterpriseGet;
extern const Uid EnterpriseSet;
extern const Uid EnterpriseAuthenticate;

}  // namespace dravo::security::uids
