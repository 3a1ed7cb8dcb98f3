// Arbitrary text through the XML reader. Whatever the reader accepts must write text that reads
// back to exactly the same text, also after the attribute conversion of an Object; a module's
// or a request's text must never crash the reader or make the writer emit XML it cannot read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravo/core/Logging.h"
#include "dravo/core/xml/XmlConverter.h"

namespace {

namespace xml = dravo::core::xml;

void fail(const char* what, const std::string& first, const std::string& second) {
    std::fprintf(stderr, "%s\nfirst:  %s\nsecond: %s\n", what, first.c_str(), second.c_str());
    std::abort();
}

void checkRoundTrip(const xml::XmlElement& element) {
    const std::string first = xml::convert::toXmlString(element);
    auto again = xml::convert::toXml(first);
    if (!again) {
        fail("written text does not read back", first, "");
    }
    const std::string second = xml::convert::toXmlString(*again);
    if (first != second) {
        fail("written text reads back differently", first, second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (dravo::core::logging::setEnabled(false), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto element = xml::convert::toXml(text);
    if (!element) {
        return 0;
    }
    checkRoundTrip(*element);
    if (auto* object = dynamic_cast<xml::XmlObject*>(element.get())) {
        auto attributes = xml::convert::toAttributeCollection(*object);
        checkRoundTrip(*xml::convert::attributesToXml(*attributes));
        // Reading the attributes added the missing keys to the Properties.
        checkRoundTrip(*object);
    }
    return 0;
}
