// A program run that several cells of a test file compare with or check, made once per test
// process: the first cell that asks for it makes it, and a cell that asks while it is being made
// waits for it. A cell still names itself in what it checks of the run.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace programrig {

template <class Value>
class SharedRuns {
public:
    // What `make` gives for this key; made by the first call with the key.
    const Value& get(const std::string& key, const std::function<Value()>& make)
    {
        Slot* slot = nullptr;
        {
            const std::lock_guard<std::mutex> guard(lock);
            auto& held = slots[key];
            if (!held) held = std::make_unique<Slot>();
            slot = held.get();
        }
        std::call_once(slot->made, [&] { slot->value = make(); });
        return slot->value;
    }

private:
    struct Slot {
        std::once_flag made;
        Value value;
    };
    std::mutex lock;
    std::map<std::string, std::unique_ptr<Slot>> slots;
};

}  // namespace programrig
