#pragma once

#include <optional>
#include <string>

// The check that runs over a text before the XML reader parses it. The reader itself is lax: it
// pairs any closing tag with the open element, reads several roots, keeps the last of two equal
// attributes, passes unknown entity references, stray '<' and "]]>" through as text, takes any
// byte as part of a name or value and skips a document type's declarations without reading
// them. Module and request texts are held to the well-formedness rules of XML 1.0 here
// instead, so every caller of the reader sees a text that breaks them as unreadable.
namespace dravo::core::xml::scan {

// Why the text must not reach the reader (nested deeper than depthLimit, or not well formed),
// or nothing when it may.
std::optional<std::string> refusal(const std::string& text, int depthLimit);

}  // namespace dravo::core::xml::scan
