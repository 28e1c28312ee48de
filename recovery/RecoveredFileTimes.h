#pragma once

#include "platform/LocalTimeConverter.h"
#include "scan/DeletedEntry.h"

#include <string>

// Gives a recovered file the modification and access times its directory entry holds, as
// local times of the machine that wrote them (a time with its own UTC offset as that
// instant). The file is named relative to an open directory and never followed if a link.
// Times the entry does not hold are left as they are. False when the times could not be set.
bool SetRecoveredFileTimes(int directory, const std::string& name, const DeletedEntry& record,
                           LocalTimeConverter& converter);
