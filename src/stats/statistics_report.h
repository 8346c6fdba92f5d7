#pragma once
// The report sent to "<server>/statistics/create" after a failed update: one form POST with the
// failure and the machine's identity, fire-and-forget.

#include <string>

#include "net/form_body.h"
#include "net/transfer_options.h"

namespace stats {

// The ten fields of a report; system_info is the JSON object {"os":"<os_name>"}, valid whatever the
// name holds.
net::FormFields BuildStatisticsFields(const std::string& fail_reason, const std::string& source,
                                      const std::string& version, const std::string& os_name, const std::string& mac);

// Sends a report to the update server (ServerBaseUrl). True exactly when the transfer completed,
// whatever the HTTP status; connecting may take 2 seconds, the whole report at most limits.overall.
bool SendStatistics(std::string fail_reason, std::string source);
bool SendStatistics(std::string fail_reason, std::string source, const std::string& base_url,
                    const net::TransferLimits& limits);

}  // namespace stats
