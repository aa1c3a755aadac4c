/*
 * Converts a finished session's record to JSON and back. The two directions share key names and
 * order, so a field added to one needs its place in the other; small local readers adapt the
 * nullable numbers, the frame statistics and the text list to the record reader.
 */
#include "lib/session_summary.hpp"

namespace quorvel {
namespace {


std::optional<float> read_optional_f32(const Json& v) { return read_nullable(v, read_f32); }

std::optional<FpsStats> read_optional_fps(const Json& v) { return read_nullable(v, read_fps_stats); }

std::vector<std::string> read_texts(const Json& v) { return read_list(v, read_string); }

}  // namespace

Json to_json(const SessionSummary& s) {
  Json j = Json::object();
  j["game"] = s.game;
  j["startedAt"] = s.startedAt;
  j["durationSecs"] = s.durationSecs;
  j["frozenApps"] = s.frozenApps;
  j["avgCpu"] = json_f32_number(s.avgCpu);
  j["peakRam"] = json_f32_number(s.peakRam);
  j["avgGpu"] = json_f32_or_null(s.avgGpu);
  j["gpuBusyShare"] = json_f32_or_null(s.gpuBusyShare);
  // The explicit Json gives both branches one type.
  j["fps"] = s.fps ? to_json(*s.fps) : Json(nullptr);
  j["profileApplied"] = s.profileApplied;
  j["tweaks"] = s.tweaks;
  return j;
}

SessionSummary read_session_summary(const Json& value) {
  // In the array form a value is known by its position alone, so the reads below must keep the
  // order in which to_json writes.
  RecordReader r(value, RecordReader::Form::object_or_array);
  SessionSummary s;
  s.game = r.required("game", read_string);
  s.startedAt = r.required("startedAt", read_u64);
  s.durationSecs = r.required("durationSecs", read_u64);
  s.frozenApps = r.required("frozenApps", read_u32);
  s.avgCpu = r.required("avgCpu", read_f32);
  s.peakRam = r.required("peakRam", read_f32);
  // From here on a missing key leaves the member at its default.
  r.optional("avgGpu", s.avgGpu, read_optional_f32);
  r.optional("gpuBusyShare", s.gpuBusyShare, read_optional_f32);
  r.optional("fps", s.fps, read_optional_fps);
  r.optional("profileApplied", s.profileApplied, read_bool);
  r.optional("tweaks", s.tweaks, read_texts);
  r.finish();
  return s;
}

}  // namespace quorvel
