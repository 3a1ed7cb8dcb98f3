#pragma once

#include <string>
#include <vector>

namespace product_id_test {

// The addresses of a few constants as another translation unit sees them, in the order the
// vocabulary test lists them.
std::vector<const std::string*> vocabularyAddressesSeenElsewhere();

}  // namespace product_id_test
