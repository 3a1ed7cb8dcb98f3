#pragma once

#include <optional>
#include <string>

// The check that runs over a text before the XML reader parses it. The reader itself is lax: it
// pairs any closing tag with the open element, reads several roots, keeps the last of two equal
// attributes and passes unknown entity references through as text. Module and request texts
// that are not well formed are refused here instead, so every caller of the reader sees them
// as unreadable.
namespace dravo::core::xml::scan {

// Why the text must not reach the reader (nested deeper than depthLimit, or not well formed),
// or nothing when it may.
std::optional<std::string> refusal(const std::string& text, int depthLimit);

}  // namespace dravo::core::xml::scan
