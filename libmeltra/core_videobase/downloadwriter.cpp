#include "core_videobase/downloadwriter.h"

DownloadWriter::~DownloadWriter() = default;
