#include "pemlox/Main.h"

#include <iostream>

#include "dravo/interfaces/cli/cliframework/FeatureBase.h"
#include "dravo/interfaces/cli/cliframework/Framework.h"
#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "pemlox/OrvikSSDFeature.h"
#include "pemlox/VersionFeature.h"

namespace pemlox {

namespace framework_ns = cli::framework;

namespace {

bool equalsIgnoringCase(const std::string& a, const char* b) { return framework_ns::stringsIEqual(a, b); }

bool containsIgnoringCase(const std::string& text, const std::string& part)
{
    return framework_ns::toLower(text).find(framework_ns::toLower(part)) != std::string::npos;
}

}  // namespace

framework_ns::FeatureBase* keepForProcess(std::unique_ptr<framework_ns::FeatureBase> feature)
{
    // Never freed: reachable from here until the process ends, as the registry expects.
    static auto* kept = new std::vector<std::unique_ptr<framework_ns::FeatureBase>>;
    kept->push_back(std::move(feature));
    return kept->back().get();
}

BaseMain::BaseMain() : framework(&framework_ns::Framework::getInstance()) {}

BaseMain::~BaseMain() = default;

void BaseMain::addForceOption()
{
    args.emplace_back("-force");
    force = true;
}

void BaseMain::waitForExit() {}

framework_ns::FeatureBase* BaseMain::createFeature() { return new ssd::QuarnellSSDFeature(); }

int32_t BaseMain::run(int count, const char* const* arguments)
{
    CLI_LOG_SCOPE("pemlox::BaseMain::run");
    framework_ns::FeatureBase* tool = keepForProcess(std::unique_ptr<framework_ns::FeatureBase>(createFeature()));
    framework_ns::FeatureBase* version = keepForProcess(std::make_unique<cli::version::VersionFeature>());
    framework->registerFeature("QuarnellSSD", tool);
    framework->registerFeature("Version", version);
    framework->setProgramName(count > 0 && arguments[0] != nullptr ? arguments[0] : "");

    rewriteArguments(count, arguments);
    std::unique_ptr<framework_ns::ResultBase> result = framework->execute(args);

    exitCode = 0;
    if (result) {
        exitCode = result->getErrorCode();
        if (!silent) {
            std::cout << result->output() << "\n";
            std::cout.flush();
        }
    }
    waitForExit();
    result.reset();
    return exitCode;
}

void BaseMain::rewriteArguments(int count, const char* const* arguments)
{
    bool loadImplied = false;
    bool showSeen = false;
    const auto implyLoad = [&] {
        args.emplace_back("load");
        addForceOption();
        loadImplied = true;
    };

    if (count <= 1 || std::string(arguments[1]) == "-log") {
        implyLoad();
    }
    for (int i = 1; i < count; ++i) {
        const std::string t = arguments[i] != nullptr ? arguments[i] : "";
        if (i == 1 && !t.empty() && t[0] == '/' && (t.size() < 2 || t[1] != 's')) {
            // The drive form of older scripts: "/d:2" updates drive 2.
            implyLoad();
            args.emplace_back("-ssd");
            const auto colon = t.find(':');
            args.push_back(colon == std::string::npos ? t : t.substr(colon + 1));
        } else if (equalsIgnoringCase(t, "-silent") || equalsIgnoringCase(t, "-s") || equalsIgnoringCase(t, "/s")) {
            if (!loadImplied) {
                implyLoad();
            }
            silent = true;
            args.emplace_back("-silent");
        } else if (t.size() >= 5 && t.compare(1, 4, "log=") == 0) {
            if (args.empty()) {
                implyLoad();
            }
            args.emplace_back("-log");
            args.push_back(t.substr(t.find('=') + 1));
        } else if (equalsIgnoringCase(t, "show")) {
            showSeen = true;
            args.push_back(t);
        } else if (equalsIgnoringCase(t, "-force")) {
            if (!force && !showSeen) {
                args.emplace_back("-force");
            }
            force = true;
        } else if (equalsIgnoringCase(t, "-ignoreDeviceID")) {
            // Older launchers pass the drive's device id after this switch; it is not ours.
            for (std::size_t k = args.size(); k > 1; --k) {
                if (containsIgnoringCase(args[k - 1], "scsi#")) {
                    args.erase(args.begin() + static_cast<std::ptrdiff_t>(k - 1));
                    break;
                }
            }
        } else {
            args.push_back(t);
        }
    }
}

void ZkMain::addForceOption() {}

void ZkMain::waitForExit()
{
    if (force || silent) {
        return;
    }
    std::clog << "Press Enter to exit" << std::endl;
    std::cin.get();
}

framework_ns::FeatureBase* ZkMain::createFeature() { return new ssd::ZkQuarnellSSDFeature(); }

}  // namespace pemlox
