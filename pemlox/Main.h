#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cli::framework {
class FeatureBase;
class Framework;
}  // namespace cli::framework

namespace pemlox {

// One run of the program: creates and registers the features, rewrites the raw arguments into
// the framework's language, executes them once and prints the result. The plain behaviour is
// that of a host that embeds the program: an implied "load" is forced and nothing waits.
class BaseMain {
public:
    BaseMain();
    virtual ~BaseMain();
    BaseMain(const BaseMain&) = delete;
    BaseMain& operator=(const BaseMain&) = delete;

    // The process exit code of one run over the argument vector (program name first).
    int32_t run(int count, const char* const* arguments);

    // Turns the raw arguments (every entry after the program name) into `args`.
    void rewriteArguments(int count, const char* const* arguments);

    virtual void addForceOption();
    virtual void waitForExit();
    virtual cli::framework::FeatureBase* createFeature();

    bool isForced() const { return force; }
    bool isSilent() const { return silent; }
    const std::vector<std::string>& getArgs() const { return args; }

protected:
    bool force = false;
    bool silent = false;
    int32_t exitCode = 0;
    std::vector<std::string> args;
    cli::framework::Framework* framework;
};

// The program's own entry: an implied "load" still asks before each drive, the edition's tool
// feature serves, and the console stays open until the user presses Enter.
class ZkMain : public BaseMain {
public:
    void addForceOption() override;
    void waitForExit() override;
    cli::framework::FeatureBase* createFeature() override;
};

// Keeps a feature for the rest of the process: the framework's registry holds plain pointers,
// and a feature that a later run could not register must outlive that run as well.
cli::framework::FeatureBase* keepForProcess(std::unique_ptr<cli::framework::FeatureBase> feature);

}  // namespace pemlox
