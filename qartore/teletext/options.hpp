// The options of the teletext node types, kept as a configuration value of the
// render resources; the engine defaults below hold where none is installed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qartore::teletext {

// The seconds since 1970-01-01 00:00:00 UTC that headers and template fields show.
using SecondsClock = std::function<std::uint64_t()>;

struct TeletextOptions {
  // The default service of a viewer (a manifest or a service file).
  std::string manifest;
  // The default font of hotspots and regions.
  std::string hotspot_font = "plain";
  // Candidates for the channel name field, longest first.
  std::vector<std::string> channel_names;
  // The time for viewers without a header time of their own.
  SecondsClock clock = [] { return std::uint64_t{0}; };
  // Defaults for manifests that leave these out.
  std::uint64_t broadcast_cycle_ms = 2000;
  std::uint16_t home_page = 100;
  // The page of a viewer that names none, as a decimal page number.
  std::int32_t default_page = 100;
};

}  // namespace qartore::teletext
