/*
 * Builds a queued command that stands on its own: the command is cloned and the attributes are
 * copied, while the owner stays a plain borrowed pointer.
 */
#include "dravo/core/device/AsyncEngineCommand.h"

#include "dravo/core/AttributeCollection.h"

namespace dravo::core {

AsyncEngineCommand::AsyncEngineCommand(CommandPath* owner, const Command& command, const Payload& payload,
                                       const AttributeCollection& deviceAttributes)
    : deviceAttributes(std::make_shared<const AttributeCollection>(deviceAttributes)),
      owner(owner),
      command(command.clone()),
      payload(payload)
{
}

}  // namespace dravo::core
