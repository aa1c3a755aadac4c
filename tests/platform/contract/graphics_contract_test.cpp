/*
 * Checks the three graphics layers reached through machine_: DXGI enumeration, kernel adapter
 * handles and Direct3D 12 devices. list_adapters() supplies the starting point, and hardware()
 * picks the first adapter not marked as software, whose LUID opens a kernel handle or whose DXGI
 * object makes a device. Tests that need such an adapter skip when there is none. What may fail
 * depends on pc_, because Wine lacks some queries and may lack Direct3D 12.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contract/contract_pc.hpp"
#include "common/text.hpp"

namespace quorvel::testing {
namespace {

using namespace platform;

// Owns its adapter, which has to stay usable after the factory that listed it is destroyed at the
// end of list_adapters().
struct ListedAdapter {
  std::unique_ptr<DxgiAdapter> adapter;
  // Keeps its default values when get_desc1 fails; the failure is recorded and the adapter is
  // still listed.
  AdapterDesc desc;
  std::vector<OutputDesc> outputs;
};

class GraphicsContract : public Contract {
 protected:
  Graphics& graphics_ = machine_.graphics();

  // Every adapter DXGI lists, with its outputs; each enumeration must end with
  // DXGI_ERROR_NOT_FOUND.
  std::vector<ListedAdapter> list_adapters() {
    std::vector<ListedAdapter> out;
    auto factory = graphics_.create_dxgi_factory1();
    EXPECT_TRUE(factory) << factory.error().text();
    // EXPECT does not leave the function, and ASSERT cannot be used where a value is returned, so
    // the early return keeps the null result from being dereferenced.
    if (!factory) return out;
    for (std::uint32_t index = 0; index < 64; ++index) {
      auto adapter = (*factory)->enum_adapters1(index);
      if (!adapter) {
        // Running out of adapters is the one acceptable reason to stop; any other code fails the
        // test, though the adapters found so far are still returned.
        EXPECT_EQ(adapter.error().code, gfx::DXGI_ERROR_NOT_FOUND) << adapter.error().text();
        return out;
      }
      ListedAdapter listed;
      const auto desc = (*adapter)->get_desc1();
      EXPECT_TRUE(desc) << desc.error().text();
      if (desc) listed.desc = *desc;
      for (std::uint32_t o = 0; o < 16; ++o) {
        const auto output = (*adapter)->enum_outputs(o);
        if (!output) {
          EXPECT_EQ(output.error().code, gfx::DXGI_ERROR_NOT_FOUND) << output.error().text();
          break;
        }
        listed.outputs.push_back(*output);
      }
      // Moved only after the output loop, which still calls through it.
      listed.adapter = std::move(*adapter);
      out.push_back(std::move(listed));
    }
    ADD_FAILURE() << "DXGI never answered DXGI_ERROR_NOT_FOUND";
    return out;
  }

  // The first adapter that is not a software one.
  static ListedAdapter* hardware(std::vector<ListedAdapter>& adapters) {
    // The pointer leads into the caller's vector, so that vector must outlive it and must not grow
    // meanwhile.
    const auto it = std::find_if(adapters.begin(), adapters.end(), [](const ListedAdapter& a) {
      return (a.desc.flags & gfx::DXGI_ADAPTER_FLAG_SOFTWARE) == 0;
    });
    return it == adapters.end() ? nullptr : &*it;
  }

  // Empty when no output carries the primary flag; the caller decides whether that is a failure.
  std::optional<std::string> primary_display() {
    for (std::uint32_t index = 0; index < 32; ++index) {
      const auto device = machine_.displays().enum_display_device(std::nullopt, index, 0);
      if (!device) break;
      if (device->state_flags & disp::DISPLAY_DEVICE_PRIMARY_DEVICE) return device->device_name;
    }
    return std::nullopt;
  }
};

TEST_F(GraphicsContract, DxgiListsTheAdaptersAndTheirOutputsFirstTheOneDrivingThePrimaryDisplay) {
  const auto adapters = list_adapters();
  ASSERT_FALSE(adapters.empty());
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    SCOPED_TRACE(adapters[i].desc.description);
    EXPECT_FALSE(adapters[i].desc.description.empty());
    EXPECT_EQ(adapters[i].desc.description.find('\0'), std::string::npos);
    // Compares with the earlier adapters only, which covers each pair once: three adapters take 0
    // + 1 + 2 comparisons.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(adapters[i].desc.adapter_luid, adapters[j].desc.adapter_luid);
    for (const OutputDesc& output : adapters[i].outputs) EXPECT_TRUE(output.device_name.starts_with("\\\\.\\DISPLAY"));
  }
  const auto primary = primary_display();
  ASSERT_TRUE(primary) << "no display is primary";
  const auto& first = adapters.front().outputs;
  // Both conditions must hold for the same output. Names are compared ignoring case because they
  // come from two different Windows interfaces.
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const OutputDesc& o) {
    return o.attached_to_desktop && equals_ignore_ascii_case(o.device_name, *primary);
  })) << *primary << " is not an output of " << adapters.front().desc.description;
}

TEST_F(GraphicsContract, AKernelAdapterHandleOpensByLuidAndIsGoneOnceClosed) {
  auto adapters = list_adapters();
  const ListedAdapter* adapter = hardware(adapters);
  if (adapter == nullptr) GTEST_SKIP() << "this PC has only software adapters";
  const KmtOpen open = graphics_.d3dkmt_open_adapter_from_luid(adapter->desc.adapter_luid);
  // An NTSTATUS is a failure when negative, so zero and above count as success here and below.
  ASSERT_GE(open.status, 0);

  std::array<std::uint8_t, gfx::WDDM_2_7_CAPS_SIZE> caps{};
  const NtStatus asked = graphics_.d3dkmt_query_adapter_info(open.adapter, gfx::KMTQAITYPE_WDDM_2_7_CAPS, caps);
  // Only a PC without these queries has a fixed answer; elsewhere either status is accepted.
  if (!pc_->has_kmt_adapter_queries()) {
    EXPECT_LT(asked, 0) << "Wine answered a query it lacks";
  }

  EXPECT_GE(graphics_.d3dkmt_close_adapter(open.adapter), 0);
  // The second close must fail, which shows that the first really gave up the handle.
  EXPECT_LT(graphics_.d3dkmt_close_adapter(open.adapter), 0);
  // A recognisable filling, so that a write through the closed handle would show. The comparison
  // below compiles only while the record is four bytes long.
  std::array<std::uint8_t, gfx::WDDM_2_7_CAPS_SIZE> after{0xA5, 0xA5, 0xA5, 0xA5};
  EXPECT_LT(graphics_.d3dkmt_query_adapter_info(open.adapter, gfx::KMTQAITYPE_WDDM_2_7_CAPS, after), 0);
  EXPECT_EQ(after, (std::array<std::uint8_t, 4>{0xA5, 0xA5, 0xA5, 0xA5}));
}

TEST_F(GraphicsContract, AFailedKernelQueryLeavesTheRecordAsItWasAndUnderWineEveryQueryFails) {
  auto adapters = list_adapters();
  const ListedAdapter* adapter = hardware(adapters);
  if (adapter == nullptr) GTEST_SKIP() << "this PC has only software adapters";
  const KmtOpen open = graphics_.d3dkmt_open_adapter_from_luid(adapter->desc.adapter_luid);
  ASSERT_GE(open.status, 0);
  struct Row {
    const char* name;
    std::uint32_t type;
    std::size_t size;
    // When false, either outcome is accepted and only the untouched record after a failure is
    // checked.
    bool must_fail;
  };
  const bool queries = pc_->has_kmt_adapter_queries();
  // The short records must fail on every PC, while the full-sized ones must fail only where the
  // queries are lacking.
  const Row rows[] = {
      {"capabilities", gfx::KMTQAITYPE_WDDM_2_7_CAPS, gfx::WDDM_2_7_CAPS_SIZE, !queries},
      {"sensor readings", gfx::KMTQAITYPE_ADAPTERPERFDATA, gfx::ADAPTER_PERFDATA_SIZE, !queries},
      {"capabilities in too small a record", gfx::KMTQAITYPE_WDDM_2_7_CAPS, gfx::WDDM_2_7_CAPS_SIZE - 1, true},
      {"sensor readings in too small a record", gfx::KMTQAITYPE_ADAPTERPERFDATA, 8, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::uint8_t> record(row.size, 0xA5);
    const NtStatus status = graphics_.d3dkmt_query_adapter_info(open.adapter, row.type, record);
    if (row.must_fail) {
      EXPECT_LT(status, 0);
    }
    // Judged by the status and not by must_fail, so a full-sized query that happens to fail is
    // held to the same rule.
    if (status < 0) {
      EXPECT_EQ(record, std::vector<std::uint8_t>(row.size, 0xA5));
    }
  }
  EXPECT_GE(graphics_.d3dkmt_close_adapter(open.adapter), 0);
}

TEST_F(GraphicsContract, Direct3D12MakesADeviceThatAnswersItsFeatures) {
  // This has to come before the device is created, as a program that has ended cannot report a
  // skip.
  if (!pc_->has_direct3d12()) GTEST_SKIP() << "Wine's Direct3D 12 needs Vulkan; without it D3D12CreateDevice ends the program";
  auto adapters = list_adapters();
  ListedAdapter* adapter = hardware(adapters);
  if (adapter == nullptr) GTEST_SKIP() << "this PC has only software adapters";
  auto device = graphics_.d3d12_create_device(*adapter->adapter, gfx::D3D_FEATURE_LEVEL_11_0);
  ASSERT_TRUE(device) << device.error().text();

  std::array<std::uint8_t, gfx::D3D12_OPTIONS16_SIZE> options{};
  const auto known = (*device)->check_feature_support(gfx::D3D12_FEATURE_D3D12_OPTIONS16, options);
  // A runtime older than the record does not know it.
  if (!known) {
    // The record has its proper size, so not knowing the feature is the only refusal accepted.
    EXPECT_EQ(known.error().code, gfx::E_INVALIDARG);
  }

  // One byte short of the record: the size must match exactly, even on a runtime that knows the
  // feature.
  std::array<std::uint8_t, gfx::D3D12_OPTIONS16_SIZE - 1> too_small{};
  const auto wrong_size = (*device)->check_feature_support(gfx::D3D12_FEATURE_D3D12_OPTIONS16, too_small);
  ASSERT_FALSE(wrong_size);
  EXPECT_EQ(wrong_size.error().code, gfx::E_INVALIDARG);
  // The buffer is the full-sized one again, so the feature number is what gets refused.
  const auto unknown = (*device)->check_feature_support(0x7FFF, options);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, gfx::E_INVALIDARG);
}

}  // namespace
}  // namespace quorvel::testing
