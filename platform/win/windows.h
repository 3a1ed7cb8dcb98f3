// The Windows interfaces the toolkit calls, in one include. Topic headers may be included
// on their own as well.
#pragma once

#include "platform/win/types.h"
#include "platform/win/errors.h"
#include "platform/win/kernel.h"
#include "platform/win/console.h"
#include "platform/win/registry.h"
#include "platform/win/version.h"
#include "platform/win/setupapi.h"
#include "platform/win/cfgmgr.h"
#include "platform/win/crt.h"
#include "platform/win/volume.h"
