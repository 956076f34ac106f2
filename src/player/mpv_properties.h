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
inline constexpr char Seekable[] = "seekable";
inline constexpr char Duration[] = "duration";
inline constexpr char DemuxerCacheState[] = "demuxer-cache-state";
inline constexpr char FileFormat[] = "file-format";
inline constexpr char StreamRecord[] = "stream-record";
} // namespace MpvProperty

namespace MpvOption {
// What FFmpeg may open inside a stream (HLS lists, segments and keys,
// RTSP's transports): the network only, never a file a remote list names.
// "data" stays for keys and segments written into the list itself; it
// reads nothing but the list's own text. FFmpeg's picky extension check
// (present since the 2025 fixes) refuses segments named ".php" or ".jpg"
// even over HTTP; what it guarded against, a local file read in a chosen
// format, the list above already rules out.
inline constexpr char NetworkOnlyDemuxer[] = "seg_max_retry=5,strict=experimental,extension_picky=0,"
                                             "protocol_whitelist=[udp,rtp,tcp,tls,data,http,https,crypto]";
} // namespace MpvOption
