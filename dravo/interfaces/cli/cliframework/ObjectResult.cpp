/*
 * Holds a tree of named nodes and renders it recursively as text, XML, JSON or CSV. Within a node
 * the order is properties, then children, then errors. XML and JSON find their nesting depth in
 * one indent string shared by every node: a parent adds a tab while its children render, and each
 * child reads the string on entry. Because that string is static, such renderings must run one
 * after another.
 */
#include "dravo/interfaces/cli/cliframework/ObjectResult.h"

#include <sstream>

#include "dravo/interfaces/cli/cliframework/Logger.h"
#include "dravo/interfaces/cli/cliframework/OutputEncoding.h"
#include "dravo/interfaces/cli/cliframework/SimpleResult.h"

namespace cli::framework {

namespace {

// One more level of nesting for the children; restores the indent however the rendering ends.
class IndentLevel {
public:
    // The tab added here is the one the destructor removes, so instances must end in reverse order
    // of creation, as nested scopes do.
    explicit IndentLevel(std::string& indent) : indent_(indent) { indent_ += '\t'; }
    ~IndentLevel() { indent_.erase(indent_.find_last_of('\t')); }
    IndentLevel(const IndentLevel&) = delete;
    IndentLevel& operator=(const IndentLevel&) = delete;

private:
    std::string& indent_;
};

// Maps common separators before xmlName handles the rest: "Slot 1:2/3" becomes "Slot_1-2-3". A
// node without a root name gets a fixed element name.
std::string elementName(const std::string& root) {
    std::string name = root.empty() ? "ovam" : root;
    for (char& c : name) {
        if (c == ' ') {
            c = '_';
        } else if (c == ':' || c == '/') {
            c = '-';
        }
    }
    return encoding::xmlName(name);
}

// Like elementName, but parentheses are dropped: "Size (MB)" becomes "Size_MB". If nothing
// remains, xmlName supplies "_".
std::string propertyTag(const std::string& propertyName) {
    std::string tag;
    for (char c : propertyName) {
        if (c == ' ') {
            tag += '_';
        } else if (c == ':' || c == '/') {
            tag += '-';
        } else if (c != '(' && c != ')') {
            tag += c;
        }
    }
    return encoding::xmlName(tag);
}

}  // namespace

ObjectResult::ObjectResult() {
    CLI_LOG_SCOPE("cli::framework::ObjectResult::ObjectResult");
}

ObjectResult::~ObjectResult() = default;

std::string& ObjectResult::indent() {
    static std::string shared;
    return shared;
}

void ObjectResult::setRoot(std::string rootName) {
    CLI_LOG_SCOPE("cli::framework::ObjectResult::setRoot");
    root = std::move(rootName);
}

void ObjectResult::insert(std::string name, std::string value) {
    CLI_LOG_SCOPE("cli::framework::ObjectResult::insert");
    // The text is wrapped in a result object, so the renderers read each property through
    // output().
    properties.emplace_back(std::move(name), std::make_unique<SimpleResult>(std::move(value)));
}

void ObjectResult::insert(std::string name, std::unique_ptr<ObjectResult> child) {
    CLI_LOG_SCOPE("cli::framework::ObjectResult::insert");
    // A null child is ignored, which lets the renderers dereference children without a check.
    if (!child) {
        return;
    }
    // Replaces whatever root name the child had before.
    child->setRoot(std::move(name));
    children.push_back(std::move(child));
}

void ObjectResult::insertError(std::unique_ptr<ResultBase> error) {
    CLI_LOG_SCOPE("cli::framework::ObjectResult::insertError");
    // Null errors are ignored for the same reason as null children.
    if (error) {
        errors.push_back(std::move(error));
    }
}

std::string ObjectResult::outputText() const {
    CLI_LOG_SCOPE("cli::framework::ObjectResult::outputText");
    std::string out;
    if (!root.empty()) {
        out += "\n- " + root + " -\n";
    }
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (i == 0) {
            out += "\n";
        }
        // An empty value is replaced by a notice in the text form only; XML, JSON and CSV render
        // it as it is.
        const std::string value = properties[i].second->output();
        out += properties[i].first + " : " + (value.empty() ? std::string("Value not found") : value) + "\n";
    }
    for (const auto& child : children) {
        out += child->outputText();
    }
    for (const auto& error : errors) {
        out += "\n" + error->outputText() + "\n";
    }
    // Applies to nested nodes as well, so an empty child prints this line under its heading.
    if (properties.empty() && children.empty() && errors.empty()) {
        out += "\nNo results\n";
    }
    return out;
}

std::string ObjectResult::outputXml() const {
    CLI_LOG_SCOPE("cli::framework::ObjectResult::outputXml");
    const std::string level = indent();
    const std::string element = elementName(root);
    std::string out;
    // A declaration is only valid at the very start of a document.
    if (root.empty() && level.empty()) {
        out += "<?xml version=\"1.0\" standalone=\"yes\" ?>\n";
    }
    out += level + "<" + element + ">";
    for (const auto& [name, value] : properties) {
        const std::string tag = propertyTag(name);
        out += "\n" + level + "\t<" + tag + ">" + encoding::xmlText(value->output()) + "</" + tag + ">";
    }
    // Whichever of these branches run, the output ends in a newline before the errors and the
    // closing tag: children end their own output with one, and an empty node gets one below.
    if (!properties.empty()) {
        out += "\n";
    }
    if (!children.empty()) {
        IndentLevel nested(indent());
        out += "\n";
        for (const auto& child : children) {
            out += child->outputXml();
        }
    } else if (properties.empty()) {
        out += "\n";
    }
    for (const auto& error : errors) {
        // Only the first line of the error is indented here; further lines keep the layout the
        // error gave them.
        out += level + "\t" + error->outputXml();
    }
    out += level + "</" + element + ">\n";
    return out;
}

std::string ObjectResult::outputEsxXml() const {
    CLI_LOG_SCOPE("cli::framework::ObjectResult::outputEsxXml");
    // A node has no ESX form of its own; its errors still have theirs.
    std::string out;
    for (const auto& error : errors) {
        out += (out.empty() ? "" : "\n") + error->outputEsxXml();
    }
    return out;
}

void ObjectResult::OutputPropertyJson(const std::vector<Property>& list, const std::string& prefix,
                                      std::ostream& out) const {
    CLI_LOG_SCOPE("cli::framework::ObjectResult::OutputPropertyJson");
    // This is the node's own depth; the extra tab written below puts members one step inside the
    // braces.
    const std::string& level = indent();
    for (std::size_t i = 0; i < list.size(); ++i) {
        out << "\t" << level << prefix << "\"" << jsonEscape(list[i].first)
            << "\":" << encoding::jsonValue(list[i].second->output());
        // Children and errors follow the properties in the same JSON object, so the last property
        // needs a comma whenever either exists.
        if (i + 1 < list.size() || !children.empty() || !errors.empty()) {
            out << ",";
        }
        out << "\n";
    }
}

std::string ObjectResult::outputJson() const {
    CLI_LOG_SCOPE("cli::framework::ObjectResult::outputJson");
    const std::string level = indent();
    // Only an outermost empty node renders as nothing. A nested one must still write its braces,
    // because the parent has already written its key.
    if (level.empty() && properties.empty() && children.empty() && errors.empty()) {
        return std::string();
    }
    std::ostringstream out;
    out << level << "{\n";
    OutputPropertyJson(properties, std::string(), out);
    if (!children.empty()) {
        IndentLevel nested(indent());
        for (std::size_t i = 0; i < children.size(); ++i) {
            // The child reads the deeper indent set above for its own braces. Its text ends at "}"
            // without a newline, so the comma can follow directly.
            out << indent() << "\"" << jsonEscape(children[i]->getRoot()) << "\":\n" << children[i]->outputJson();
            if (i + 1 < children.size() || !errors.empty()) {
                out << ",";
            }
            out << "\n";
        }
    }
    if (!errors.empty()) {
        // One member holds them all, so that no error takes the name of a child.
        out << level << "\t\"Errors\":[\n";
        for (std::size_t i = 0; i < errors.size(); ++i) {
            std::string error = errors[i]->outputJson();
            // Trailing newlines are stripped so that the separating comma lands right after the
            // error's last character.
            while (!error.empty() && error.back() == '\n') {
                error.pop_back();
            }
            out << error << (i + 1 < errors.size() ? ",\n" : "\n");
        }
        out << level << "\t]\n";
    }
    out << level << "}";
    return out.str();
}

std::string ObjectResult::outputCSV() const {
    CLI_LOG_SCOPE("cli::framework::ObjectResult::outputCSV");
    std::string out;
    for (const auto& [name, value] : properties) {
        // Every value is followed by a comma, the last one too: a property "Size" of "10" gives
        // "Size,10,".
        out += encoding::csvField(name) + "," + encoding::csvField(value->output()) + ",";
    }
    for (const auto& child : children) {
        out += encoding::csvField(child->getRoot()) + ",\n" + child->outputCSV() + ",\n";
    }
    for (const auto& error : errors) {
        out += error->outputCSV();
    }
    return out;
}

}  // namespace cli::framework
