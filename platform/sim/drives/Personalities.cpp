// The drive engines' personalities, registered once before the first machine is built.
#include "platform/sim/Sim.h"
#include "platform/sim/csmi/Csmi.h"
#include "platform/sim/inbox/Inbox.h"
#include "platform/sim/nvme_inbox/NvmeInbox.h"
#include "platform/sim/nvme_miniport/NvmeMiniport.h"
#include "platform/sim/qurx/Qurx.h"

namespace sim {

void registerDrivePersonalities() {
    inbox::registerPersonalities();
    nvme_inbox::registerPersonalities();
    nvme_miniport::registerPersonalities();
    qurx::registerPersonalities();
    csmi::registerPersonalities();
}

}  // namespace sim
