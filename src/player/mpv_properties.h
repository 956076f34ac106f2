#pragma once

// Names of the libmpv properties the player reads, writes and observes, in
// one place. Options set once at creation are in media_player.cpp's table.
namespace MpvProperty {
inline constexpr char Pause[] = "pause";
inline constexpr char Mute[] = "mute";
inline constexpr char Volume[] = "volume";
inline constexpr char TimePos[] = "time-pos";
inline constexpr char CoreIdle[] = "core-idle";
inline constexpr char PausedForCache[] = "paused-for-cache";
inline constexpr char VideoOutParams[] = "video-out-params";
inline constexpr char EofReached[] = "eof-reached";
inline constexpr char IdleActive[] = "idle-active";
inline constexpr char SubText[] = "sub-text";
inline constexpr char SecondarySubText[] = "secondary-sub-text";
inline constexpr char PlaylistPos[] = "playlist-pos";
inline constexpr char FirstEntryId[] = "playlist/0/id";
inline constexpr char DecoderList[] = "decoder-list";
inline constexpr char VideoOutput[] = "vo";
inline constexpr char HardwareDecoding[] = "hwdec";
inline constexpr char VideoTrack[] = "vid";
inline constexpr char AudioTrack[] = "aid";
inline constexpr char SubtitleTrack[] = "sid";
} // namespace MpvProperty
