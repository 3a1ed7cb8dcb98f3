// The device-installer tree of a machine: the root, one node per controller (below the root, or
// below its parent controller) and one per disk below it, with the registry properties SetupAPI reports and the registry keeps under Enum.
#include <cstdio>
#include <cstring>

#include "platform/sim/internal/Kernel.h"
#include "platform/sim/internal/MachineImpl.h"
#include "platform/win/registry.h"
#include "platform/win/setupapi.h"

namespace sim {

RegValue regText(const std::string& s) {
    RegValue v{REG_SZ, std::vector<BYTE>(s.begin(), s.end())};
    v.data.push_back(0);
    return v;
}

RegValue regMultiText(const std::vector<std::string>& items) {
    RegValue v{REG_MULTI_SZ, {}};
    for (const auto& s : items) {
        v.data.insert(v.data.end(), s.begin(), s.end());
        v.data.push_back(0);
    }
    v.data.push_back(0);
    return v;
}

RegValue regDword(DWORD n) {
    RegValue v{REG_DWORD, std::vector<BYTE>(4)};
    std::memcpy(v.data.data(), &n, 4);
    return v;
}

std::string guidText(const GUID& g) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buffer;
}

namespace {

std::string interfacePath(const std::string& instanceId, const GUID& guid) {
    std::string tail = kernel::lower(instanceId);
    for (char& c : tail)
        if (c == '\\') c = '#';
    return "\\\\?\\" + tail + "#" + guidText(guid);
}

std::string driverKey(const GUID& cls, size_t n) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04zu", n);
    return guidText(cls) + "\\" + buffer;
}

}  // namespace

void buildDeviceTree(Machine& m) {
    auto& nodes = m.impl().nodes;
    nodes.clear();
    DevNode root;
    root.devInst = 1;
    root.instanceId = "HTREE\\ROOT\\0";
    nodes.push_back(root);

    std::map<std::string, DWORD> controllerNodes;
    size_t hdc = 0, scsi = 0;
    for (const auto& c : m.controllers()) {
        DevNode n;
        n.devInst = static_cast<DWORD>(nodes.size() + 1);
        n.instanceId = c.instanceId;
        // AHCI and IDE controllers are "IDE ATA/ATAPI controllers", the rest "Storage controllers".
        bool ideClass = c.mode == "ahci" || c.mode == "ide";
        n.classGuid = ideClass ? GUID_DEVCLASS_HDC : GUID_DEVCLASS_SCSIADAPTER;
        n.parent = c.parent.empty() ? 1 : controllerNodes.at(c.parent);
        n.interfaces.push_back({GUID_DEVINTERFACE_STORAGEPORT, interfacePath(c.instanceId, GUID_DEVINTERFACE_STORAGEPORT)});
        std::string ven = "PCI\\VEN_" + c.vendorId + "&DEV_" + c.deviceId;
        if (!c.parent.empty()) {
            // A port its parent's driver creates is enumerated by that driver, not by the PCI
            // bus: its ids name the adapter, never a PCI class code.
            std::string adapter = "SCSIAdapter\\VEN_" + c.vendorId + "&DEV_" + c.deviceId;
            n.properties[SPDRP_HARDWAREID] = regMultiText({adapter, "SCSIAdapter\\" + c.service});
            n.properties[SPDRP_COMPATIBLEIDS] = regMultiText({"SCSIAdapter"});
        } else {
            n.properties[SPDRP_HARDWAREID] = regMultiText({ven + "&SUBSYS_" + c.subsystem + "&REV_" + c.revision,
                                                           ven + "&SUBSYS_" + c.subsystem, ven + "&CC_" + c.classCode,
                                                           ven + "&CC_" + c.classCode.substr(0, 4)});
            n.properties[SPDRP_COMPATIBLEIDS] = regMultiText({ven + "&REV_" + c.revision, ven,
                                                              "PCI\\VEN_" + c.vendorId + "&CC_" + c.classCode,
                                                              "PCI\\VEN_" + c.vendorId + "&CC_" + c.classCode.substr(0, 4),
                                                              "PCI\\VEN_" + c.vendorId, "PCI\\CC_" + c.classCode,
                                                              "PCI\\CC_" + c.classCode.substr(0, 4)});
        }
        n.properties[SPDRP_SERVICE] = regText(c.service);
        n.properties[SPDRP_MFG] = regText(c.manufacturer);
        n.properties[SPDRP_DEVICEDESC] = regText(c.description);
        n.properties[SPDRP_LOCATION_INFORMATION] = regText(c.location);
        n.properties[SPDRP_CLASS] = regText(ideClass ? "hdc" : "SCSIAdapter");
        n.properties[SPDRP_CLASSGUID] = regText(guidText(n.classGuid));
        n.properties[SPDRP_DRIVER] = regText(driverKey(n.classGuid, ideClass ? hdc++ : scsi++));
        if (c.parent.empty()) {
            n.properties[SPDRP_ENUMERATOR_NAME] = regText("PCI");
            n.properties[SPDRP_BUSNUMBER] = regDword(0);
            n.properties[SPDRP_ADDRESS] = regDword(static_cast<DWORD>((c.index + 1) << 16));
        } else {
            n.properties[SPDRP_ENUMERATOR_NAME] = regText(c.instanceId.substr(0, c.instanceId.find('\\')));
            n.properties[SPDRP_ADDRESS] = regDword(static_cast<DWORD>(c.index));
        }
        if (!c.driver.version.empty() || !c.driver.provider.empty()) n.driver = c.driver;
        n.disableFails = c.disableFails;
        n.enableFails = c.enableFails;
        n.needsReboot = c.needsReboot;
        controllerNodes[c.name] = n.devInst;
        nodes[n.parent - 1].children.push_back(n.devInst);
        m.impl().pathNodes[kernel::lower(n.interfaces[0].path)] = n.devInst;
        m.impl().pathNodes[kernel::lower("\\\\.\\SCSI" + std::to_string(c.portNumber) + ":")] = n.devInst;
        nodes.push_back(std::move(n));
    }
    for (const auto& d : m.disks()) {
        if (d.hidden) continue;
        DevNode n;
        n.devInst = static_cast<DWORD>(nodes.size() + 1);
        n.instanceId = d.instanceId;
        n.classGuid = GUID_DEVCLASS_DISKDRIVE;
        n.parent = controllerNodes.at(d.controller);
        for (const auto& [cls, path] : d.interfaces)
            n.interfaces.push_back(
                {cls == "pool" ? GUID_DEVINTERFACE_STORAGE_SPACE_HIDDEN_DISK_POOL : GUID_DEVINTERFACE_DISK, path});
        n.properties[SPDRP_HARDWAREID] = regMultiText(d.hardwareIds);
        n.properties[SPDRP_COMPATIBLEIDS] = regMultiText({"SCSI\\Disk", "SCSI\\RAW"});
        n.properties[SPDRP_SERVICE] = regText("disk");
        n.properties[SPDRP_MFG] = regText("(Standard disk drives)");
        n.properties[SPDRP_DEVICEDESC] = regText("Disk drive");
        n.properties[SPDRP_FRIENDLYNAME] = regText(d.friendlyName);
        n.properties[SPDRP_LOCATION_INFORMATION] =
            regText("Bus Number " + std::to_string(d.pathId) + ", Target Id " + std::to_string(d.targetId) + ", LUN " +
                    std::to_string(d.lun));
        n.properties[SPDRP_CLASS] = regText("DiskDrive");
        n.properties[SPDRP_CLASSGUID] = regText(guidText(n.classGuid));
        n.properties[SPDRP_DRIVER] = regText(driverKey(n.classGuid, d.number));
        n.properties[SPDRP_ENUMERATOR_NAME] = regText(d.instanceId.substr(0, d.instanceId.find('\\')));
        n.properties[SPDRP_ADDRESS] = regDword(d.targetId);
        nodes[n.parent - 1].children.push_back(n.devInst);
        for (const auto& iface : d.interfaces) m.impl().pathNodes[kernel::lower(iface.second)] = n.devInst;
        m.impl().pathNodes[kernel::lower("\\\\.\\PHYSICALDRIVE" + std::to_string(d.number))] = n.devInst;
        nodes.push_back(std::move(n));
    }
}

DWORD nodeFault(Machine& machine, const char* call, DWORD devInst) {
    std::string id;
    {
        std::lock_guard<std::mutex> guard(machine.impl().lock);
        if (const DevNode* node = machine.impl().node(devInst)) id = node->instanceId;
    }
    return machine.takeFault(call, id);
}

bool Machine::Impl::removed(DWORD devInst) {
    // A disabled node is still present; what hangs below it is gone until it is enabled.
    for (DevNode* n = node(devInst); n != nullptr;) {
        if (n->gone) return true;
        if (n->parent == 0) return false;
        DevNode* parent = node(n->parent);
        if (parent == nullptr) return false;
        if (parent->disabled) return true;
        n = parent;
    }
    return false;
}

}  // namespace sim
