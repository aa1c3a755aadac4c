#pragma once

// The names by which the program decides what it may touch. Every area that looks at running
// processes asks these lists and tests, and keeps none of its own: anti-cheat programs and
// games are never touched, Windows' own processes are never ended or frozen, and a game
// session never freezes the launchers, overlays and services that games and players rely on.
//
// The lists hold lower-case names; a running name is lower-cased with the full Unicode mapping
// before it is compared.

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace quorvel {

// Anti-cheat programs and the launcher services that carry them, compared whole.
inline constexpr auto anticheat_names = std::to_array<std::string_view>({
    "vgc.exe", "vgtray.exe", "vgm.exe", "riotclientservices.exe", "riotclientux.exe", "riotclientuxrender.exe",
    "riotclientcrashhandler.exe", "riot client.exe", "easyanticheat.exe", "easyanticheat_eos.exe",
    "easyanticheat_setup.exe", "easyanticheat_eos_setup.exe", "beservice.exe", "beservice_x64.exe",
    "eaanticheat.gameservice.exe", "eaanticheat.installer.exe", "faceit.exe", "faceitservice.exe",
    "faceitclient.exe", "eseaclient.exe", "esea client.exe", "sguard64.exe", "sguardsvc64.exe", "ace-tray.exe",
    "xigncode.exe", "gamemon.des", "gamemon64.des", "npggnt.des", "pnkbstra.exe", "pnkbstrb.exe", "mhyprot2.exe"});
static_assert(anticheat_names.size() == 31);

// Pieces of a name that mark an anti-cheat program wherever they appear.
inline constexpr auto anticheat_fragments = std::to_array<std::string_view>({
    "anticheat", "anti-cheat", "anti_cheat", "battleye", "vanguard", "faceit", "_be.exe", "_eac.exe",
    "eac_launcher"});
static_assert(anticheat_fragments.size() == 9);

// Windows' own processes: listed as protected, never ended, re-prioritised or frozen. The first
// four are the names the kernel's pseudo-processes carry, without an extension.
inline constexpr auto system_process_names = std::to_array<std::string_view>({
    "system", "registry", "secure system", "memory compression", "smss.exe", "csrss.exe", "wininit.exe",
    "winlogon.exe", "services.exe", "lsass.exe", "lsaiso.exe", "svchost.exe", "dwm.exe", "fontdrvhost.exe",
    "msmpeng.exe", "nissrv.exe", "securityhealthservice.exe", "sgrmbroker.exe", "audiodg.exe", "conhost.exe",
    "ctfmon.exe", "explorer.exe", "sihost.exe", "taskhostw.exe", "runtimebroker.exe", "searchhost.exe",
    "startmenuexperiencehost.exe", "shellexperiencehost.exe", "textinputhost.exe", "spoolsv.exe", "wudfhost.exe",
    "dllhost.exe", "lsm.exe", "msedgewebview2.exe", "wmiprvse.exe", "unsecapp.exe"});
static_assert(system_process_names.size() == 36);

// What a game session never freezes, whatever the freeze list says: launchers and their helpers
// and overlays, anti-cheat services, emulators' services, recording, streaming and voice tools,
// graphics and peripheral makers' services, and this program.
inline constexpr auto never_freeze_names = std::to_array<std::string_view>({
    "steam.exe", "steamwebhelper.exe", "steamservice.exe", "gameoverlayui.exe", "gameoverlayui64.exe",
    "epicgameslauncher.exe", "epicwebhelper.exe", "epiconlineserviceshost.exe", "epiconlineservicesuserhelper.exe",
    "eosoverlayrenderer-win64-shipping.exe", "battle.net.exe", "agent.exe", "blizzarderror.exe",
    "riotclientservices.exe", "riotclientux.exe", "riotclientuxrender.exe", "riot client.exe", "vgc.exe",
    "vgtray.exe", "eadesktop.exe", "eabackgroundservice.exe", "ealocalhostsvc.exe", "link2ea.exe", "upc.exe",
    "ubisoftconnect.exe", "uplaywebcore.exe", "ubisoftgamelauncher.exe", "ubisoftgamelauncher64.exe",
    "launcher.exe", "launcherpatcher.exe", "rockstarservice.exe", "socialclubhelper.exe",
    "rockstarerrorhandler.exe", "galaxyclient.exe", "galaxyclientservice.exe", "galaxycommunication.exe",
    "gog galaxy notifications renderer.exe", "xboxpcapp.exe", "xboxpcappft.exe", "xboxpctray.exe",
    "gamingservices.exe", "gamingservicesnet.exe", "fivem.exe", "minecraftlauncher.exe", "javaw.exe",
    "bsglauncher.exe", "bstksvc.exe", "hd-agent.exe", "hd-multiinstancemanager.exe", "ld9boxheadless.exe",
    "ld9boxsvc.exe", "dnmultiplayer.exe", "memuheadless.exe", "memusvc.exe", "crosvm.exe", "easyanticheat.exe",
    "easyanticheat_eos.exe", "beservice.exe", "eaanticheat.gameservice.exe", "faceit.exe", "faceitservice.exe",
    "gamebar.exe", "gamebarftserver.exe", "audiodg.exe", "quorvel.exe", "explorer.exe", "discord.exe", "rtss.exe",
    "rtsshooksloader64.exe", "msiafterburner.exe", "obs64.exe", "medal.exe", "ts3client_win64.exe", "teamspeak.exe",
    "nvcontainer.exe", "nvdisplay.container.exe", "nvidia app.exe", "nvidia overlay.exe", "nvidia share.exe",
    "nvsphelper64.exe", "radeonsoftware.exe", "amdrsserv.exe", "amdow.exe", "atieclxx.exe", "atiesrxx.exe",
    "igfxem.exe", "intelgraphicssoftware.exe", "rtkaudueservice64.exe", "rtkauduservice64.exe", "nahimicsvc64.exe",
    "lghub.exe", "lghub_agent.exe", "lghub_system_tray.exe", "logioptionsplus_agent.exe", "razer synapse 3.exe",
    "razer synapse service.exe", "razer synapse service process.exe", "razercentralservice.exe",
    "razerappengine.exe", "rzsdkservice.exe", "icue.exe", "corsair.service.exe", "steelseriesgg.exe",
    "steelseriesengine.exe", "steelseriesggclient.exe", "armourycrate.service.exe",
    "armourycrate.usersessionhelper.exe"});
static_assert(never_freeze_names.size() == 107);

// `lowered` (already lower case) is one of `anticheat_names` or holds one of
// `anticheat_fragments`. A name in capitals is not lowered here and does not match.
[[nodiscard]] bool is_anticheat_process(std::string_view lowered);

// The name, lower-cased, is a known game's executable (one of `profile_exes`, the game index's
// lower-case names) or an anti-cheat program.
[[nodiscard]] bool is_game_or_anticheat(std::string_view name, const std::set<std::string>& profile_exes);

// `lowered` is one of `system_process_names` / `never_freeze_names`.
[[nodiscard]] bool is_system_process_name(std::string_view lowered);
[[nodiscard]] bool is_never_freeze_name(std::string_view lowered);

}  // namespace quorvel
