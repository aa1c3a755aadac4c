/*
 * Converts a capture's statistics to JSON and back with the same eight keys in the same order.
 * That order must match between the two functions, because the reader also takes a bare array,
 * where only the position identifies a value.
 */
#include "fps/fps_stats.hpp"

namespace quorvel {
namespace {


// Gives `read_nullable` the one-argument form that `optional` is passed below; null becomes an
// absent share.
std::optional<float> read_share(const Json& v) { return read_nullable(v, read_f32); }

}  // namespace

Json to_json(const FpsStats& s) {
  Json j = Json::object();
  j["frames"] = s.frames;
  j["seconds"] = json_f32_number(s.seconds);
  j["avgFps"] = json_f32_number(s.avgFps);
  j["low1Fps"] = json_f32_number(s.low1Fps);
  j["low01Fps"] = json_f32_number(s.low01Fps);
  j["stutters"] = s.stutters;
  j["gpuBusy"] = json_f32_or_null(s.gpuBusy);
  j["cpuBusy"] = json_f32_or_null(s.cpuBusy);
  return j;
}

FpsStats read_fps_stats(const Json& value) {
  RecordReader r(value, RecordReader::Form::object_or_array);
  FpsStats s;
  r.optional("frames", s.frames, read_u64);
  r.optional("seconds", s.seconds, read_f32);
  r.optional("avgFps", s.avgFps, read_f32);
  r.optional("low1Fps", s.low1Fps, read_f32);
  r.optional("low01Fps", s.low01Fps, read_f32);
  r.optional("stutters", s.stutters, read_u32);
  r.optional("gpuBusy", s.gpuBusy, read_share);
  r.optional("cpuBusy", s.cpuBusy, read_share);
  r.finish();
  return s;
}

}  // namespace quorvel
