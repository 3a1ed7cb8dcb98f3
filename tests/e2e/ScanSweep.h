// The scan-fault sweep: every request that a run makes and the simulated machine can fail, as
// the machine itself reports it (the device-installer and configuration-manager calls, each open
// and each IOCTL code of each disk, port and controller, the registry reads, the directory
// queries, each CSMI control code, each miniport and chipset RAID request, each adapter-library
// command, each drive's identify), failed with each kind of error once, twice and for good,
// under `show`, `load -force` and `load -force -ssd` by index, serial number and CSMI address.
//
// The cells that must be run (every request at least once, of many identical devices the first
// and the last; every request kind with every class of error and every repetition; every error
// kind, and every command of a machine with every repetition, at least once; and each request
// kind beside another one failing for good) are run every time; the rest of the product (each
// kind with each error kind and each command, the other identical devices) is sampled, seeded
// anew each run (the seed is printed; VANTREL_SWEEP_SEED=<seed> repeats it;
// VANTREL_SWEEP_MACHINE=<file> keeps one machine's cells; VANTREL_SWEEP_DRY=1 counts the cells
// by request kind and command without running them). A kind's first row runs under a command that
// turns from kind to kind, its other rows under the cheapest command that makes the request.
// Every cell is judged against the machine file's drives (MachineJudge.h). Cells run side by
// side on the processors the process may use; the unfaulted reference runs, the same in every
// entry of a machine's sweep, run once per build tree (kept in its e2e-references/).
#pragma once

#include <string>
#include <vector>

namespace scansweep {

// A machine's requests in three sets, as flags.
enum Requests : unsigned {
    kDevices = 1,     // the opens and IOCTLs of every device, the drivers' own requests, the identifies
    kDeviceTree = 2,  // the device-installer and configuration-manager calls
    kSystem = 4,      // the registry reads and the system's own calls
    kEveryRequest = kDevices | kDeviceTree | kSystem,
};

struct Road {
    const char* machine;
    bool lsi = false;
    // The parts of the machine's requests that its sweep fails.
    unsigned requests = kEveryRequest;
    // The parts whose kinds the `provenOn` roads of its sweep prove. A RAID machine keeps its
    // device requests to itself: behind its driver a failed open or IOCTL sends the scan down that
    // driver's own roads, which no one-controller machine has; the device tree and the registry
    // are walked alike whatever driver sits under them.
    unsigned proven = kEveryRequest;
};

// The machines of one controller each, swept whole in ScanSweepInboxTest and
// ScanSweepMakersDriverTest: every run fails each request kind of theirs with every class of
// error and every repetition.
inline const std::vector<Road> kInboxRoads = {{"app-ata.json"}, {"app-scsi.json"}, {"app-nvme.json"}};
inline const std::vector<Road> kMakersDriverRoads = {{"app-miniport.json"}, {"app-multi.json"}};
inline const std::vector<Road> kWholeSweepRoads = [] {
    std::vector<Road> all = kInboxRoads;
    all.insert(all.end(), kMakersDriverRoads.begin(), kMakersDriverRoads.end());
    return all;
}();

// Every cell that breaks a rule, each with its machine, faults, command line, what the run
// printed and the rules it broke; the unfaulted runs are judged too.
//
// `provenOn`: roads whose own sweep makes each class of error and each repetition of every
// request kind they have, every run. A kind of `roads` that they share, in a part that each road
// making it leaves to them (`Road::proven`), fails here once a run (beside the pairs and every
// command with each repetition), its class, error and repetition turning with the seed: what a
// larger machine adds to such a request is where its drives sit when it fails, not another way of
// failing it. A kind that one of `roads` does not leave to them gets every class and repetition.
std::vector<std::string> brokenCells(const std::vector<Road>& roads, const std::vector<Road>& provenOn = {});

}  // namespace scansweep
