/*
 * Emulates powercfg over a set of power plans that outlives a single command. Each command, and
 * each SimPower read, opens a PowerSession, which takes the state folder's lock and loads the
 * saved document, or builds the plans from the machine description when nothing was saved yet.
 * Commands change the loaded copy and must call save() before the session ends, or the change is
 * lost. A fixed table says which settings exist, what values they accept and their defaults; a
 * plan stores only the values that were set. GUIDs are held in lower case and compared exactly, so
 * outside text is lowered first.
 */
#include "platform/sim/sim_power.hpp"

#include <cctype>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "common/text.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_language.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/sim_tools.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

// The key both load and save use in the state folder. Renaming it makes existing saved plans go
// unseen, and the machine description would be used again.
constexpr const char* kPowerDocument = "power.json";

// The GUIDs Windows gives its Balanced and High performance plans, in lower case as find() needs
// them.
constexpr std::string_view kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
constexpr std::string_view kHighPerformance = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";

// Words takes the Portuguese text first and the English second, here and in every table below.
struct SubgroupDef {
  std::string_view guid;
  Words name;
};

// A setting is either a list of named options, where the value is an index into it, or a range
// with a unit. With options, min and max play no part. ac and dc are the defaults for a plan that
// holds no value of its own.
struct SettingDef {
  std::string_view subgroup;
  std::string_view guid;
  Words name;
  std::vector<Words> options;  // an enumerated setting; a range when empty
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  std::string_view unit;
  std::uint32_t ac = 0;
  std::uint32_t dc = 0;

  // Both range ends are allowed, so a processor state may be 0 to 100. For options the count is
  // the limit: the seven boost modes accept 0 to 6.
  [[nodiscard]] bool accepts(std::uint32_t v) const { return options.empty() ? v >= min && v <= max : v < options.size(); }
};

// The order here is the order in which query prints the groups. The list is built on first use and
// lives until the process ends, so references into it stay good.
const std::vector<SubgroupDef>& subgroups() {
  static const std::vector<SubgroupDef> list = {
      {"19cbb8fa-5279-450e-9fac-8a3d5fedd0c1", {"Configurações do Adaptador Sem Fio", "Wireless Adapter Settings"}},
      {"54533251-82be-4824-96c1-47b60b740d00",
       {"Gerenciamento de energia do processador", "Processor power management"}},
  };
  return list;
}

// The last two numbers of an entry are the AC and DC defaults: the wireless mode is 0 (Maximum
// Performance) on AC and 2 (Medium Power Saving) on DC. An entry's subgroup must also stand in
// subgroups(), or query would never print it.
const std::vector<SettingDef>& settings() {
  static const std::vector<SettingDef> list = {
      {"19cbb8fa-5279-450e-9fac-8a3d5fedd0c1",
       "12bbebe6-58d6-4636-95bb-3217ef867c1a",
       {"Modo de Economia de Energia", "Power Saving Mode"},
       {{"Desempenho Máximo", "Maximum Performance"},
        {"Economia de Energia Baixa", "Low Power Saving"},
        {"Economia de Energia Média", "Medium Power Saving"},
        {"Economia de Energia Máxima", "Maximum Power Saving"}},
       0, 0, "", 0, 2},
      {"54533251-82be-4824-96c1-47b60b740d00",
       "893dee8e-2bef-41e0-89c6-b55d0929964c",
       {"Estado mínimo do processador", "Minimum processor state"},
       {}, 0, 100, "%", 5, 5},
      {"54533251-82be-4824-96c1-47b60b740d00",
       "bc5038f7-23e0-4960-96da-33abaf5935ec",
       {"Estado máximo do processador", "Maximum processor state"},
       {}, 0, 100, "%", 100, 100},
      {"54533251-82be-4824-96c1-47b60b740d00",
       "be337238-0d82-4146-a960-4f3749d470c7",
       {"Modo de aumento de desempenho do processador", "Processor performance boost mode"},
       {{"Desativado", "Disabled"},
        {"Ativado", "Enabled"},
        {"Agressivo", "Aggressive"},
        {"Ativado Eficiente", "Efficient Enabled"},
        {"Agressivo Eficiente", "Efficient Aggressive"},
        {"Agressivo com Garantia", "Aggressive At Guaranteed"},
        {"Agressivo Eficiente com Garantia", "Efficient Aggressive At Guaranteed"}},
       0, 0, "", 2, 2},
      {"54533251-82be-4824-96c1-47b60b740d00",
       "5d76a2ca-e8c0-402f-a133-2158492d58ad",
       {"Desabilitar ociosidade do processador", "Processor idle disable"},
       {{"Habilitar ociosidade", "Enable idle"}, {"Desabilitar ociosidade", "Disable idle"}},
       0, 0, "", 0, 0},
  };
  return list;
}

// Compares exactly, so callers lower the GUID first. The pointer leads into the static table and
// needs no session to stay valid.
const SettingDef* find_setting(std::string_view guid) {
  for (const SettingDef& s : settings()) {
    if (s.guid == guid) return &s;
  }
  return nullptr;
}

// Leading and trailing spaces are part of the output: the indent shows the nesting, and the value
// is appended straight after the label.
constexpr Words kSchemeGuid{"GUID do Esquema de Energia: ", "Power Scheme GUID: "};
constexpr Words kSubgroupGuid{"  GUID do Subgrupo: ", "  Subgroup GUID: "};
constexpr Words kSettingGuid{"    GUID da Configuração de Energia: ", "    Power Setting GUID: "};
constexpr Words kPossibleIndex{"      Índice de Configuração Possível: ", "      Possible Setting Index: "};
constexpr Words kPossibleName{"      Nome Amigável de Configuração Possível: ", "      Possible Setting Friendly Name: "};
constexpr Words kMinimum{"      Configuração Mínima Possível: ", "      Minimum Possible Setting: "};
constexpr Words kMaximum{"      Configuração Máxima Possível: ", "      Maximum Possible Setting: "};
constexpr Words kIncrement{"      Incremento de Configurações Possíveis: ", "      Possible Settings increment: "};
constexpr Words kUnits{"      Unidades de Configurações Possíveis: ", "      Possible Settings units: "};
constexpr Words kCurrentAc{"    Índice de Configuração de Energia CA Atual: ", "    Current AC Power Setting Index: "};
constexpr Words kCurrentDc{"    Índice de Configuração de Energia CC Atual: ", "    Current DC Power Setting Index: "};
constexpr Words kListHeader{"Esquemas de Energia Existentes (* Ativo)", "Existing Power Schemes (* Active)"};
constexpr Words kInvalidParameters{"Parâmetros inválidos -- tente \"/?\" para obter ajuda",
                                   "Invalid Parameters -- try \"/?\" for help"};
constexpr Words kDoesNotExist{"O esquema de energia, o subgrupo ou a configuração especificada não existe.",
                              "The power scheme, subgroup or setting specified does not exist."};
constexpr Words kActiveCannotBeDeleted{"Não é possível excluir o esquema de energia ativo.",
                                       "The active power scheme cannot be deleted."};
constexpr Words kAccessDenied{"Não é possível executar a operação. Ocorreu um erro inesperado (0x5): Acesso negado.",
                              "Unable to perform operation. An unexpected error (0x5) has occurred: Access is denied."};

// Accepts the bare 8-4-4-4-12 form of 36 characters, without braces and in either case.
bool is_guid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

// Makes a random GUID of version 4: position 14 holds the version digit, and position 19 one of 8,
// 9, a or b for the variant. Masking a digit of 0 to 15 with 3 keeps those four equally likely.
std::string new_guid() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<int> digit(0, 15);
  std::string out;
  for (int i = 0; i < 36; ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      out.push_back('-');
    } else if (i == 14) {
      out.push_back('4');
    } else if (i == 19) {
      out.push_back("89ab"[digit(random) & 3]);
    } else {
      out.push_back("0123456789abcdef"[digit(random)]);
    }
  }
  return out;
}

// Eight digits with leading zeros, so 100 becomes 0x00000064.
std::string hex32(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", v);
  return text;
}

// Reads a decimal number, or hex after 0x, so "100" and "0x64" give the same value. Signs, spaces
// and other characters give none. A bare "0x" is too short for the hex branch and fails as decimal
// at the x.
std::optional<std::uint32_t> parse_index(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  // Ten characters are enough for 4294967295 and few enough that the 64-bit sum cannot overflow,
  // in hex at most 40 bits. The test against 32 bits can therefore wait until after the loop.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  if (v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// ---- state ------------------------------------------------------------------------------

SimPowerState state_from_json(const json& j) {
  // Reads back what state_to_json wrote. A missing active, plans, guid or name throws from the
  // JSON library, while description and values may be absent.
  SimPowerState st;
  st.active = j.at("active").get<std::string>();
  for (const json& p : j.at("plans")) {
    SimPowerPlan plan{p.at("guid").get<std::string>(), p.at("name").get<std::string>(),
                      p.value("description", std::string()), {}};
    // Held in a named variable because items() only refers to the object; iterating over a
    // temporary would leave the loop reading a destroyed one.
    const json values = p.value("values", json::object());
    for (const auto& [setting, v] : values.items()) {
      plan.values[setting] = {v.at(0).get<std::uint32_t>(), v.at(1).get<std::uint32_t>()};
    }
    st.plans.push_back(std::move(plan));
  }
  return st;
}

// The keys must match those in state_from_json. The nested braces become an object because each
// inner pair begins with a string, while the two numbers of a setting become an array, AC first.
json state_to_json(const SimPowerState& st) {
  json plans = json::array();
  for (const SimPowerPlan& p : st.plans) {
    json values = json::object();
    for (const auto& [setting, v] : p.values) values[setting] = {v.first, v.second};
    plans.push_back({{"guid", p.guid}, {"name", p.name}, {"description", p.description}, {"values", values}});
  }
  return {{"active", st.active}, {"plans", plans}};
}

}  // namespace

// Builds the starting plans. An absent or empty list gives the two built-in plans in the machine's
// language; a list in the file replaces them rather than adding to them.
SimPowerState power_state_from_machine(const json& machine) {
  const bool english = speaks_english(machine);
  const json& config = section(machine, "power");
  (void)field_bool(config, "changes_need_admin", false, "power");
  SimPowerState st;
  const json& plans = list_section(config, "plans", "power");
  if (plans.empty()) {
    st.plans.push_back({std::string(kBalanced), english ? "Balanced" : "Equilibrado",
                        english ? "Automatically balances performance with energy consumption on capable hardware."
                                : "Equilibra automaticamente o desempenho e o consumo de energia em hardware compatível.",
                        {}});
    st.plans.push_back({std::string(kHighPerformance), english ? "High performance" : "Alto desempenho",
                        english ? "Favors performance, but may use more energy."
                                : "Favorece o desempenho, mas pode consumir mais energia.",
                        {}});
  }
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const std::string where = element_path("power.plans", i);
    const json& p = as_object(plans[i], where);
    const json* guid = find_field(p, "guid");
    const json* name = find_field(p, "name");
    if (guid == nullptr || name == nullptr) throw MachineFileError(where, "needs a guid and a name");
    // The GUID is lowered before it is checked and stored, because find() lowers what it is given
    // and then compares exactly.
    SimPowerPlan plan{to_lower(as_string(*guid, where + ".guid")), as_string(*name, where + ".name"),
                      field_string(p, "description", "", where), {}};
    if (!is_guid(plan.guid)) throw MachineFileError(where + ".guid", "is no GUID: " + plan.guid);
    for (const auto& [setting, v] : section(p, "values", where).items()) {
      const std::string at = where + ".values." + setting;
      // The key may be written in any case, but the value is stored under the table's own
      // spelling, which is the one value_of looks up.
      const SettingDef* def = find_setting(to_lower(setting));
      if (def == nullptr) throw MachineFileError(at, "is no known power setting");
      (void)as_object(v, at);
      // Either half may be left out and then takes the setting's default: {"ac": 50} for the
      // minimum processor state gives 50 and 5.
      plan.values[std::string(def->guid)] = {field_u32(v, "ac", def->ac, at), field_u32(v, "dc", def->dc, at)};
    }
    st.plans.push_back(std::move(plan));
  }
  // Without an "active" entry the first plan is the active one, which is Balanced for the built-in
  // pair.
  st.active = to_lower(field_string(config, "active", st.plans.empty() ? std::string() : st.plans.front().guid, "power"));
  return st;
}

namespace {

// Holds the folder's lock for as long as it lives.
class PowerSession {
 public:
  // The lock is taken before the document is read and released when the session is destroyed.
  // Load, change and save thus form one step, and no other holder of the lock can slip a write in
  // between.
  explicit PowerSession(SimMachine& machine) : machine_(machine), guard_(machine.state().lock()) {
    const auto text = machine_.state().read(kPowerDocument);
    // A saved document replaces the machine description entirely, so after the first save later
    // edits to the plans in the machine file have no effect while that document exists.
    state_ = text ? state_from_json(json::parse(*text)) : power_state_from_machine(machine_.machine());
  }

  // The reference is good only while the session lives.
  SimPowerState& state() { return state_; }
  // Writes the whole state, not just the changed plan.
  void save() { machine_.state().write(kPowerDocument, state_to_json(state_).dump(1)); }

  // Finds a plan by GUID in any case, or the active one by the alias SCHEME_CURRENT, also in any
  // case. Null when no plan matches. The pointer leads into the plans vector, so adding or
  // removing a plan can invalidate it.
  SimPowerPlan* find(std::string_view scheme) {
    const std::string guid = equals_ignore_ascii_case(scheme, "SCHEME_CURRENT") ? state_.active : to_lower(scheme);
    for (SimPowerPlan& p : state_.plans) {
      if (p.guid == guid) return &p;
    }
    return nullptr;
  }

 private:
  SimMachine& machine_;
  StateFolder::Guard guard_;
  SimPowerState state_;
};

// The value in effect: the plan's own pair if it has one, else the table's defaults. Query,
// set_value and SimPower::value all go through here and so agree.
std::pair<std::uint32_t, std::uint32_t> value_of(const SimPowerPlan& plan, const SettingDef& def) {
  const auto it = plan.values.find(std::string(def.guid));
  return it != plan.values.end() ? it->second : std::pair{def.ac, def.dc};
}

// ---- the program ------------------------------------------------------------------------

class Powercfg {
 public:
  // args is kept by reference and must outlive this object; run_powercfg_emulator meets that by
  // using a temporary within the call.
  Powercfg(SimMachine& machine, const std::vector<std::string>& args)
      : machine_(machine), args_(args), english_(speaks_english(machine.machine())) {}

  // Picks the command from the first argument, in any case and with either / or - in front. Reads
  // are dealt with first, so they never need admin rights. Each command method opens its own
  // session.
  ToolOutput run() {
    if (args_.empty()) return error(kInvalidParameters);
    std::string option = ascii_lower(args_[0]);
    if (option.empty() || (option[0] != '/' && option[0] != '-')) return error(kInvalidParameters);
    option.erase(0, 1);
    // The number of arguments after the option, which is what the tests below count.
    const std::size_t n = args_.size() - 1;
    if ((option == "list" || option == "l") && n == 0) return list();
    if (option == "getactivescheme" && n == 0) return get_active();
    // Up to three arguments narrow the output: scheme, subgroup, setting.
    if (option == "query" || option == "q" || option == "qh") return n <= 3 ? query() : error(kInvalidParameters);
    // An unknown option is turned down before rights are looked at. A known change with a wrong
    // number of arguments is counted only afterwards, so without the needed rights it reports
    // access denied.
    if (!is_change(option)) return error(kInvalidParameters);
    if (changes_need_admin() && !machine_.is_admin()) return error(kAccessDenied);
    if (option == "duplicatescheme" && (n == 1 || n == 2)) return duplicate();
    if (option == "changename" && (n == 2 || n == 3)) return change_name();
    if ((option == "setactive" || option == "s") && n == 1) return set_active();
    if ((option == "delete" || option == "d") && n == 1) return remove();
    if ((option == "setacvalueindex" || option == "setdcvalueindex") && n == 4) return set_value(option == "setacvalueindex");
    return error(kInvalidParameters);
  }

 private:
  SimMachine& machine_;
  const std::vector<std::string>& args_;
  bool english_;

  // Must name each changing option that run() handles, long and short form; one left out here is
  // rejected as invalid before its branch is reached.
  static bool is_change(const std::string& option) {
    for (const char* o : {"duplicatescheme", "changename", "setactive", "s", "delete", "d", "setacvalueindex",
                          "setdcvalueindex"}) {
      if (option == o) return true;
    }
    return false;
  }

  // Read from the machine description for each change, not from the saved state, so it still
  // applies once a document has been saved.
  bool changes_need_admin() const { return field_bool(section(machine_.machine(), "power"), "changes_need_admin", false, "power"); }

  // Each failure ends with exit code 1 and the message in the machine's language.
  ToolOutput error(const Words& words) const { return ToolOutput{1, std::string(words.in(english_)) + "\r\n", ""}; }
  ToolOutput ok(std::string out = {}) const { return ToolOutput{0, std::move(out), ""}; }

  // The line that list, getactivescheme, query and duplicatescheme share, without its line end so
  // that list can add the star.
  std::string scheme_line(const SimPowerPlan& p) const {
    return std::string(kSchemeGuid.in(english_)) + p.guid + "  (" + p.name + ")";
  }

  ToolOutput list() {
    PowerSession session(machine_);
    std::string out = "\r\n" + std::string(kListHeader.in(english_)) + "\r\n-----------------------------------\r\n";
    for (const SimPowerPlan& p : session.state().plans) {
      out += scheme_line(p);
      if (p.guid == session.state().active) out += " *";
      out += "\r\n";
    }
    return ok(out);
  }

  ToolOutput get_active() {
    PowerSession session(machine_);
    const SimPowerPlan* p = session.find("SCHEME_CURRENT");
    if (p == nullptr) return error(kDoesNotExist);
    return ok(scheme_line(*p) + "\r\n");
  }

  ToolOutput duplicate() {
    PowerSession session(machine_);
    const SimPowerPlan* source = session.find(args_[1]);
    if (source == nullptr) return error(kDoesNotExist);
    // Copied by value before the push_back below, which may move the vector's elements and leave
    // source dangling. The copy keeps the name, description and values, and does not become
    // active.
    SimPowerPlan copy = *source;
    // A size of 3 means option, source and a GUID chosen by the caller; otherwise one is
    // generated.
    copy.guid = args_.size() == 3 ? to_lower(args_[2]) : new_guid();
    // The new GUID must be well formed and not yet taken, since plans are told apart by GUID
    // alone.
    if (!is_guid(copy.guid) || session.find(copy.guid) != nullptr) return error(kInvalidParameters);
    session.state().plans.push_back(copy);
    session.save();
    return ok(scheme_line(copy) + "\r\n");
  }

  ToolOutput change_name() {
    PowerSession session(machine_);
    SimPowerPlan* p = session.find(args_[1]);
    if (p == nullptr) return error(kDoesNotExist);
    p->name = args_[2];
    // Without a third argument the old description stays.
    if (args_.size() == 4) p->description = args_[3];
    session.save();
    return ok();
  }

  ToolOutput set_active() {
    PowerSession session(machine_);
    const SimPowerPlan* p = session.find(args_[1]);
    if (p == nullptr) return error(kDoesNotExist);
    // Stores the plan's own GUID, not the argument, which may be an alias or in upper case.
    session.state().active = p->guid;
    session.save();
    return ok();
  }

  ToolOutput remove() {
    PowerSession session(machine_);
    const SimPowerPlan* p = session.find(args_[1]);
    if (p == nullptr) return error(kDoesNotExist);
    // Keeps the active GUID from being left without its plan.
    if (p->guid == session.state().active) return error(kActiveCannotBeDeleted);
    // A copy, because p points into the vector that erase_if shifts while it still compares.
    const std::string guid = p->guid;
    std::erase_if(session.state().plans, [&](const SimPowerPlan& plan) { return plan.guid == guid; });
    session.save();
    return ok();
  }

  // Expects scheme, subgroup, setting and index, in that order; ac tells which half of the pair to
  // write.
  ToolOutput set_value(bool ac) {
    PowerSession session(machine_);
    SimPowerPlan* p = session.find(args_[1]);
    const SettingDef* def = find_setting(to_lower(args_[3]));
    // The setting must belong to the subgroup named, not merely exist.
    if (p == nullptr || def == nullptr || def->subgroup != to_lower(args_[2])) return error(kDoesNotExist);
    const auto index = parse_index(args_[4]);
    // Unreadable text and a value the setting does not take give the same error: 101 for a
    // processor state, or 4 for the four wireless modes.
    if (!index || !def->accepts(*index)) return error(kInvalidParameters);
    // Starts from the pair in effect, so the half not being set keeps its value. Setting the AC
    // minimum processor state to 50 on a plan without one stores 50 and 5.
    auto v = value_of(*p, *def);
    (ac ? v.first : v.second) = *index;
    p->values[std::string(def->guid)] = v;
    session.save();
    return ok();
  }

  // Prints a plan with its settings, narrowed by subgroup and setting. The filters are checked
  // before anything is written, so an unknown one gives an error and not an empty listing.
  ToolOutput query() {
    PowerSession session(machine_);
    const SimPowerPlan* p = session.find(args_.size() > 1 ? args_[1] : "SCHEME_CURRENT");
    if (p == nullptr) return error(kDoesNotExist);
    const std::string sub = args_.size() > 2 ? to_lower(args_[2]) : "";
    const std::string setting = args_.size() > 3 ? to_lower(args_[3]) : "";
    if (!sub.empty() && !is_known_subgroup(sub)) return error(kDoesNotExist);
    if (!setting.empty()) {
      const SettingDef* def = find_setting(setting);
      if (def == nullptr || def->subgroup != sub) return error(kDoesNotExist);
    }
    std::string out = scheme_line(*p) + "\r\n";
    for (const SubgroupDef& g : subgroups()) {
      // An empty filter lets every group through.
      if (!sub.empty() && g.guid != sub) continue;
      out += std::string(kSubgroupGuid.in(english_)) + std::string(g.guid) + "  (" + std::string(g.name.in(english_)) +
             ")\r\n";
      for (const SettingDef& s : settings()) {
        if (s.subgroup != g.guid || (!setting.empty() && s.guid != setting)) continue;
        out += describe(*p, s);
      }
      out += "\r\n";
    }
    return ok(out);
  }

  static bool is_known_subgroup(const std::string& guid) {
    for (const SubgroupDef& g : subgroups()) {
      if (g.guid == guid) return true;
    }
    return false;
  }

  // Writes the block of one setting: what it accepts, then its current values. Options are
  // numbered in decimal with three digits (002), but the current index is in hex (0x00000002), so
  // a reader must parse the two differently.
  std::string describe(const SimPowerPlan& p, const SettingDef& s) const {
    std::string out = std::string(kSettingGuid.in(english_)) + std::string(s.guid) + "  (" +
                      std::string(s.name.in(english_)) + ")\r\n";
    if (s.options.empty()) {
      out += std::string(kMinimum.in(english_)) + hex32(s.min) + "\r\n";
      out += std::string(kMaximum.in(english_)) + hex32(s.max) + "\r\n";
      out += std::string(kIncrement.in(english_)) + hex32(1) + "\r\n";
      out += std::string(kUnits.in(english_)) + std::string(s.unit) + "\r\n";
    } else {
      for (std::size_t i = 0; i < s.options.size(); ++i) {
        char index[24];
        std::snprintf(index, sizeof index, "%03zu", i);
        out += std::string(kPossibleIndex.in(english_)) + index + "\r\n";
        out += std::string(kPossibleName.in(english_)) + std::string(s.options[i].in(english_)) + "\r\n";
      }
    }
    const auto [ac, dc] = value_of(p, s);
    out += std::string(kCurrentAc.in(english_)) + hex32(ac) + "\r\n";
    out += std::string(kCurrentDc.in(english_)) + hex32(dc) + "\r\n\r\n";
    return out;
  }
};

}  // namespace

SimPowerState SimPower::state() {
  // The result is copied while the lock is still held. Nothing is saved, so reading alone never
  // creates the document.
  PowerSession session(machine_);
  return session.state();
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> SimPower::value(const std::string& plan_guid,
                                                                      const std::string& setting_guid) {
  // Goes through find(), so SCHEME_CURRENT works as the plan here too. None means an unknown plan
  // or setting; a known setting the plan does not hold gives the defaults.
  PowerSession session(machine_);
  const SimPowerPlan* p = session.find(plan_guid);
  const SettingDef* def = find_setting(to_lower(setting_guid));
  if (p == nullptr || def == nullptr) return std::nullopt;
  return value_of(*p, *def);
}

ToolOutput run_powercfg_emulator(const ProgramCall& call) { return Powercfg(call.machine, call.command.args).run(); }

}  // namespace quorvel::platform::sim
