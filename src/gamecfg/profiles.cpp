/*
 * Builds two constant tables, the game profiles and the frame-rate hints, and answers lookups from
 * them. The profile builder first writes the wanted settings as separate lists, then copies them
 * into the table's rows, and last joins each row with its tips and menu steps by id. Both tables
 * are function-local statics, so each is built on its first use and kept until the process ends.
 * Only the id text links a hint to its profile, and some profiles have no hint row.
 */
#include <algorithm>
#include <cstdlib>

#include "gamecfg/game_profile.hpp"
#include "gamecfg/game_tips.hpp"

namespace quorvel::gamecfg {
namespace {

// A readable true for the fourth field of a setting. Rows that leave the field out keep its
// default, false, and so are not marked for adding.
constexpr bool kAddIfMissing = true;

// The lists below are locals that end with this function. Each row of the table holds its own
// copy, so one list can serve several files or games without the profiles sharing data at run
// time, but an edit to such a list reaches every row that names it.
std::vector<GameProfile> build_profiles() {
  using enum ConfigFormat;

  // The settings of each configuration file, in the order they are compared and applied.
  const std::vector<ProfileSetting> kCs2Video = {
      {"setting.videocfg_shadow_quality", "0", "Qualidade das sombras"},
      {"setting.videocfg_ao_detail", "0", "Oclusão de ambiente"},
      {"setting.msaa_samples", "0", "Anti-aliasing (MSAA)"},
      {"setting.r_csgo_cmaa_enable", "1", "Anti-aliasing leve (CMAA2)"},
      {"setting.videocfg_particle_detail", "0", "Partículas"},
      {"setting.shaderquality", "0", "Qualidade dos shaders"},
      {"setting.videocfg_fsr_detail", "0", "FSR (deixa a imagem borrada)"},
      {"setting.videocfg_hdr_detail", "3", "HDR em modo desempenho"},
      {"setting.r_texturefilteringquality", "3", "Filtro de textura (4x)"},
      {"setting.r_low_latency", "1", "NVIDIA Reflex / AMD Anti-Lag"},
      {"setting.mat_vsync", "0", "Sincronização vertical"},
  };
  // The "::" is part of the key's name: the address splits at its "/", giving section "Settings"
  // and name "EAresIntSettingName::MaterialQuality". The profile that uses this list is read only,
  // so these values end up as advice and the add flag leads to no edit. DisableDistortion is the
  // one "True" because the setting itself is worded as switching something off.
  const std::vector<ProfileSetting> kValorantRiotUserSettings = {
      {"Settings/EAresIntSettingName::MaterialQuality", "0", "Qualidade do material", kAddIfMissing},
      {"Settings/EAresIntSettingName::TextureQuality", "0", "Qualidade da textura", kAddIfMissing},
      {"Settings/EAresIntSettingName::DetailQuality", "0", "Qualidade dos detalhes", kAddIfMissing},
      {"Settings/EAresIntSettingName::UIQuality", "0", "Qualidade da interface", kAddIfMissing},
      {"Settings/EAresIntSettingName::BloomQuality", "0", "Bloom", kAddIfMissing},
      {"Settings/EAresBoolSettingName::DisableDistortion", "True", "Desligar distorção", kAddIfMissing},
      {"Settings/EAresBoolSettingName::ShadowsEnabled", "False", "Sombras projetadas", kAddIfMissing},
      {"Settings/EAresBoolSettingName::ImproveClarity", "False", "Melhorar nitidez", kAddIfMissing},
      {"Settings/EAresBoolSettingName::VignetteEnabled", "False", "Vinheta", kAddIfMissing},
  };
  // The section name contains slashes of its own. Because the address splits at the last "/", the
  // first row means section "/Script/ShooterGame.ShooterGameUserSettings", leading slash included,
  // and name "bUseVSync".
  const std::vector<ProfileSetting> kValorantGameUserSettings = {
      {"/Script/ShooterGame.ShooterGameUserSettings/bUseVSync", "False", "Sincronização vertical"},
      {"/Script/ShooterGame.ShooterGameUserSettings/bUseDynamicResolution", "False", "Resolução dinâmica"},
  };
  // Global illumination and reflections each appear twice, as a Desired... key in the game's own
  // section and as an sg. key in ScalabilityGroups. They are separate lines of the file, so
  // changing one wanted value does not change the other. View distance is the one sg. key not set
  // to 0; it stays at 2 so that distant players remain visible.
  const std::vector<ProfileSetting> kFortniteGameUserSettings = {
      {"D3DRHIPreference/PreferredRHI", "dx12", "Renderização: DirectX 12"},
      {"D3DRHIPreference/PreferredFeatureLevel", "es31", "Modo Desempenho (maior ganho de FPS)"},
      {"/Script/FortniteGame.FortGameUserSettings/bUseVSync", "False", "Sincronização vertical"},
      {"/Script/FortniteGame.FortGameUserSettings/bMotionBlur", "False", "Desfoque de movimento"},
      {"/Script/FortniteGame.FortGameUserSettings/bUseDynamicResolution", "False", "Resolução dinâmica"},
      {"/Script/FortniteGame.FortGameUserSettings/bUseNanite", "False", "Nanite"},
      {"/Script/FortniteGame.FortGameUserSettings/DesiredGlobalIlluminationQuality", "0", "Iluminação global (Lumen)"},
      {"/Script/FortniteGame.FortGameUserSettings/DesiredReflectionQuality", "0", "Reflexos (Lumen)"},
      {"ScalabilityGroups/sg.GlobalIlluminationQuality", "0", "Iluminação global"},
      {"ScalabilityGroups/sg.ReflectionQuality", "0", "Reflexos"},
      {"ScalabilityGroups/sg.ShadowQuality", "0", "Sombras"},
      {"ScalabilityGroups/sg.PostProcessQuality", "0", "Pós-processamento"},
      {"ScalabilityGroups/sg.EffectsQuality", "0", "Efeitos"},
      {"ScalabilityGroups/sg.ViewDistanceQuality", "2", "Distância de visão (média, para ver jogadores longe)"},
  };
  // The key is the whole first token of a line, "setting." prefix included, so a row without the
  // prefix would match nothing in lines of that form. The two sun shadow rows ask for a low level,
  // 1 and 512, where the other rows use 0 to switch an effect off.
  const std::vector<ProfileSetting> kApexVideoConfig = {
      {"setting.csm_coverage", "1", "Alcance das sombras do sol (baixo)"},
      {"setting.csm_cascade_res", "512", "Detalhe das sombras do sol (baixo)"},
      {"setting.volumetric_lighting", "0", "Iluminação volumétrica"},
      {"setting.ssao_enabled", "0", "Oclusão de ambiente"},
      {"setting.mat_vsync_mode", "0", "Sincronização vertical"},
      {"setting.cl_ragdoll_maxcount", "0", "Corpos com física"},
  };
  // Each address names the section SystemSettings, so a key of the same name under another header
  // is not meant. UseVsync has its own spelling here and differs from the bUseVSync of other
  // games; names are not interchangeable between the lists.
  const std::vector<ProfileSetting> kRocketLeagueSystemSettings = {
      {"SystemSettings/bAllowPostprocessMLAA", "False", "Anti-aliasing MLAA (pesado)"},
      {"SystemSettings/AmbientOcclusion", "False", "Oclusão de ambiente"},
      {"SystemSettings/DepthOfField", "False", "Profundidade de campo"},
      {"SystemSettings/Bloom", "False", "Bloom"},
      {"SystemSettings/bAllowLightShafts", "False", "Raios de luz"},
      {"SystemSettings/LensFlares", "False", "Reflexo de lente"},
      {"SystemSettings/MotionBlur", "False", "Desfoque de movimento"},
      {"SystemSettings/UseVsync", "False", "Sincronização vertical"},
  };
  // The escaped quotes belong to the value: the file must read graphicsPreset:"fast" with the
  // quotes, while graphicsMode takes a bare 0. Those two rows cover newer and older game versions
  // of the same choice. The add flag is for Ini only, so a key that the player's version does not
  // have is not created. A maxFps of 260 means no limit, not a cap at 260.
  const std::vector<ProfileSetting> kMinecraftOptions = {
      {"maxFps", "260", "FPS ilimitado"},
      {"enableVsync", "false", "Sincronização vertical"},
      {"graphicsPreset", "\"fast\"", "Gráficos rápidos (1.21.11+)"},
      {"graphicsMode", "0", "Gráficos rápidos (até 1.21.10)"},
      {"renderDistance", "10", "Distância de renderização"},
      {"entityShadows", "false", "Sombras de entidades"},
      {"biomeBlendRadius", "1", "Mistura de biomas"},
      {"inactivityFpsLimit", "\"minimized\"", "Não limitar FPS quando parado"},
  };
  // These keys are looked up in the name attribute and not as element names. In an element such as
  // <int name="FramerateCap">60</int> the value is the 60 between the tags, and the wanted value
  // is 240.
  const std::vector<ProfileSetting> kRobloxBasicSettings = {
      {"FramerateCap", "240", "Limite de FPS (240 é o máximo oficial)"},
      {"SavedQualityLevel", "1", "Qualidade gráfica (mínima)"},
  };
  // The value 1 for dota_cheap_water is not an exception to the low settings around it: this key
  // turns the simpler water on, so 1 is the light choice and 0 would be the heavy one.
  const std::vector<ProfileSetting> kDota2Video = {
      {"setting.cl_globallight_shadow_mode", "0", "Sombras"},
      {"setting.r_ssao", "0", "Oclusão de ambiente"},
      {"setting.r_deferred_simple_light", "0", "Iluminação do mundo"},
      {"setting.r_deferred_specular", "0", "Brilho especular"},
      {"setting.r_deferred_height_fog", "0", "Névoa"},
      {"setting.r_grass_quality", "0", "Grama"},
      {"setting.dota_cheap_water", "1", "Água simples"},
      {"setting.dota_ambient_creatures", "0", "Criaturas do cenário"},
      {"setting.dota_ambient_cloth", "0", "Simulação de tecidos"},
      {"setting.mat_vsync", "0", "Sincronização vertical"},
  };
  // Used by both the gta5 and the fivem rows, each with its own path. The keys are element names,
  // matched whole: the "<" must stand directly before the name and a blank, tab, "/" or ">"
  // directly after it, so "MSAA" does not hit <ReflectionMSAA ...>. Values are texts and keep the
  // notation of their element, hence "0.000000", "false" and "0" side by side.
  const std::vector<ProfileSetting> kGta5Settings = {
      {"MaxLodScale", "0.000000", "Distância estendida (pesa muito)"},
      {"GrassQuality", "0", "Grama"},
      {"MSAA", "0", "Anti-aliasing (MSAA)"},
      {"ReflectionMSAA", "0", "MSAA dos reflexos"},
      {"PostFX", "0", "Pós-processamento"},
      {"ParticleQuality", "0", "Partículas"},
      {"Shadow_SoftShadows", "0", "Sombras suaves"},
      {"SSAO", "0", "Oclusão de ambiente"},
      {"Shadow_LongShadows", "false", "Sombras longas"},
      {"HdStreamingInFlight", "false", "Streaming em alta definição durante o voo"},
      {"VSync", "0", "Sincronização vertical"},
      {"DX_Version", "2", "DirectX 11 (o mais rápido)"},
  };
  // Kept apart from the longer list above although both hold VSync, so that an edit to the older
  // game's settings leaves this one alone.
  const std::vector<ProfileSetting> kGta5EnhancedSettings = {
      {"VSync", "0", "Sincronização vertical"},
  };
  // The index after "@" is part of the key, so DxrMode@0 and DxrMode@1 are two lines that each
  // need a row, and SkipIntro is addressed at index 1. In a line such as "DxrMode@0;5 = On //
  // text" the value is just "On"; what follows " //" is kept out of it. The profile lists two
  // files, ending in txt0 and txt1, and both use these same rows.
  const std::vector<ProfileSetting> kCodPlayerSettings = {
      {"ConfigCloudStorageEnabled@0", "false", "Não deixar a nuvem desfazer os ajustes"},
      {"ShaderQuality@0", "Low", "Qualidade dos shaders"},
      {"VolumetricQuality@0", "QUALITY_LOW", "Efeitos volumétricos"},
      {"ShadowQuality@0", "Very_Low", "Sombras"},
      {"SSRQuality@0", "Off", "Reflexos em tela"},
      {"WeatherGridVolumesQuality@0", "Off", "Volumes de clima"},
      {"DxrMode@0", "Off", "Ray tracing"},
      {"DxrMode@1", "Off", "Ray tracing (2)"},
      {"VSync@0", "disabled", "Sincronização vertical"},
      {"VSyncInMenu@0", "disabled", "Sincronização vertical no menu"},
      {"DepthOfField@0", "false", "Profundidade de campo"},
      {"EnableVelocityBasedBlur@0", "false", "Desfoque de movimento"},
      {"EnableOfflineGameUpdater@0", "true", "Pré-carregar shaders"},
      {"SkipIntro@1", "true", "Pular vídeo de abertura"},
  };
  // The first row selects the custom quality level, and the rows after it give the values in the
  // CUSTOM_QUALITY section, so the two parts belong together. The percentages are plain label text
  // from which nothing is calculated.
  const std::vector<ProfileSetting> kR6GameSettings = {
      {"QUALITY/OverallQualityLevelName", "Custom", "Qualidade personalizada"},
      {"CUSTOM_QUALITY/Reflection", "0", "Reflexos (~+17%)"},
      {"CUSTOM_QUALITY/AO", "0", "Oclusão de ambiente (~+12%)"},
      {"CUSTOM_QUALITY/LensEffects", "0", "Efeitos de lente"},
      {"CUSTOM_QUALITY/DOF", "0", "Profundidade de campo"},
      {"CUSTOM_QUALITY/VFX", "0", "Efeitos visuais"},
      {"DISPLAY_SETTINGS/VSync", "0", "Sincronização vertical"},
  };
  // With the add flag on each row, a file that has the header [Render.13] but no SSAOEnabled line
  // still counts, and applying adds the line. Without that header there is no place to add to. The
  // dot in the section name has no special meaning, since Ini addresses split only at "/". Fog and
  // shadows are set to 1, the rest to 0.
  const std::vector<ProfileSetting> kOverwatchSettings = {
      {"Render.13/SSLRDetailLevel", "0", "Reflexos dinâmicos (maior ganho)", kAddIfMissing},
      {"Render.13/LocalFogDetail", "1", "Névoa local", kAddIfMissing},
      {"Render.13/DirectionalShadowDetail", "1", "Sombras", kAddIfMissing},
      {"Render.13/SSAOEnabled", "0", "Oclusão de ambiente", kAddIfMissing},
      {"Render.13/LocalReflections", "0", "Reflexos locais", kAddIfMissing},
      {"Render.13/VerticalSyncEnabled", "0", "Sincronização vertical", kAddIfMissing},
      {"Render.13/TripleBufferingEnabled", "0", "Buffer triplo", kAddIfMissing},
  };
  // None of these keys holds a "/", so they address the lines before the first section header; the
  // same name under a header would not count. For TARGET_FRAME_RATE the 0 removes the 60 FPS limit
  // and does not ask for zero frames. The three paths of the eafc profile share this list.
  const std::vector<ProfileSetting> kEafcSetup = {
      {"STRAND_BASED_HAIR", "0", "Cabelo realista (o que mais pesa)"},
      {"DYNAMIC_AO_QUALITY", "0", "Oclusão de ambiente"},
      {"CROWD_QUALITY", "0", "Torcida"},
      {"GRASS_QUALITY", "0", "Grama"},
      {"CLOTH_QUALITY", "0", "Tecidos"},
      {"MOTION_BLUR", "0", "Desfoque de movimento"},
      {"WAITFORVSYNC", "0", "Sincronização vertical"},
      {"TARGET_FRAME_RATE", "0", "Destravar limite de 60 FPS"},
  };
  // Post-processing and view distance stay one step above 0. As the pubg profile is read only,
  // these values are shown for the user to set and not written to the file.
  const std::vector<ProfileSetting> kPubgGameUserSettings = {
      {"ScalabilityGroups/sg.ShadowQuality", "0", "Sombras"},
      {"ScalabilityGroups/sg.PostProcessQuality", "1", "Pós-processamento"},
      {"ScalabilityGroups/sg.FoliageQuality", "0", "Vegetação"},
      {"ScalabilityGroups/sg.EffectsQuality", "0", "Efeitos"},
      {"ScalabilityGroups/sg.ViewDistanceQuality", "1", "Distância de visão"},
  };
  // The section and key names are the same as in other ScalabilityGroups lists, but the values are
  // chosen per game: shadows stay at 1 here, while the Fortnite list sets them to 0.
  const std::vector<ProfileSetting> kMarvelRivalsGameUserSettings = {
      {"ScalabilityGroups/sg.GlobalIlluminationQuality", "0", "Iluminação global (maior ganho)"},
      {"ScalabilityGroups/sg.ReflectionQuality", "0", "Reflexos"},
      {"ScalabilityGroups/sg.ShadowQuality", "1", "Sombras"},
      {"ScalabilityGroups/sg.PostProcessQuality", "0", "Pós-processamento"},
      {"ScalabilityGroups/sg.EffectsQuality", "0", "Efeitos"},
  };
  const std::vector<ProfileSetting> kWarframeEe = {
      {"*/Graphics.AutoDetectGraphicsSettings", "0", "Detectar gráficos sozinho (desligado mantém os seus)"},
      {"*/Graphics.EnableMotionBlur", "0", "Desfoque de movimento"},
      {"*/Graphics.EnableVolumetricLighting", "0", "Iluminação volumétrica"},
      {"*/Graphics.EnableGlare", "0", "Brilho (glare)"},
  };
  // The "*" covers exactly one non-empty part, so "bst.instance.*.cpus" matches
  // "bst.instance.Abc.cpus" for each instance in the file, but not a key with five parts. The
  // values in braces must be filled before they are compared or written. With 8 logical processors
  // and 16 GiB they become 4, 4096, 1 and 120; with 4 processors and 8 GiB they become 2, 3072, 0
  // and 60.
  const std::vector<ProfileSetting> kBlueStacksConf = {
      {"bst.instance.*.cpus", "{ff_cpus}", "Núcleos do processador para o emulador"},
      {"bst.instance.*.ram", "{ff_ram}", "Memória para o emulador (MB)"},
      {"bst.instance.*.enable_high_fps", "{ff_hifps}", "Alta taxa de quadros (1 = ligada)"},
      {"bst.instance.*.max_fps", "{ff_fps}", "FPS máximo"},
      {"bst.instance.*.enable_vsync", "0", "Sincronização vertical"},
      {"bst.prefer_dedicated_gpu", "1", "Preferir a placa de vídeo dedicada"},
  };

  // Designated initializers must follow the order in which GameProfile declares its fields. A
  // field left out stays empty and cannot identify the game: deadlock, rust and deltaforce have no
  // name key, and the two freefire rows have only an executable name. A row without files is
  // marked read only; valorant, cod, pubg and marvelrivals are read only too but keep their files,
  // whose values serve as advice. The paths are raw strings, so their backslashes are not doubled.
  // A new row also needs an advice row with the same id, or the loop below ends the process.
  std::vector<GameProfile> table = {
      /* 1 */ {.id = "cs2", .steam_app_ids = {"730"}, .name_keys = {"counter-strike 2"}, .exe_names = {"cs2.exe"},
               .files = {{R"(%STEAM%\userdata\*\730\local\cfg\cs2_video.txt)", kCs2Video, QuotedPairs}}},
      /* 2 */ {.id = "valorant", .name_keys = {"valorant"}, .exe_names = {"VALORANT.exe", "VALORANT-Win64-Shipping.exe"},
               .files = {{R"(%LOCALAPPDATA%\VALORANT\Saved\Config\*\Windows\RiotUserSettings.ini)", kValorantRiotUserSettings, Ini},
                         {R"(%LOCALAPPDATA%\VALORANT\Saved\Config\*\Windows\GameUserSettings.ini)", kValorantGameUserSettings, Ini}},
               .read_only = true},
      /* 3 */ {.id = "league", .name_keys = {"league of legends"}, .exe_names = {"League of Legends.exe"}, .read_only = true},
      /* 4 */ {.id = "fortnite", .name_keys = {"fortnite"}, .exe_names = {"FortniteClient-Win64-Shipping.exe"},
               .files = {{R"(%LOCALAPPDATA%\FortniteGame\Saved\Config\WindowsClient\GameUserSettings.ini)", kFortniteGameUserSettings, Ini}},
               .epic_app_name = "Fortnite"},
      /* 5 */ {.id = "apex", .steam_app_ids = {"1172470"}, .name_keys = {"apex legends"}, .exe_names = {"r5apex.exe", "r5apex_dx12.exe"},
               .files = {{R"(%SAVEDGAMES%\Respawn\Apex\local\videoconfig.txt)", kApexVideoConfig, QuotedPairs}}},
      /* 6 */ {.id = "rocketleague", .steam_app_ids = {"252950"}, .name_keys = {"rocket league"}, .exe_names = {"RocketLeague.exe"},
               .files = {{R"(%DOCUMENTS%\My Games\Rocket League\TAGame\Config\TASystemSettings.ini)", kRocketLeagueSystemSettings, Ini}},
               .epic_app_name = "Sugar"},
      /* 7 */ {.id = "minecraft", .name_keys = {"minecraft"}, .exe_names = {"javaw.exe"},
               .files = {{R"(%APPDATA%\.minecraft\options.txt)", kMinecraftOptions, ColonPairs}}},
      /* 8 */ {.id = "roblox", .name_keys = {"roblox"}, .exe_names = {"RobloxPlayerBeta.exe"},
               .files = {{R"(%LOCALAPPDATA%\Roblox\GlobalBasicSettings_13.xml)", kRobloxBasicSettings, XmlNamedElement}}},
      /* 9 */ {.id = "dota2", .steam_app_ids = {"570"}, .name_keys = {"dota 2"}, .exe_names = {"dota2.exe"},
               .files = {{R"(%STEAM%\userdata\*\570\local\cfg\video.txt)", kDota2Video, QuotedPairs}},
               .launch_options = "+fps_max 0"},
      /* 10 */ {.id = "gta5", .steam_app_ids = {"271590"}, .name_keys = {"grand theft auto v"}, .exe_names = {"GTA5.exe"},
                .files = {{R"(%DOCUMENTS%\Rockstar Games\GTA V\settings.xml)", kGta5Settings, XmlValueAttribute}}},
      /* 11 */ {.id = "gta5enhanced", .steam_app_ids = {"3240220"},
                // The full name too: it holds the older game's key, and the longer key wins.
                .name_keys = {"gta v enhanced", "gtav enhanced", "grand theft auto v enhanced"},
                .exe_names = {"GTA5_Enhanced.exe"},
                .files = {{R"(%DOCUMENTS%\Rockstar Games\GTAV Enhanced\settings.xml)", kGta5EnhancedSettings, XmlValueAttribute}}},
      /* 12 */ {.id = "fivem", .name_keys = {"fivem"}, .exe_names = {"FiveM.exe"},
                .files = {{R"(%APPDATA%\CitizenFX\gta5_settings.xml)", kGta5Settings, XmlValueAttribute}}},
      /* 13 */ {.id = "cod", .steam_app_ids = {"1938090", "3606480"}, .name_keys = {"call of duty"}, .exe_names = {"cod.exe"},
                .files = {{R"(%LOCALAPPDATA%\Activision\Call of Duty\players\s.1.0.cod25.txt0)", kCodPlayerSettings, AtIndexedLines},
                          {R"(%LOCALAPPDATA%\Activision\Call of Duty\players\s.1.0.cod25.txt1)", kCodPlayerSettings, AtIndexedLines}},
                .read_only = true},
      /* 14 */ {.id = "r6", .steam_app_ids = {"359550"}, .name_keys = {"rainbow six"}, .exe_names = {"RainbowSix.exe"},
                .files = {{R"(%DOCUMENTS%\My Games\Rainbow Six - Siege\*\GameSettings.ini)", kR6GameSettings, Ini}}},
      /* 15 */ {.id = "overwatch", .steam_app_ids = {"2357570"}, .name_keys = {"overwatch"}, .exe_names = {"Overwatch.exe"},
                .files = {{R"(%DOCUMENTS%\Overwatch\Settings\Settings_v0.ini)", kOverwatchSettings, Ini}}},
      /* 16 */ {.id = "eafc", .steam_app_ids = {"4080220", "3405690", "2669320"}, .name_keys = {"ea sports fc", "fc 26", "fc 27"},
                .exe_names = {"FC27.exe", "FC26.exe", "FC25.exe"},
                .files = {{R"(%LOCALAPPDATA%\EA SPORTS FC 26\fcsetup.ini)", kEafcSetup, Ini},
                          {R"(%LOCALAPPDATA%\EA SPORTS FC 27\fcsetup.ini)", kEafcSetup, Ini},
                          {R"(%DOCUMENTS%\FC 27\fcsetup.ini)", kEafcSetup, Ini}}},
      /* 17 */ {.id = "pubg", .steam_app_ids = {"578080"}, .name_keys = {"pubg"}, .exe_names = {"TslGame.exe"},
                .files = {{R"(%LOCALAPPDATA%\TslGame\Saved\Config\WindowsNoEditor\GameUserSettings.ini)", kPubgGameUserSettings, Ini}},
                .read_only = true},
      /* 18 */ {.id = "marvelrivals", .steam_app_ids = {"2767030"}, .name_keys = {"marvel rivals"},
                .exe_names = {"Marvel-Win64-Shipping.exe", "Marvel.exe"},
                .files = {{R"(%LOCALAPPDATA%\Marvel\Saved\Config\Windows\GameUserSettings.ini)", kMarvelRivalsGameUserSettings, Ini}},
                .read_only = true},
      /* 19 */ {.id = "bf6", .steam_app_ids = {"2807960"}, .name_keys = {"battlefield 6", "battlefield™ 6"}, .exe_names = {"bf6.exe"},
                .read_only = true},
      /* 20 */ {.id = "deadlock", .steam_app_ids = {"1422450"}, .exe_names = {"deadlock.exe"}, .read_only = true},
      /* 21 */ {.id = "rust", .steam_app_ids = {"252490"}, .exe_names = {"RustClient.exe"}, .read_only = true},
      /* 22 */ {.id = "tarkov", .steam_app_ids = {"3932890"}, .name_keys = {"escape from tarkov"},
                .exe_names = {"EscapeFromTarkov.exe", "EscapeFromTarkovArena.exe"}, .read_only = true},
      /* 23 */ {.id = "thefinals", .steam_app_ids = {"2073850"}, .name_keys = {"the finals"},
                .exe_names = {"Discovery.exe", "Discovery-Win64-Shipping.exe"}, .read_only = true},
      /* 24 */ {.id = "efootball", .steam_app_ids = {"1665460"}, .name_keys = {"efootball"}, .exe_names = {"eFootball.exe"},
                .read_only = true},
      /* 25 */ {.id = "deltaforce", .steam_app_ids = {"2507950"},
                .exe_names = {"DeltaForceClient-Win64-Shipping.exe", "DeltaForceClient.exe"}, .read_only = true},
      /* 26 */ {.id = "abi", .steam_app_ids = {"2073620"}, .name_keys = {"arena breakout"}, .exe_names = {"UAGame.exe", "TSI.exe"},
                .read_only = true},
      /* 27 */ {.id = "warframe", .steam_app_ids = {"230410"}, .name_keys = {"warframe"}, .exe_names = {"Warframe.x64.exe"},
                .files = {{R"(%LOCALAPPDATA%\Warframe\EE.cfg)", kWarframeEe, Ini}}},
      /* 28 */ {.id = "freefire_bs", .exe_names = {"HD-Player.exe"},
                .files = {{R"(%PROGRAMDATA%\BlueStacks_nxt\bluestacks.conf)", kBlueStacksConf, DottedKeys},
                          {R"(%PROGRAMDATA%\BlueStacks_msi5\bluestacks.conf)", kBlueStacksConf, DottedKeys}}},
      /* 29 */ {.id = "freefire_ld", .exe_names = {"dnplayer.exe"}, .read_only = true},
  };

  // Not const, because the loop moves the texts out of it; what is left afterwards is thrown away
  // with the function.
  std::vector<GameAdvice> advice = game_advice();
  for (GameProfile& profile : table) {
    // The search goes by id from the front each time, so the result does not depend on both tables
    // having the same order. If two advice rows had one id, the first would be used; if two
    // profiles had one id, the second would find texts already moved away, so ids must stay
    // unique.
    const auto it = std::find_if(advice.begin(), advice.end(),
                                 [&](const GameAdvice& a) { return a.profile_id == profile.id; });
    // This check also holds in release builds, as it is not an assert, and strikes at the first
    // call of game_profiles(). The opposite case, advice whose id matches no profile, passes
    // unnoticed.
    if (it == advice.end()) std::abort();  // every profile has tips; a missing row is a build mistake
    // Both fields are replaced as a whole, so tips or menu steps written directly into a row of
    // the table above would be lost here.
    profile.tips = std::move(it->tips);
    profile.menu = std::move(it->menu);
  }
  return table;
}

// The id only refers to its characters and does not own them. That works for the string literals
// below, but a row made from a temporary string would be left pointing at freed memory. The texts
// inside the hint are owned.
struct HintRow {
  std::string_view id;
  FpsLimitHint hint;
};

// Short words for true and false that keep the flag columns of the hint rows easy to scan.
constexpr bool yes = true;
constexpr bool no = false;

// The fields are given by position, so the order in the line below must match FpsLimitHint, and a
// swap of two flags would still compile. A {} in a text column is an absent option, not an empty
// text, whereas the "{}" inside "+fps_max {}" is ordinary text marking the cap's place: a cap of
// 141 gives "+fps_max 141". The r6 row reads as a menu path, the Ini key FPSLimit, no launch
// option, Reflex, no Anti-Lag 2, and a freely chosen limit. The profiles gta5, fivem, efootball,
// freefire_bs and freefire_ld have no row.
const std::vector<HintRow>& hint_table() {
  // id, {cap_menu, config_key, launch_template, reflex, anti_lag2, cap_fixed_values}
  static const std::vector<HintRow> rows = {
      {"cs2", {"Vídeo > Avançado > FPS máximo no jogo", {}, {}, yes, yes, no}},
      {"valorant", {"Vídeo > Geral > Limitar FPS sempre", {}, {}, yes, no, no}},
      {"league", {"Vídeo > Limite de taxa de quadros", {}, {}, no, no, yes}},
      {"fortnite", {"Vídeo > Taxa de quadros máxima", {}, {}, yes, no, yes}},
      {"apex", {{}, {}, "+fps_max {}", yes, no, no}},
      {"rocketleague", {"Vídeo > Taxa de quadros", {}, {}, no, no, yes}},
      {"minecraft", {"Opções > Gráficos > Taxa de quadros máxima", {}, {}, no, no, no}},
      {"roblox", {"Configurações > Limite de quadros", {}, {}, no, no, yes}},
      {"dota2", {"Vídeo > FPS máximo", {}, {}, no, yes, no}},
      {"gta5enhanced", {{}, {}, {}, yes, no, no}},
      {"cod", {"Gráficos > Limite personalizado de taxa de quadros", {}, {}, yes, yes, no}},
      {"r6", {"Exibição > Limite de FPS", "FPSLimit", {}, yes, no, no}},
      {"overwatch", {"Vídeo > Limitar FPS > Personalizado", {}, {}, yes, no, no}},
      {"eafc", {"Configurações de vídeo > Taxa de quadros", {}, {}, no, no, yes}},
      {"pubg", {"Gráficos > Limite de FPS no jogo", {}, {}, yes, no, yes}},
      {"marvelrivals", {"Exibição > Limite de quadros", {}, {}, yes, no, yes}},
      {"bf6", {"Exibição > Limite de taxa de quadros", {}, {}, yes, no, no}},
      {"deadlock", {"Vídeo > FPS máximo", {}, {}, yes, yes, no}},
      {"rust", {{}, {}, {}, yes, no, no}},
      {"tarkov", {"Gráficos > Limite de FPS no jogo", {}, {}, yes, no, no}},
      {"thefinals", {"Vídeo > Limite de taxa de quadros", {}, {}, yes, no, no}},
      {"deltaforce", {"Gráficos > Limite de FPS", {}, {}, yes, no, no}},
      {"abi", {"Gráficos > Limite de FPS", {}, {}, no, no, yes}},
      {"warframe", {"Exibição > Limite de taxa de quadros", {}, {}, no, no, no}},
  };
  return rows;
}

}  // namespace

std::span<const GameProfile> game_profiles() {
  // If several threads arrive first together, one builds the table and the others wait for it. The
  // vector is const and never grows, so the returned span and references to its rows stay valid
  // until static objects are destroyed at exit.
  static const std::vector<GameProfile> table = build_profiles();
  return table;
}

// Returns a copy, so a caller may change its hint without touching the table. The walk over a few
// dozen short ids needs no index.
FpsLimitHint fps_limit_hint(std::string_view profile_id) {
  for (const HintRow& row : hint_table()) {
    if (row.id == profile_id) return row.hint;
  }
  // An unknown id and a known profile without a hint row look the same to the caller; both compare
  // equal to FpsLimitHint{}.
  return {};
}

}  // namespace quorvel::gamecfg
