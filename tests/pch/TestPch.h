#pragma once

// Headers that nearly every test translation unit parses. Parsing them once for all suites,
// instead of once per unity batch, took the largest share of the test build's compile time.
// Only third-party and standard headers belong here: a project header in this list would
// rebuild every suite whenever it changes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>
