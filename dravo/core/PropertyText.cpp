#include "dravo/core/PropertyText.h"

namespace dravo::core::texts {

const std::string& propertyNotFound()
{
    // Built on first use, so that static initialisers of other files may call it.
    static const std::string text = "Property not found";
    return text;
}

}  // namespace dravo::core::texts
