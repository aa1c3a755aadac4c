/*
 * Turns the machine file's GPU entries into a list of adapter records once, in the constructor,
 * and answers later calls from it. Callers reach an adapter in two ways: through factory, adapter
 * and Direct3D device objects, which hold their own copies of the records, or through a
 * kernel-mode handle, which stands for an index in the list. The LUID in an adapter's description
 * ties the two ways together. Failures are part of a record, so a test chooses them in the machine
 * file. The list stays unchanged after construction, so only the handle table and its counter need
 * the mutex.
 */
#include "platform/sim/sim_graphics.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/sim/machine_file.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

class SimDxgiAdapter final : public DxgiAdapter {
 public:
  explicit SimDxgiAdapter(const SimGraphics::Adapter& a) : adapter_(a) {}

  [[nodiscard]] const SimGraphics::Adapter& adapter() const { return adapter_; }

  OsResult<AdapterDesc> get_desc1() override {
    if (adapter_.desc_fails) return os_fail(OsError{gfx::E_FAIL, "Erro não especificado\r\n"});
    return adapter_.desc;
  }

  OsResult<OutputDesc> enum_outputs(std::uint32_t index) override {
    // This error is how a caller's loop ends: with two outputs, indexes 0 and 1 answer and 2 gets
    // DXGI_ERROR_NOT_FOUND.
    if (index >= adapter_.outputs.size()) return os_fail(OsError{gfx::DXGI_ERROR_NOT_FOUND, "Não encontrado.\r\n"});
    return OutputDesc{adapter_.outputs[index], true};
  }

 private:
  SimGraphics::Adapter adapter_;
};

class SimDxgiFactory final : public DxgiFactory {
 public:
  explicit SimDxgiFactory(std::vector<SimGraphics::Adapter> adapters) : adapters_(std::move(adapters)) {}

  OsResult<std::unique_ptr<DxgiAdapter>> enum_adapters1(std::uint32_t index) override {
    if (index >= adapters_.size()) return os_fail(OsError{gfx::DXGI_ERROR_NOT_FOUND, "Não encontrado.\r\n"});
    // Each call makes a new object with its own copy of the record, so an adapter stays usable
    // after its factory is gone.
    return std::make_unique<SimDxgiAdapter>(adapters_[index]);
  }

 private:
  std::vector<SimGraphics::Adapter> adapters_;
};

class SimD3d12Device final : public D3d12Device {
 public:
  explicit SimD3d12Device(const SimGraphics::Adapter& a) : adapter_(a) {}

  OsStatus check_feature_support(std::uint32_t feature, std::span<std::uint8_t> data) override {
    // A feature other than OPTIONS16 gets the same answer as a runtime that does not know
    // OPTIONS16, so a caller cannot tell the two apart.
    if (feature != gfx::D3D12_FEATURE_D3D12_OPTIONS16 || adapter_.options16_unknown) {
      return os_fail(OsError{gfx::E_INVALIDARG, "O parâmetro está incorreto.\r\n"});
    }
    // The size must match exactly; the copy to a fixed offset below relies on it.
    if (data.size() != gfx::D3D12_OPTIONS16_SIZE) return os_fail(OsError{gfx::E_INVALIDARG, "O parâmetro está incorreto.\r\n"});
    // Clears the whole structure first, so that fields not simulated read as zero and not as what
    // the caller's buffer held.
    std::fill(data.begin(), data.end(), 0);
    const std::uint32_t upload_heap = adapter_.rebar ? 1 : 0;
    std::memcpy(data.data() + gfx::D3D12_OPTIONS16_GPU_UPLOAD_HEAP_OFFSET, &upload_heap, sizeof upload_heap);
    return {};
  }

 private:
  SimGraphics::Adapter adapter_;
};

// Does not check bounds: callers compare the buffer's size with the structure's size before they
// write.
void put_u32(std::span<std::uint8_t> data, std::size_t offset, std::uint32_t value) {
  std::memcpy(data.data() + offset, &value, sizeof value);  // little-endian, as on Windows
}

// Scales before rounding, so a scale of 10 keeps one decimal: 61.27 becomes 612.7 and then 613. A
// missing wave reads as 0, and so does a negative value, because converting a negative double to
// an unsigned type is undefined.
std::uint32_t reading(const std::optional<Wave>& wave, double seconds, double scale) {
  if (!wave) return 0;
  const double v = std::round(wave->at(seconds) * scale);
  return v <= 0 ? 0 : static_cast<std::uint32_t>(v);
}

}  // namespace

SimGraphics::SimGraphics(Clock& clock, const json& machine) : clock_(clock) {
  if (machine.contains("dxgi_fails")) dxgi_failure_ = machine_number32(machine["dxgi_fails"], "dxgi_fails");
  const json& gpus = list_section(machine, "gpus");
  std::uint64_t memory_total = 0;
  if (const json& memory = section(machine, "memory"); memory.contains("total")) {
    memory_total = machine_bytes(memory["total"], "memory.total");
  }
  for (std::size_t i = 0; i < gpus.size(); ++i) {
    const json& g = gpus[i];
    const std::string where = "gpus[" + std::to_string(i) + "]";
    (void)as_object(g, where);
    Adapter a;
    a.desc.description = field_string(g, "name", "", where);
    a.desc.vendor_id = machine_number32(g.value("vendor_id", json(0)), where + ".vendor_id");
    a.desc.device_id = machine_number32(g.value("device_id", json(0)), where + ".device_id");
    a.desc.sub_sys_id = machine_number32(g.value("sub_sys_id", json(0)), where + ".sub_sys_id");
    a.desc.revision = machine_number32(g.value("revision", json(0)), where + ".revision");
    a.desc.dedicated_video_memory = machine_bytes(g.value("dedicated", json(0)), where + ".dedicated");
    a.desc.dedicated_system_memory = machine_bytes(g.value("dedicated_system", json(0)), where + ".dedicated_system");
    // Without a "shared" value an adapter may share half of the PC's memory: 16 GiB in total gives
    // 8 GiB. If the file gives no total either, this is 0.
    a.desc.shared_system_memory = g.contains("shared") ? machine_bytes(g["shared"], where + ".shared") : memory_total / 2;
    // The default LUIDs are spaced by position: 0xD100 for the first GPU, 0xD110 for the second. A
    // lookup by LUID stops at the first match, so values given in the file should differ.
    const std::uint64_t luid = g.contains("luid") ? machine_number32(g["luid"], where + ".luid") : 0xD100 + i * 0x10;
    a.desc.adapter_luid = Luid{static_cast<std::uint32_t>(luid), 0};
    a.desc.flags = g.contains("flags") ? machine_number32(g["flags"], where + ".flags") : 0;
    // Added to the flags given in the file, not put in their place.
    if (field_bool(g, "software", false, where)) a.desc.flags |= gfx::DXGI_ADAPTER_FLAG_SOFTWARE;
    a.desc_fails = field_bool(g, "desc_fails", false, where);
    a.outputs = as_strings(list_section(g, "outputs", where), member_path(where, "outputs"));
    a.kmt_open_fails = field_bool(g, "kmt_open_fails", false, where);
    a.perf_query_fails = field_bool(g, "perf_query_fails", false, where);
    a.rebar = field_bool(g, "rebar", false, where);
    if (g.contains("d3d12_fails")) a.d3d12_failure = machine_number32(g["d3d12_fails"], where + ".d3d12_fails");
    a.options16_unknown = field_bool(g, "options16_unknown", false, where);
    // Either the text "query_fails", which makes the capabilities query fail, or an object with
    // the two switches. Without the key the query works and reports neither.
    if (g.contains("hags")) {
      const json& hags = g["hags"];
      if (hags == "query_fails") {
        a.caps_query_fails = true;
      } else if (hags.is_object()) {
        a.hags_supported = field_bool(hags, "supported", false, where + ".hags");
        a.hags_enabled = field_bool(hags, "enabled", false, where + ".hags");
      } else {
        throw MachineFileError(where + ".hags", "must be {\"supported\", \"enabled\"} or \"query_fails\"");
      }
    }
    // The LUID keeps the salts of two cards with the same name apart, and the fan's suffix keeps
    // its salt apart from the temperature's.
    const std::string salt = "gpu:" + a.desc.description + ":" + std::to_string(luid);
    if (g.contains("temperature_c")) a.temperature_c = Wave::parse(g["temperature_c"], salt, where + ".temperature_c", -273, 1000);
    if (g.contains("fan_rpm")) a.fan_rpm = Wave::parse(g["fan_rpm"], salt + ":fan", where + ".fan_rpm", 0, 100000);
    adapters_.push_back(std::move(a));
  }
  // Always there on Windows, always last, never a real GPU.
  Adapter basic;
  basic.desc.description = "Microsoft Basic Render Driver";
  basic.desc.vendor_id = gfx::VENDOR_MICROSOFT;
  basic.desc.device_id = 0x8C;
  basic.desc.shared_system_memory = memory_total / 2;
  basic.desc.adapter_luid = Luid{0xC900, 0};
  basic.desc.flags = gfx::DXGI_ADAPTER_FLAG_SOFTWARE;
  // Its LUID is found but cannot be opened, so a caller gets STATUS_NOT_SUPPORTED and no handle
  // for it.
  basic.kmt_open_fails = true;
  adapters_.push_back(std::move(basic));
}

OsResult<std::unique_ptr<DxgiFactory>> SimGraphics::create_dxgi_factory1() {
  if (dxgi_failure_) return os_fail(OsError{*dxgi_failure_, "Falha ao criar a fábrica DXGI.\r\n"});
  return std::make_unique<SimDxgiFactory>(adapters_);
}

OsResult<std::unique_ptr<D3d12Device>> SimGraphics::d3d12_create_device(DxgiAdapter& adapter,
                                                                      std::uint32_t minimum_feature_level) {
  // Only an adapter made by this simulation carries a record to build the device from. The pointer
  // form of the cast gives null for another implementation, which becomes an error code and not an
  // exception.
  const auto* sim = dynamic_cast<const SimDxgiAdapter*>(&adapter);
  if (sim == nullptr) return os_fail(OsError{gfx::E_INVALIDARG, "O parâmetro está incorreto.\r\n"});
  const Adapter& a = sim->adapter();
  if (a.d3d12_failure) return os_fail(OsError{*a.d3d12_failure, "Falha ao criar o dispositivo Direct3D 12.\r\n"});
  // Every adapter of these PCs reaches 12_0; nothing asks for more than 11_0.
  if (minimum_feature_level > 0xC000) {
    // A minimum of 0xC000 still passes; 0xC100 ends here.
    return os_fail(OsError{gfx::DXGI_ERROR_UNSUPPORTED, "A interface especificada não tem suporte.\r\n"});
  }
  return std::make_unique<SimD3d12Device>(a);
}

KmtOpen SimGraphics::d3dkmt_open_adapter_from_luid(Luid luid) {
  for (std::size_t i = 0; i < adapters_.size(); ++i) {
    if (adapters_[i].desc.adapter_luid != luid) continue;
    // Tells an adapter that refuses to open from an unknown LUID, which gets
    // STATUS_INVALID_PARAMETER after the loop.
    if (adapters_[i].kmt_open_fails) return KmtOpen{STATUS_NOT_SUPPORTED, 0};
    std::lock_guard lock(mutex_);
    // Each open takes a new number, even for the same adapter: the first two give 0x40000000 and
    // 0x40000001, and each must be closed by itself.
    const KmtHandle h = next_handle_++;
    handles_[h] = i;
    return KmtOpen{STATUS_SUCCESS, h};
  }
  return KmtOpen{STATUS_INVALID_PARAMETER, 0};
}

NtStatus SimGraphics::d3dkmt_query_adapter_info(KmtHandle adapter, std::uint32_t type, std::span<std::uint8_t> data) {
  std::size_t index = 0;
  {
    // The lock covers only the lookup. The copied index stays valid if another thread closes the
    // handle meanwhile, since the adapter list does not shrink.
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(adapter);
    if (it == handles_.end()) return STATUS_INVALID_HANDLE;
    index = it->second;
  }
  const Adapter& a = adapters_[index];
  if (type == gfx::KMTQAITYPE_WDDM_2_7_CAPS) {
    // The size is checked before the simulated failure, so a wrong buffer is reported as such on
    // every adapter.
    if (data.size() != gfx::WDDM_2_7_CAPS_SIZE) return STATUS_INVALID_PARAMETER;
    if (a.caps_query_fails) return STATUS_NOT_SUPPORTED;
    std::uint32_t caps = 0;
    // Support also sets the enabled-by-default bit; whether scheduling is on now comes from the
    // separate switch below.
    if (a.hags_supported) caps |= gfx::WDDM_2_7_CAPS_HWSCH_SUPPORTED | gfx::WDDM_2_7_CAPS_HWSCH_ENABLED_BY_DEFAULT;
    if (a.hags_enabled) caps |= gfx::WDDM_2_7_CAPS_HWSCH_ENABLED;
    put_u32(data, 0, caps);
    return STATUS_SUCCESS;
  }
  if (type == gfx::KMTQAITYPE_ADAPTERPERFDATA) {
    if (data.size() != gfx::ADAPTER_PERFDATA_SIZE) return STATUS_INVALID_PARAMETER;
    if (a.perf_query_fails) return STATUS_NOT_SUPPORTED;
    const double now = clock_seconds(clock_);
    std::fill(data.begin(), data.end(), 0);
    put_u32(data, gfx::ADAPTER_PERFDATA_FAN_RPM_OFFSET, reading(a.fan_rpm, now, 1));
    // Written in tenths of a degree, so 61.3 °C is stored as 613; the fan speed above is in whole
    // turns.
    put_u32(data, gfx::ADAPTER_PERFDATA_TEMPERATURE_OFFSET, reading(a.temperature_c, now, 10));
    return STATUS_SUCCESS;
  }
  return STATUS_NOT_SUPPORTED;
}

NtStatus SimGraphics::d3dkmt_close_adapter(KmtHandle adapter) {
  std::lock_guard lock(mutex_);
  // Closing a handle twice, or one that was not opened here, gives STATUS_INVALID_HANDLE.
  return handles_.erase(adapter) == 1 ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}

std::size_t SimGraphics::open_kmt_handles() {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

}  // namespace quorvel::platform::sim
