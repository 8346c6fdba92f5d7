/*
 * Collects the launcher version, system name and MAC address, joins them with the caller's failure
 * text as form fields and posts them. The short overload only supplies the configured server and
 * default limits; the long one does the work.
 */
#include "stats/statistics_report.h"

#include "net/json_string.h"
#include "net/libcurl_transfer.h"
#include "net/server_address.h"
#include "stats/system_identity.h"

namespace stats {

net::FormFields BuildStatisticsFields(const std::string& fail_reason, const std::string& source,
                                      const std::string& version, const std::string& os_name, const std::string& mac) {
  // JsonStringLiteral supplies the quotes around the name and escapes what is inside, so only the
  // braces and the key are written here. The other values go in unescaped.
  return {
      {"version_code", version}, {"operation_type", "2"},
      {"content", "update"},     {"system_info", "{\"os\":" + net::JsonStringLiteral(os_name) + "}"},
      {"result", "false"},       {"fail_reason", fail_reason},
      {"category", "1"},         {"source", source},
      {"user_id", ""},           {"mac", mac},
  };
}

bool SendStatistics(std::string fail_reason, std::string source) {
  return SendStatistics(std::move(fail_reason), std::move(source), net::ServerBaseUrl(), {});
}

bool SendStatistics(std::string fail_reason, std::string source, const std::string& base_url,
                    const net::TransferLimits& limits) {
  net::TransferOptions options;
  options.connect_timeout = std::chrono::seconds(2);
  options.limits = limits;
  // Nobody waits for a report: a server under load may drop it first.
  options.kind = net::RequestKind::kBackground;
  net::CLibcurlTransfer transfer(options);
  transfer.AddHeader("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
  const std::string version = GetFileVersion();
  const std::string os_name = GetOsName();
  const std::string mac = GetMacAddress();
  // The path is joined to base_url as it stands, so a base_url ending in a slash would give a
  // double slash.
  return transfer.PostForm(base_url + "/statistics/create",
                           BuildStatisticsFields(fail_reason, source, version, os_name, mac));
}

}  // namespace stats
