// The local-file helpers of the storage clients, under provider A's names.
#pragma once

#include "oss/core/files.h"

namespace pellwin::oss::alioss {

using core::CopyToFile;
using core::FileReader;
using core::OpenFileReader;
using core::Replacement;
using core::SpillFile;
using core::WriteAllFd;

}  // namespace pellwin::oss::alioss
