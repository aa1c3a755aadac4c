#pragma once

// GPU adapters (DXGI enumeration, D3DKMT and Direct3D 12 facts).
// The calls are added with the features that use them.

namespace quorvel::platform {

class Graphics {
 public:
  virtual ~Graphics() = default;
};

}  // namespace quorvel::platform
