#pragma once

#include <string>

// Shared rules that keep every rendering well-formed whatever a drive reports: drive strings
// arrive as raw bytes (padding, control bytes, vendor code pages), so text is sanitised before
// it reaches an XML or JSON document.
namespace cli::framework::encoding {

// Length of the well-formed UTF-8 sequence starting at pos, or 0 when the byte there does not
// start one (stray continuation, overlong form, surrogate, beyond U+10FFFF, truncated).
std::size_t utf8SequenceLength(const std::string& text, std::size_t pos);

// Element text: & < > escaped; controls other than TAB, LF, CR, non-characters U+FFFE/U+FFFF
// and invalid UTF-8 become U+FFFD.
std::string xmlText(const std::string& text);
// Attribute value in double quotes: & < " escaped; the same replacements as xmlText.
std::string xmlAttribute(const std::string& text);
// A valid element name of ASCII letters, digits, "_", "-" and ".": every other character
// becomes one "_", and a name that would start with a digit, "-" or "." (or be empty) gets a
// leading "_".
std::string xmlName(const std::string& name);

// True for the JSON number grammar -?(0|[1-9][0-9]*)(\.[0-9]+)?
bool isJsonNumber(const std::string& text);
// A property value as JSON: a bare number or true/false where the command line's numeric
// test and the JSON grammar both agree, a quoted escaped string otherwise.
std::string jsonValue(const std::string& value);

// A CSV field: quoted, with inner quotes doubled, when it holds a comma, quote, CR or LF.
std::string csvField(const std::string& text);

// Replaces every occurrence of one character by a text.
std::string replaceAll(const std::string& text, char from, const std::string& to);

}  // namespace cli::framework::encoding
