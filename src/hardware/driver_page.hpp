#pragma once

// Where a graphics driver is downloaded: the vendor's driver page for a GPU name. The pages are
// the vendors' own Brazilian ones, inside the sites that `open_external` may open.

#include <string_view>

namespace quorvel {

inline constexpr std::string_view kNvidiaDriverPage = "https://www.nvidia.com/pt-br/drivers/";
inline constexpr std::string_view kAmdDriverPage = "https://www.amd.com/pt/support/download/drivers.html";
inline constexpr std::string_view kIntelDriverPage = "https://www.intel.com.br/content/www/br/pt/support/detect.html";

// NVIDIA's page when the lower-cased name holds "nvidia"; else AMD's when it holds "amd" or
// "advanced micro"; else Intel's (which also serves any name neither test recognises).
[[nodiscard]] std::string_view driver_page_for_gpu(std::string_view name);

}  // namespace quorvel
