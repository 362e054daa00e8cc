/*
 * Opens an AVI file with the FFmpeg libraries and hands out its pictures one by one, either as
 * palette indexes or as packed RGB, each with a start time and a duration in milliseconds. Open
 * checks the file, picks the video stream and prepares the decoder; every resource lives in Impl,
 * whose destructor releases it. Next pumps packets into the decoder until a picture comes out, and
 * Convert copies that picture into the caller's Frame and works out its timing. The first failure
 * while stepping is stored in Impl and ends playback for good.
 */
#include "platform/video/video_clip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace plat::video {

namespace {

// Zero-filled first, so the buffer is a valid string whatever av_strerror does with an unknown
// code.
std::string AvText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Our own messages say what went wrong; the library's log lines would only
// repeat it on stderr.
void QuietLibraryLog() {
  // The log level is global to the process, so one call is enough; call_once also covers clips
  // opened from several threads.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string CutText(const std::filesystem::path& file, uint64_t promised) {
  std::error_code ec;
  return "the file is cut short (" + std::to_string(std::filesystem::file_size(file, ec)) + " of its " +
         std::to_string(promised) + " bytes)";
}

// The lower bound of 1 keeps a zero or negative time from giving a frame no duration at all.
uint32_t ClampFrameMs(int64_t ms) { return static_cast<uint32_t>(std::clamp<int64_t>(ms, 1, kMaxFrameMs)); }

}  // namespace

std::vector<uint8_t> Frame::ToRgb() const {
  if (kind == PixelKind::kRgb24) return pixels;
  // Starts all zero, so if pixels is shorter than width * height, the rest of the picture stays
  // black.
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n && i < pixels.size(); ++i) {
    const uint32_t c = palette[pixels[i]];
    // Palette entries are 0xRRGGBB: 0x102030 is written as the bytes 0x10, 0x20, 0x30.
    out[3 * i] = static_cast<uint8_t>(c >> 16);
    out[3 * i + 1] = static_cast<uint8_t>(c >> 8);
    out[3 * i + 2] = static_cast<uint8_t>(c);
  }
  return out;
}

const char* ClipErrorName(ClipError e) {
  switch (e) {
    case ClipError::kNone: return "no error";
    case ClipError::kNotFound: return "the clip's file does not exist";
    case ClipError::kUnreadable: return "the clip's file cannot be read";
    case ClipError::kWrongFormat: return "the file is not an AVI video clip";
    case ClipError::kUnsupported: return "the clip's video codec cannot be decoded";
    case ClipError::kTooLarge: return "the clip's frame size is out of range";
    case ClipError::kDamaged: return "the clip is damaged";
    case ClipError::kTruncated: return "the clip's file is cut short";
  }
  return "unknown error";
}

struct Clip::Impl {
  std::string name;  // for messages
  Options options;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
  int stream = -1;
  int width = 0, height = 0;
  // Frame count given by the file; 0 means it gives none, which turns off the completeness check
  // in Next.
  int declared = 0;
  uint32_t intervalMs = 66;
  AVRational timeBase{1, 1000};
  // Time stamp of the first delivered frame, the zero point for all later start times.
  int64_t firstPts = AV_NOPTS_VALUE;
  uint32_t lastStartMs = 0;
  int delivered = 0;
  // Packets read from the video stream, including dropped and corrupt ones, so it can run ahead of
  // delivered.
  int packets = 0;
  // Set once the file is used up and the decoder is only giving back what it still holds.
  bool flushing = false;
  // False until the first frame fixes kind; later frames must match it.
  bool haveKind = false;
  PixelKind kind = PixelKind::kIndexed8;
  ClipError error = ClipError::kNone;
  std::string errorText;

  // Also runs when Open gives up halfway; each of these calls accepts a pointer that is still
  // null.
  ~Impl() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  // Returns kFailed so that callers can record the error and leave in one statement.
  Step Fail(ClipError e, const std::string& why) {
    error = e;
    errorText = name + ": " + why;
    return Step::kFailed;
  }

  Step Convert(Frame& out);
  Step Next(Frame& out);
};

Clip::Clip(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Clip::~Clip() = default;

std::unique_ptr<Clip> Clip::Open(const std::filesystem::path& file, ClipError* error, std::string* text) {
  return Open(file, Options{}, error, text);
}

// Returns null on failure. Both error and text may be null; on success *error becomes kNone, while
// *text is left as it was.
std::unique_ptr<Clip> Clip::Open(const std::filesystem::path& file, const Options& options, ClipError* error,
                                 std::string* text) {
  QuietLibraryLog();
  auto impl = std::make_unique<Impl>();
  impl->name = file.string();
  impl->options = options;
  auto fail = [&](ClipError e, const std::string& why) -> std::unique_ptr<Clip> {
    if (error) *error = e;
    if (text) *text = impl->name + ": " + why;
    return nullptr;
  };

  std::error_code ec;
  const auto st = std::filesystem::status(file, ec);
  // Tested before ec, because a missing file can set ec as well and would then be reported as
  // unreadable.
  if (st.type() == std::filesystem::file_type::not_found) return fail(ClipError::kNotFound, "no such file");
  if (ec) return fail(ClipError::kUnreadable, "cannot be read (" + ec.message() + ")");
  // A pipe or device would block or never end; a clip is a plain file.
  if (st.type() != std::filesystem::file_type::regular) return fail(ClipError::kUnreadable, "is not a plain file");

  // A RIFF header that promises more than the file holds: the file was cut.
  bool cut = false;
  uint64_t promised = 0;
  if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
    unsigned char head[12] = {};
    if (std::fread(head, 1, sizeof head, in) == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "AVI ", 4) == 0) {
      // The size field is little-endian and leaves out the 8 bytes of tag and size before it:
      // bytes F8 0F 00 00 give 4088, so 4096 in all. The 64-bit sum cannot wrap.
      promised = 8 + (uint64_t(head[4]) | uint64_t(head[5]) << 8 | uint64_t(head[6]) << 16 | uint64_t(head[7]) << 24);
      // This only chooses the error when opening fails below. A cut file that still opens is
      // played, and Next reports the shortage when it gets there.
      cut = promised > std::filesystem::file_size(file, ec) && !ec;
    }
    std::fclose(in);
  }

  // Only the AVI reader, and only the file itself: a file that merely looks
  // like a playlist or a list of other files never makes us open anything else.
  const AVInputFormat* avi = av_find_input_format("avi");
  if (!avi) return fail(ClipError::kUnsupported, "this system has no AVI reader");
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  // With the explicit prefix, a colon in the file name is not taken for the end of a protocol
  // name.
  const std::string url = "file:" + file.string();
  int r = avformat_open_input(&impl->format, url.c_str(), avi, &opts);
  // The open call leaves the options it did not use in the dictionary, so it is freed on success
  // and failure alike.
  av_dict_free(&opts);
  if (r < 0) {
    impl->format = nullptr;
    if (r == AVERROR(ENOENT)) return fail(ClipError::kNotFound, "no such file");
    if (r == AVERROR(EACCES) || r == AVERROR(EPERM) || r == AVERROR(EISDIR) || r == AVERROR(EIO))
      return fail(ClipError::kUnreadable, "cannot be read (" + AvText(r) + ")");
    if (cut) return fail(ClipError::kTruncated, CutText(file, promised));
    return fail(ClipError::kWrongFormat, "is not an AVI clip (" + AvText(r) + ")");
  }
  r = avformat_find_stream_info(impl->format, nullptr);
  if (r < 0) {
    if (cut) return fail(ClipError::kTruncated, CutText(file, promised));
    return fail(ClipError::kWrongFormat, "is not a readable AVI clip (" + AvText(r) + ")");
  }

  const AVCodec* decoder = nullptr;
  r = av_find_best_stream(impl->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  // The stream exists but has no decoder; the loop looks up its codec only to name it in the
  // message.
  if (r == AVERROR_DECODER_NOT_FOUND || (r >= 0 && !decoder)) {
    int id = -1;
    for (unsigned i = 0; i < impl->format->nb_streams; ++i)
      if (impl->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        id = static_cast<int>(impl->format->streams[i]->codecpar->codec_id);
        break;
      }
    const char* codecName = id >= 0 ? avcodec_get_name(static_cast<AVCodecID>(id)) : "unknown";
    return fail(ClipError::kUnsupported, std::string("its video codec (") + codecName + ") cannot be decoded here");
  }
  if (r < 0) return fail(ClipError::kWrongFormat, "has no video stream");
  impl->stream = r;
  AVStream* s = impl->format->streams[r];
  const AVCodecParameters* par = s->codecpar;
  // Checked before any decoding, since the buffer sizes in Convert are computed from these two
  // values.
  if (par->width < 1 || par->height < 1 || par->width > kMaxFrameSide || par->height > kMaxFrameSide)
    return fail(ClipError::kTooLarge, "frame size " + std::to_string(par->width) + "x" + std::to_string(par->height) +
                                          " is out of range");
  impl->width = par->width;
  impl->height = par->height;
  impl->declared = static_cast<int>(std::clamp<int64_t>(s->nb_frames, 0, INT32_MAX));
  impl->timeBase = s->time_base.num > 0 && s->time_base.den > 0 ? s->time_base : AVRational{1, 1000};
  const AVRational rate = av_guess_frame_rate(impl->format, s, nullptr);
  // The duration of one frame is the inverse of the rate: 25/1 gives 1000 * 1 / 25 = 40 ms.
  // Without a usable rate the default stays.
  if (rate.num > 0 && rate.den > 0) impl->intervalMs = ClampFrameMs(av_rescale(1000, rate.den, rate.num));

  impl->codec = avcodec_alloc_context3(decoder);
  impl->packet = av_packet_alloc();
  impl->frame = av_frame_alloc();
  if (!impl->codec || !impl->packet || !impl->frame) return fail(ClipError::kUnsupported, "out of memory");
  if (avcodec_parameters_to_context(impl->codec, par) < 0)
    return fail(ClipError::kUnsupported, "its video codec cannot be set up");
  // Must be set before avcodec_open2. One thread avoids the delay that frame threading adds before
  // pictures come out.
  impl->codec->thread_count = 1;
  r = avcodec_open2(impl->codec, decoder, nullptr);
  if (r < 0) return fail(ClipError::kUnsupported, "its video codec cannot be opened (" + AvText(r) + ")");
  if (error) *error = ClipError::kNone;
  return std::unique_ptr<Clip>(new Clip(std::move(impl)));
}

int Clip::Width() const { return m_impl->width; }
int Clip::Height() const { return m_impl->height; }
// Answers from the stream's parameters, so it works before the first frame is decoded; Convert
// decides again from each decoded frame.
bool Clip::Indexed() const {
  return !m_impl->options.rgb && m_impl->format->streams[m_impl->stream]->codecpar->format == AV_PIX_FMT_PAL8;
}
int Clip::DeclaredFrames() const { return m_impl->declared; }
uint32_t Clip::FrameIntervalMs() const { return m_impl->intervalMs; }
Clip::Step Clip::Next(Frame& out) { return m_impl->Next(out); }
ClipError Clip::Error() const { return m_impl->error; }
const std::string& Clip::ErrorText() const { return m_impl->errorText; }

// Asks the decoder for a picture first and reads another packet only when it needs input, because
// one packet need not yield exactly one picture.
Clip::Step Clip::Impl::Next(Frame& out) {
  // Errors are final: after one, the decoder is not touched again and the stored text stays valid.
  if (error != ClipError::kNone) return Step::kFailed;
  for (;;) {
    int r = avcodec_receive_frame(codec, frame);
    if (r == 0) {
      const Step s = Convert(out);
      av_frame_unref(frame);
      return s;
    }
    // While flushing, a request for more input also means the end; otherwise the loop would read
    // end of file forever. Further calls land here again and give the same result.
    if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && flushing)) {
      // Compares packets, not delivered, since dropped frames yield no picture. With 100 declared
      // and 97 read, the 97 are played first and the error comes at the end.
      if (declared > 0 && packets < declared)
        return Fail(ClipError::kTruncated, "the file ends after " + std::to_string(packets) + " of its " +
                                               std::to_string(declared) + " frames");
      return Step::kEnd;
    }
    if (r != AVERROR(EAGAIN))
      return Fail(ClipError::kDamaged, "frame " + std::to_string(delivered) + " cannot be decoded (" + AvText(r) + ")");

    r = av_read_frame(format, packet);
    if (r == AVERROR_EOF) {
      flushing = true;
      // A null packet tells the decoder that no more input follows, so it releases the pictures it
      // still holds.
      avcodec_send_packet(codec, nullptr);
      continue;
    }
    if (r < 0) return Fail(ClipError::kUnreadable, "read error (" + AvText(r) + ")");
    if (packet->stream_index != stream) {
      av_packet_unref(packet);
      continue;
    }
    ++packets;
    const bool corrupt = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
    const bool empty = packet->size == 0;  // a dropped frame: the last one stays
    // An empty packet must not be sent, as the decoder could take it for the end-of-stream signal.
    // It is still counted, and no Frame comes out for it.
    r = empty || corrupt ? 0 : avcodec_send_packet(codec, packet);
    // Released before the checks below, so no return path keeps the packet's data; the flags
    // needed later are already copied.
    av_packet_unref(packet);
    if (corrupt)
      return Fail(ClipError::kTruncated, "the file ends inside frame " + std::to_string(packets - 1));
    if (r < 0 && r != AVERROR(EAGAIN))
      return Fail(ClipError::kDamaged, "frame " + std::to_string(packets - 1) + " cannot be decoded (" + AvText(r) + ")");
  }
}

// Checks come before out is written, but a later failure can leave it partly filled. The counter
// and the last start time change only on success.
Clip::Step Clip::Impl::Convert(Frame& out) {
  if (frame->width != width || frame->height != height)
    return Fail(ClipError::kDamaged, "the frame size changes in frame " + std::to_string(delivered));
  const bool indexed = frame->format == AV_PIX_FMT_PAL8 && !options.rgb;
  const PixelKind k = indexed ? PixelKind::kIndexed8 : PixelKind::kRgb24;
  if (haveKind && k != kind) return Fail(ClipError::kDamaged, "the pixel format changes in frame " + std::to_string(delivered));
  haveKind = true;
  kind = k;

  out.width = width;
  out.height = height;
  out.kind = k;
  // Sized after width and kind are set, since RowBytes takes no arguments. A Frame passed in again
  // can reuse its memory.
  out.pixels.resize(static_cast<size_t>(out.RowBytes()) * height);
  if (indexed) {
    if (!frame->data[0] || !frame->data[1]) return Fail(ClipError::kDamaged, "frame " + std::to_string(delivered) + " has no pixels");
    // Copied row by row because linesize may include padding beyond width, while out.pixels is
    // packed tightly.
    for (int y = 0; y < height; ++y)
      std::copy_n(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], width,
                  out.pixels.begin() + static_cast<ptrdiff_t>(y) * width);
    const auto* pal = reinterpret_cast<const uint32_t*>(frame->data[1]);
    // The decoder's entries carry alpha in the top byte; the mask turns 0xFF102030 into 0x102030,
    // the form ToRgb expects.
    for (int i = 0; i < 256; ++i) out.palette[i] = pal[i] & 0xFFFFFFu;
  } else {
    // Reuses the context while size and format stay the same and replaces it otherwise. Source and
    // target sizes are equal, so only the pixel format changes.
    sws = sws_getCachedContext(sws, width, height, static_cast<AVPixelFormat>(frame->format), width, height,
                               AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!sws) return Fail(ClipError::kUnsupported, "its pixel format cannot be converted");
    uint8_t* dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {3 * width, 0, 0, 0};
    if (sws_scale(sws, frame->data, frame->linesize, 0, height, dst, dstStride) != height)
      return Fail(ClipError::kDamaged, "frame " + std::to_string(delivered) + " cannot be converted");
  }

  // Time stamps come from the file: kept in order, and no frame is held longer
  // than kMaxFrameMs.
  const int64_t pts = frame->best_effort_timestamp;
  uint32_t start = 0;
  // The first frame starts at 0, whatever its own time stamp says.
  if (delivered == 0) {
    firstPts = pts;
  } else if (pts == AV_NOPTS_VALUE || firstPts == AV_NOPTS_VALUE) {
    // Without a usable stamp the frame follows the previous one by the nominal interval; if the
    // first frame had none, this holds for all later ones.
    start = lastStartMs + intervalMs;
  } else {
    int64_t diff = 0;
    // A stamp before the first one, or a difference that overflows, counts as 0; the clamp below
    // then raises it to the previous start.
    if (__builtin_sub_overflow(pts, firstPts, &diff) || diff < 0) diff = 0;
    const int64_t ms = av_rescale_q(diff, timeBase, AVRational{1, 1000});
    // With the previous start at 200, a computed 180 becomes 200, so time never runs backwards.
    start = static_cast<uint32_t>(std::clamp<int64_t>(ms, lastStartMs, static_cast<int64_t>(lastStartMs) + kMaxFrameMs));
  }
  out.number = delivered++;
  out.startMs = start;
  out.durationMs = intervalMs;
  // The decoder's own duration, in stream time units, wins over the nominal interval: 2 units of
  // 1/25 s are 80 ms before clamping.
  if (frame->pkt_duration > 0) out.durationMs = ClampFrameMs(av_rescale_q(frame->pkt_duration, timeBase, AVRational{1, 1000}));
  lastStartMs = start;
  return Step::kFrame;
}

}  // namespace plat::video
