// The work after option handling: list the SDKs, or pick one and give its settings.
#pragma once

#include "app/run_options.h"
#include "discovery/sdk_catalog.h"

namespace fenwyn {

// The exit status of every run that gets past option handling.
int runSelection(const RunOptions &options);

// The first entry, in list order, whose name is exactly `name`; null when there is none.
const SdkEntry *findSdk(const QList<SdkEntry> &entries, const QString &name);

} // namespace fenwyn
