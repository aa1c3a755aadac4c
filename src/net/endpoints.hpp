#pragma once

// The outside endpoints the network tests measure and the names the DNS test asks for. They
// are configuration: change them here when a provider moves its endpoints.

#include <array>
#include <string_view>

namespace quorvel {

// The cloud provider's São Paulo region: its UDP ping beacon (answers each datagram with the
// same bytes) and a host of the region that answers ICMP echo.
inline constexpr std::string_view kSaoPauloUdpEndpoint = "gamelift-ping.sa-east-1.api.aws:7770";
inline constexpr std::string_view kSaoPauloIcmpHost = "ec2.sa-east-1.amazonaws.com";

// Two addresses of the game platform's São Paulo servers, tried in this order.
inline constexpr std::array<std::string_view, 2> kValveSaoPauloAddresses = {"155.133.227.2", "155.133.227.3"};

// The game publisher's Brazilian ping host.
inline constexpr std::string_view kEpicBrazilPingHost = "ping-sa.qos.epicgames.com";

// Ten popular names, one per kind of site the PC reaches every day; position i is part of the
// query id of the DNS test.
inline constexpr std::array<std::string_view, 10> kDnsTestNames = {
    "www.google.com",          // web search
    "www.youtube.com",         // video
    "store.steampowered.com",  // game store
    "www.epicgames.com",       // game store and publisher
    "www.riotgames.com",       // game publisher
    "discord.com",             // chat
    "www.twitch.tv",           // streaming
    "www.netflix.com",         // streaming
    "www.ea.com",              // game publisher
    "www.microsoft.com",       // the operating system's vendor
};

}  // namespace quorvel
