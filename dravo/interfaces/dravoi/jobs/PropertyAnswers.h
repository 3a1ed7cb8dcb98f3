#pragma once

#include "dravo/core/Attribute.h"
#include "dravo/core/AttributeCollection.h"
#include "dravo/core/Status.h"
#include "dravo/core/xml/XmlElement.h"

namespace dravo::interfaces::dravoi {

// A property holding a status's message: its own name and display name, typed "string", no
// description. It is what a property whose read failed answers.
core::Attribute messageProperty(const core::Attribute& descriptor, const core::Status& status);

// Moves one drive's answers, in the collection's order, to the end of the output's own
// properties; nothing marks which drive they belong to.
void appendProperties(core::xml::XmlObject& output, const core::AttributeCollection& answers);

// A switch property's value: on when its first byte is 1, off otherwise (an empty value too).
bool switchedOn(const core::Attribute& property);

}  // namespace dravo::interfaces::dravoi
