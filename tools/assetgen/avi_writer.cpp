/*
 * Turns a list of equally sized raw frames into an AVI file by feeding them one at a time through
 * an FFmpeg encoder and the AVI muxer. The two public functions check every frame's length, then
 * hand a pixel-copying lambda to the shared Write template, which does the rest. Write sets up
 * muxer, encoder and stream in the order FFmpeg needs, pushes the frames, drains the encoder and
 * writes the trailer. Output goes to a ".tmp" neighbour that is renamed at the end, so a failed
 * run leaves an earlier file at the target path as it was.
 */
#include "tools/assetgen/avi_writer.h"

#include <algorithm>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

namespace assetgen {
namespace {

std::string AvText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Owns the FFmpeg objects of one clip. Each pointer starts null and the FFmpeg free calls accept
// null, so Write can return at any stage of the setup and the destructor releases just what
// exists.
struct Writer {
  AVFormatContext* out = nullptr;
  AVCodecContext* enc = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  ~Writer() {
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    if (out) {
      // avformat_free_context does not close the output file, so it is closed first. After a
      // successful Write pb is already null and this is skipped.
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }

  // Sends one frame (null: the end) and writes what the encoder gives back.
  int Encode(AVFrame* f) {
    // A frame may yield no packet or several, so the loop below reads until the encoder has no
    // more. That also keeps this call from returning EAGAIN for the next frame.
    int r = avcodec_send_frame(enc, f);
    if (r < 0) return r;
    for (;;) {
      r = avcodec_receive_packet(enc, packet);
      // EAGAIN means the encoder wants another frame; EOF comes once it is drained after the null
      // frame. Both are normal ends.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) return r;
      // Encoder times count frames in units of 1/fps, but the muxer may choose another unit for
      // the stream while writing the header. Without this the clip could play at the wrong speed.
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet blank, even on failure, so no unref is
      // needed before the next receive.
      r = av_interleaved_write_frame(out, packet);
      if (r < 0) return r;
    }
  }
};

// fill(frame, i) puts frame i's pixels into the encoder's frame.
template <typename Fill>
bool Write(const std::filesystem::path& file, const AviSpec& spec, AVPixelFormat inFormat, size_t count, Fill fill,
           std::string* error) {
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  // Each error return goes through here, so no partial file is kept. Removing a file that was not
  // created yet is harmless because the error code is ignored.
  auto fail = [&](const std::string& why) {
    if (error) *error = file.string() + ": " + why;
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return false;
  };
  if (spec.width < 1 || spec.height < 1 || spec.fps < 1) return fail("bad clip size or rate");
  const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec.c_str());
  if (!codec) return fail("no encoder " + spec.codec);
  // The encoder's own format: the input's when it takes it, else the one that loses least.
  AVPixelFormat encFormat =
      codec->pix_fmts ? avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, inFormat, 0, nullptr) : inFormat;
  if (encFormat == AV_PIX_FMT_NONE) encFormat = inFormat;
  // Indexed frames are never converted: an encoder that lists formats without PAL8 is refused, so
  // the indices and palette reach the encoder unchanged.
  if (inFormat == AV_PIX_FMT_PAL8 && encFormat != AV_PIX_FMT_PAL8) return fail(spec.codec + " cannot take indexed frames");

  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  Writer w;
  int r = avformat_alloc_output_context2(&w.out, nullptr, "avi", nullptr);
  if (r < 0 || !w.out) return fail("no AVI writer (" + AvText(r) + ")");
  w.out->flags |= AVFMT_FLAG_BITEXACT;
  w.stream = avformat_new_stream(w.out, nullptr);
  w.enc = avcodec_alloc_context3(codec);
  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  if (!w.stream || !w.enc || !w.frame || !w.packet) return fail("out of memory");
  w.enc->width = spec.width;
  w.enc->height = spec.height;
  w.enc->time_base = AVRational{1, spec.fps};
  w.enc->framerate = AVRational{spec.fps, 1};
  w.enc->pix_fmt = encFormat;
  // One thread, along with the bit-exact flags, keeps the output from depending on the machine's
  // core count.
  w.enc->thread_count = 1;
  w.enc->flags |= AV_CODEC_FLAG_BITEXACT;
  if (spec.keyInterval > 0) w.enc->gop_size = spec.keyInterval;
  if (spec.motionRange > 0) w.enc->me_range = spec.motionRange;
  // Zero is a real level here, so only negative values mean the default, unlike the two settings
  // above.
  if (spec.compressionLevel >= 0) w.enc->compression_level = spec.compressionLevel;
  // Must be set before avcodec_open2, since the encoder decides there where its header data goes.
  if (w.out->oformat->flags & AVFMT_GLOBALHEADER) w.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  r = avcodec_open2(w.enc, codec, nullptr);
  if (r < 0) return fail("cannot open encoder " + spec.codec + " (" + AvText(r) + ")");
  // Copied after opening, because opening fills in header data that the stream needs too.
  r = avcodec_parameters_from_context(w.stream->codecpar, w.enc);
  if (r < 0) return fail("cannot set up the stream (" + AvText(r) + ")");
  w.stream->time_base = w.enc->time_base;
  // The "file:" prefix stops FFmpeg from reading a colon in the path as a protocol name.
  r = avio_open(&w.out->pb, ("file:" + tmp.string()).c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return fail("cannot write " + tmp.string() + " (" + AvText(r) + ")");
  r = avformat_write_header(w.out, nullptr);
  if (r < 0) return fail("cannot write the header (" + AvText(r) + ")");

  AVFrame* in = av_frame_alloc();
  struct FreeFrame {
    AVFrame*& f;
    ~FreeFrame() { av_frame_free(&f); }
  } freeIn{in};
  if (!in) return fail("out of memory");
  in->format = inFormat;
  in->width = spec.width;
  in->height = spec.height;
  if (av_frame_get_buffer(in, 0) < 0) return fail("out of memory");
  // Only a conversion needs a second buffer. Otherwise w.frame stays empty, w.sws stays null and
  // the input frame goes straight to the encoder.
  if (encFormat != inFormat) {
    w.frame->format = encFormat;
    w.frame->width = spec.width;
    w.frame->height = spec.height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return fail("out of memory");
    w.sws = sws_getContext(spec.width, spec.height, inFormat, spec.width, spec.height, encFormat,
                           SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (!w.sws) return fail("cannot convert frames for " + spec.codec);
  }
  for (size_t i = 0; i < count; ++i) {
    // The encoder may still hold a reference to the previous frame's buffer. This gives the frame
    // a fresh buffer in that case, so fill does not overwrite pixels still in use.
    if (av_frame_make_writable(in) < 0) return fail("out of memory");
    fill(in, i);
    AVFrame* f = in;
    if (w.sws) {
      if (av_frame_make_writable(w.frame) < 0) return fail("out of memory");
      sws_scale(w.sws, in->data, in->linesize, 0, spec.height, w.frame->data, w.frame->linesize);
      f = w.frame;
    }
    // The time is the frame number: at 12 fps, frame 24 starts at 2 seconds.
    f->pts = static_cast<int64_t>(i);
    r = w.Encode(f);
    if (r < 0) return fail("cannot encode frame " + std::to_string(i) + " (" + AvText(r) + ")");
  }
  // Encoders can hold frames back; the null frame releases them, and it must come before the
  // trailer.
  r = w.Encode(nullptr);
  if (r < 0) return fail("cannot finish the clip (" + AvText(r) + ")");
  r = av_write_trailer(w.out);
  if (r < 0) return fail("cannot finish the file (" + AvText(r) + ")");
  // Closing flushes buffered bytes, so a full disk may only show up here. It also nulls pb, which
  // keeps the destructor from closing it twice.
  r = avio_closep(&w.out->pb);
  if (r < 0) return fail("cannot finish the file (" + AvText(r) + ")");
  std::filesystem::rename(tmp, file, ec);
  if (ec) return fail("cannot rename " + tmp.string() + " (" + ec.message() + ")");
  return true;
}

}  // namespace

bool WriteIndexedAvi(const std::filesystem::path& file, const AviSpec& spec, const std::array<Rgb, 256>& palette,
                     const std::vector<std::vector<uint8_t>>& frames, std::string* error) {
  const size_t size = static_cast<size_t>(spec.width) * spec.height;
  for (const auto& f : frames)
    if (f.size() != size) {
      if (error) *error = file.string() + ": a frame of the wrong size";
      return false;
    }
  return Write(
      file, spec, AV_PIX_FMT_PAL8, frames.size(),
      [&](AVFrame* in, size_t i) {
        // Rows are copied singly because linesize may exceed the width through alignment padding.
        for (int y = 0; y < spec.height; ++y)
          std::copy_n(frames[i].begin() + static_cast<ptrdiff_t>(y) * spec.width, spec.width,
                      in->data[0] + static_cast<ptrdiff_t>(y) * in->linesize[0]);
        // PAL8 keeps its palette in the second plane as native-endian 32-bit ARGB: r 0x10, g 0x20,
        // b 0x30 becomes 0xFF102030, with full opacity.
        auto* pal = reinterpret_cast<uint32_t*>(in->data[1]);
        for (int k = 0; k < 256; ++k)
          pal[k] = 0xFF000000u | uint32_t(palette[k].r) << 16 | uint32_t(palette[k].g) << 8 | palette[k].b;
      },
      error);
}

bool WriteRgbAvi(const std::filesystem::path& file, const AviSpec& spec, const std::vector<std::vector<uint8_t>>& frames,
                 std::string* error) {
  // Three bytes per pixel: a 320 x 200 frame must hold 192000 bytes.
  const size_t size = static_cast<size_t>(spec.width) * spec.height * 3;
  for (const auto& f : frames)
    if (f.size() != size) {
      if (error) *error = file.string() + ": a frame of the wrong size";
      return false;
    }
  return Write(
      file, spec, AV_PIX_FMT_RGB24, frames.size(),
      [&](AVFrame* in, size_t i) {
        for (int y = 0; y < spec.height; ++y)
          std::copy_n(frames[i].begin() + static_cast<ptrdiff_t>(y) * spec.width * 3, spec.width * 3,
                      in->data[0] + static_cast<ptrdiff_t>(y) * in->linesize[0]);
      },
      error);
}

}  // namespace assetgen
