#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace cli::framework {

// A printable answer of the command line; renders itself in each output format.
class ResultBase {
public:
    // Values of the output type.
    static constexpr int32_t outputTypeText = 0;
    static constexpr int32_t outputTypeXml = 1;
    static constexpr int32_t outputTypeEsx = 2;
    static constexpr int32_t outputTypeTextTable = 3;
    static constexpr int32_t outputTypeJson = 4;
    static constexpr int32_t outputTypeCsv = 5;

    ResultBase();
    virtual ~ResultBase();

    virtual std::string outputText() const = 0;
    // The nvmxml format.
    virtual std::string outputXml() const = 0;
    virtual std::string outputEsxXml() const = 0;
    virtual std::string outputTextTable() const;
    virtual std::string outputJson() const = 0;
    virtual std::string outputCSV() const = 0;

    int32_t getErrorCode() const;
    void setErrorCode(int32_t code);
    int32_t getOutputType() const;
    void setOutputType(int32_t type);

    // Picks the output type from the "-output" entry of a parsed option map. False when the
    // entry names no known format (the type is then left as it was).
    bool setOutputOption(std::map<std::string, std::string> options);

    // The rendering of the current output type.
    std::string output() const;

protected:
    ResultBase(const ResultBase&) = default;
    ResultBase& operator=(const ResultBase&) = default;

    int32_t errorCode = 0;
    int32_t outputType = outputTypeText;
};

// JSON string escaping; invalid UTF-8 becomes \uFFFD, valid UTF-8 passes unchanged.
std::string jsonEscape(const std::string& text);

// printf-style formatting into a string.
std::string formatString(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Pieces of the ESX XML document frame.
namespace esx {
// Our own namespace for the ESX output documents; a compiled-in setting.
inline constexpr const char* outputNamespace = "urn:vantrel:cli:esx-output";
std::string header();
inline constexpr const char* footer = "</output>";
inline constexpr const char* stringOpen = "<string>";
inline constexpr const char* stringClose = "</string>";
inline constexpr const char* listOpen = "<list type=\"structure\">";
inline constexpr const char* listClose = "</list>";
inline constexpr const char* keyValueOpen = "<structure typeName=\"KeyValue\">";
inline constexpr const char* structureClose = "</structure>";
inline constexpr const char* attributeNameFieldOpen = "<field name=\"Attribute Name\">";
inline constexpr const char* valueFieldOpen = "<field name=\"Value\">";
inline constexpr const char* fieldClose = "</field>";
// "<structure typeName=\"name\">" with the name escaped as an attribute value.
std::string structureOpen(const std::string& typeName);
// "<field name=\"name\">" with the name escaped as an attribute value.
std::string fieldOpen(const std::string& name);
}  // namespace esx

}  // namespace cli::framework
