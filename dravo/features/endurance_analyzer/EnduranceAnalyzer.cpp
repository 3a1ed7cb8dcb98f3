/*
 * Estimates how many years a drive will last from two SMART counters, wear and elapsed minutes,
 * and resets those counters for a new measurement. Both operations first go through canRun, which
 * rejects drives by their attributes before asking the SMART feature, built on the same device,
 * for its own verdict. A measurement runs from a reset, through a workload, to a lifespan reading.
 * Each operation reports its final status through the base class.
 */
#include "dravo/features/endurance_analyzer/EnduranceAnalyzer.h"

#include <string>

#include "dravo/core/FeatureStatuses.h"
#include "dravo/core/Logging.h"
#include "dravo/core/attributes/CoreAttributes.h"
#include "dravo/core/attributes/FeatureAttributes.h"
#include "dravo/core/device/Device.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"
#include "dravo/features/smart/SMART.h"

namespace dravo::features::endurance_analyzer {

namespace {

namespace coreattrs = core::attributes;
namespace products = product_identifiers::products;

const char* const MEDIA_WEAR = "E2";
const char* const WORKLOAD_TIMER = "E4";
constexpr std::uint64_t RESET_MARKER = 0xFFFF;
constexpr double WEAR_SCALE = 0.0009765625;  // E2h counts wear in units of 2^-10 percent
constexpr double PERCENT = 100.0;
// A year of about 365.2422 days, at 1440 minutes a day.
constexpr double MINUTES_PER_YEAR = 525948.766;
// The Enbrick generation reports the counters from this firmware on; the revision is compared
// from its fifth character.
const char* const MINIMUM_ENBRICK_FIRMWARE = "02M0";
constexpr std::size_t REVISION_PREFIX = 4;

core::Status invalidGeneration()
{
    return core::Status(10, 63,
                        "Failed to start Endurance Analyzer. Invalid SSD Generation. Orvik Enbrick SSD must have "
                        "firmware version 02M0 or newer.");
}

core::Status noWear()
{
    return core::Status(10, 74,
                        "Workload did not induce any wear on the drive. Expected life calculation is invalid. Ensure "
                        "that workloads run for an hour or more (per 240GB) for valid calculations.");
}

core::Status countersJustReset()
{
    return core::Status(10, 75,
                        "Media Workload Indicators have reset values. Run an hour or more workload (per 240GB) prior "
                        "to running the endurance analyzer.");
}

bool withoutTheFeature(const std::string& product)
{
    return product == products::Volkett || product == products::VolkettSLC || product == products::Sarkeen ||
           product == products::Nimbrel;
}

// A revision too short to hold the generation's part cannot be a firmware that has the counters.
bool olderThanMinimum(const std::string& firmware)
{
    if (firmware.size() < REVISION_PREFIX) {
        return true;
    }
    return firmware.substr(REVISION_PREFIX) < MINIMUM_ENBRICK_FIRMWARE;
}

}  // namespace

// The parameter has been moved from by the time smart is built, so this->device is needed to hand
// SMART the stored pointer rather than an empty one.
EnduranceAnalyzer::EnduranceAnalyzer(std::shared_ptr<core::Device> device)
    : Feature(std::move(device)), smart(std::make_unique<smart::SMART>(this->device))
{
}

// Defined here, where SMART is a complete type, because the header only forward declares it and
// unique_ptr needs the full type to delete it.
EnduranceAnalyzer::~EnduranceAnalyzer() = default;

// The first matching refusal wins, so the order of the tests decides which message the user gets.
// The firmware test applies to Enbrick alone, and SMART is consulted only when no attribute has
// ruled the drive out.
core::Status EnduranceAnalyzer::canRun()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = core::statuses::commandSetNotSupported();
    if (smart) {
        const std::string product = device->getAttributeString(coreattrs::Product());
        if (device->getAttributeBoolean(coreattrs::RAID())) {
            result = statuses::raidVolumeNotAllowed();
        } else if (!device->getAttributeBoolean(coreattrs::Quarnell())) {
            result = statuses::notQuarnellSsd();
        } else if (!device->getAttributeString(coreattrs::ErrorString()).empty()) {
            result = statuses::disabledLogicalState();
        } else if (withoutTheFeature(product)) {
            result = statuses::featureNotSupportedByDrive();
        } else if (product == products::Enbrick &&
                   olderThanMinimum(device->getAttributeString(coreattrs::Firmware()))) {
            result = invalidGeneration();
        } else {
            result = smart->canRun();
        }
    }
    reportStatus(result);
    logStatus(result, false);
    return result;
}

// The counters are looked up only after readSmart succeeds. A refusal by canRun has already been
// reported there, so a listener hears it a second time from here.
core::Status EnduranceAnalyzer::getLifespan(double& years)
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result != core::statuses::success()) {
        reportStatus(result);
        return result;
    }
    DRAVO_LOG(debug) << "Reading SMART data from the drive.";
    result = smart->readSmart();
    if (result != core::statuses::success()) {
        reportStatus(result);
        return result;
    }
    const auto wear = smart->getSmartAttribute(MEDIA_WEAR);
    const auto timer = smart->getSmartAttribute(WORKLOAD_TIMER);
    if (!wear || !timer) {
        DRAVO_LOG(error) << "Could not find SMART attribute E2 or E4.";
        result = statuses::featureNotSupportedByDrive();
    } else {
        const std::uint64_t w = wear->attributes.getUInt64(smart::attributes::Raw());
        const std::uint64_t t = timer->attributes.getUInt64(smart::attributes::Raw());
        // Zero wear must be caught before the division below, and the reset marker would otherwise
        // be taken for a real wear figure of 65535 units.
        if (w == 0) {
            result = noWear();
        } else if (w == RESET_MARKER) {
            result = countersJustReset();
        } else {
            // W × 2^-10 percent of the life went in T minutes, so 100 / (W × 2^-10) such periods
            // use it all up.
            years = ((static_cast<double>(t) * PERCENT) / (static_cast<double>(w) * WEAR_SCALE)) / MINUTES_PER_YEAR;
        }
    }
    reportStatus(result);
    return result;
}

// The counters are cleared only when canRun succeeds; otherwise its refusal is returned and the
// drive's counters stay as they were.
core::Status EnduranceAnalyzer::reset()
{
    DRAVO_FUNCTION_TRACE();
    core::Status result = canRun();
    if (result == core::statuses::success()) {
        result = smart->resetTimedWorkloadAttributes();
    }
    reportStatus(result);
    return result;
}

}  // namespace dravo::features::endurance_analyzer
