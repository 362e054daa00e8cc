#include "engine/lzari.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "platform/byte_io.h"

// The encoder's output is the save and transfer format: every constant and
// every rounding below is part of it.
namespace {

constexpr int kRing = 4096;         // N
constexpr int kMaxMatch = 60;       // F
constexpr int kThreshold = 2;       // matches of this length or less go as literals
constexpr int kSymbols = 256 - kThreshold + kMaxMatch;  // 314
constexpr int kNil = kRing;         // "no node" in the search trees
constexpr uint32_t kQ1 = 1u << 15;
constexpr uint32_t kQ2 = 2 * kQ1;
constexpr uint32_t kQ3 = 3 * kQ1;
constexpr uint32_t kQ4 = 4 * kQ1;
constexpr uint32_t kMaxCum = kQ1 - 1;

// A legitimate stream makes the decoder read at most 2 bytes past its end:
// the decoder reads 17 bits ahead of the encoder, whose finish writes at least
// 2 bits more than it has shifted (end bit and one pending bit) before the
// byte is padded, so at most 15 bits are missing.
constexpr uint32_t kOverreadSlack = 2;

// Model and coder state.
struct Model {
  uint32_t low = 0, high = kQ4, value = 0;
  uint32_t shifts = 0;  // pending opposite bits (encoder)
  int charToSym[kSymbols];
  int symToChar[kSymbols + 1];
  uint32_t symFreq[kSymbols + 1];
  uint32_t symCum[kSymbols + 1];
  uint32_t positionCum[kRing + 1];

  void Start() {
    symCum[kSymbols] = 0;
    for (int sym = kSymbols; sym >= 1; --sym) {
      int ch = sym - 1;
      charToSym[ch] = sym;
      symToChar[sym] = ch;
      symFreq[sym] = 1;
      symCum[sym - 1] = symCum[sym] + symFreq[sym];
    }
    symFreq[0] = 0;  // sentinel: no symbol has frequency 0
    positionCum[kRing] = 0;
    for (int i = kRing; i >= 1; --i) {
      positionCum[i - 1] = positionCum[i] + 10000u / static_cast<uint32_t>(i + 200);
    }
  }

  void Update(int sym) {
    if (symCum[0] >= kMaxCum) {
      uint32_t c = 0;
      for (int i = kSymbols; i > 0; --i) {
        symCum[i] = c;
        c += (symFreq[i] = (symFreq[i] + 1) >> 1);
      }
      symCum[0] = c;
    }
    int i = sym;
    while (symFreq[i] == symFreq[i - 1]) --i;
    if (i < sym) {
      int chI = symToChar[i];
      int chSym = symToChar[sym];
      symToChar[i] = chSym;
      symToChar[sym] = chI;
      charToSym[chI] = sym;
      charToSym[chSym] = i;
    }
    ++symFreq[i];
    while (--i >= 0) ++symCum[i];
  }
};

// The first index in [1, kMaxMatch) where a and b differ, or kMaxMatch: the
// tree search's comparison, eight bytes at a time.
inline int MatchLength(const uint8_t* a, const uint8_t* b) {
  int i = 1;
  for (; i + 8 <= kMaxMatch; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      // The first byte in memory order that differs.
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(x ^ y) : std::countl_zero(x ^ y);
      return i + bit / 8;
    }
  }
  for (; i < kMaxMatch; ++i)
    if (a[i] != b[i]) return i;
  return kMaxMatch;
}

// LZSS ring and binary search trees (encoder).
struct Lzss {
  uint8_t text[kRing + kMaxMatch - 1];
  int matchPosition = 0;  // distance of the best match
  int matchLength = 0;
  int lson[kRing + 1];
  int rson[kRing + 257];
  int dad[kRing + 1];

  void InitTree() {
    for (int i = kRing + 1; i <= kRing + 256; ++i) rson[i] = kNil;
    for (int i = 0; i < kRing; ++i) dad[i] = kNil;
  }

  void InsertNode(int r) {
    int cmp = 1;
    const uint8_t* key = &text[r];
    int p = kRing + 1 + key[0];
    rson[r] = lson[r] = kNil;
    matchLength = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson[p] != kNil) {
          p = rson[p];
        } else {
          rson[p] = r;
          dad[r] = p;
          return;
        }
      } else {
        if (lson[p] != kNil) {
          p = lson[p];
        } else {
          lson[p] = r;
          dad[r] = p;
          return;
        }
      }
      const int i = MatchLength(key, &text[p]);
      cmp = i < kMaxMatch ? key[i] - text[p + i] : 0;
      if (i > kThreshold) {
        int distance = (r - p) & (kRing - 1);
        if (i > matchLength) {
          matchPosition = distance;
          matchLength = i;
          if (matchLength >= kMaxMatch) break;
        } else if (i == matchLength && distance < matchPosition) {
          matchPosition = distance;
        }
      }
    }
    // An equal string: r takes p's place in the tree.
    dad[r] = dad[p];
    lson[r] = lson[p];
    rson[r] = rson[p];
    dad[lson[p]] = r;
    dad[rson[p]] = r;
    if (rson[dad[p]] == p) {
      rson[dad[p]] = r;
    } else {
      lson[dad[p]] = r;
    }
    dad[p] = kNil;
  }

  void DeleteNode(int p) {
    if (dad[p] == kNil) return;
    int q;
    if (rson[p] == kNil) {
      q = lson[p];
    } else if (lson[p] == kNil) {
      q = rson[p];
    } else {
      q = lson[p];
      if (rson[q] != kNil) {
        do {
          q = rson[q];
        } while (rson[q] != kNil);
        rson[dad[q]] = lson[q];
        dad[lson[q]] = dad[q];
        lson[q] = lson[p];
        dad[lson[p]] = q;
      }
      rson[q] = rson[p];
      dad[rson[p]] = q;
    }
    dad[q] = dad[p];
    if (rson[dad[p]] == p) {
      rson[dad[p]] = q;
    } else {
      lson[dad[p]] = q;
    }
    dad[p] = kNil;
  }
};

// Bit output (encoder).
struct BitIo {
  uint32_t putBuffer = 0, putMask = 128;
  uint32_t textSize = 0, codeSize = 0;
  bool writeFailed = false;
  DataStream* source = nullptr;
  DataStream* destination = nullptr;

  void PutBit(bool bit) {
    if (bit) putBuffer |= putMask;
    putMask >>= 1;
    if (putMask == 0) {
      uint8_t byte = static_cast<uint8_t>(putBuffer);
      if (destination->Write(&byte, 1) != 1) writeFailed = true;
      putBuffer = 0;
      putMask = 128;
      ++codeSize;
    }
  }

};

template <typename T>
std::unique_ptr<T> Allocate() {
  // Value-initialised: the encoder looks at look-ahead bytes it has not
  // read yet, and must do so deterministically.
  return std::unique_ptr<T>(new (std::nothrow) T());
}

class Encoder {
 public:
  Encoder(Model& m, BitIo& io) : m_(m), io_(io) {}

  void EncodeChar(int ch) {
    int sym = m_.charToSym[ch];
    Narrow(m_.symCum[sym - 1], m_.symCum[sym], m_.symCum[0]);
    m_.Update(sym);
  }

  void EncodePosition(int position) {
    Narrow(m_.positionCum[position], m_.positionCum[position + 1], m_.positionCum[0]);
  }

  void Finish() {
    ++m_.shifts;
    Output(m_.low >= kQ1);
    for (int i = 0; i < 7; ++i) io_.PutBit(false);
  }

 private:
  void Output(bool bit) {
    io_.PutBit(bit);
    for (; m_.shifts > 0; --m_.shifts) io_.PutBit(!bit);
  }

  void Narrow(uint32_t cumHigh, uint32_t cumLow, uint32_t total) {
    uint32_t range = m_.high - m_.low;
    m_.high = m_.low + (range * cumHigh) / total;
    m_.low += (range * cumLow) / total;
    for (;;) {
      if (m_.high <= kQ2) {
        Output(false);
      } else if (m_.low >= kQ2) {
        Output(true);
        m_.low -= kQ2;
        m_.high -= kQ2;
      } else if (m_.low >= kQ1 && m_.high <= kQ3) {
        ++m_.shifts;
        m_.low -= kQ1;
        m_.high -= kQ1;
      } else {
        break;
      }
      m_.low += m_.low;
      m_.high += m_.high;
    }
  }

  Model& m_;
  BitIo& io_;
};

// Bit input (decoder): the source in blocks, up to 64 bits held ahead. A
// byte past the end of the source is taken only when its bits are needed, so
// the count of such bytes is the one a reader of single bits would have.
class BitReader {
 public:
  explicit BitReader(DataStream* source) : source_(source) {}

  // The next n bits (0 <= n <= 17), first bit highest.
  uint32_t Get(int n) {
    if (count_ < n) Fill(n);
    const uint32_t v = static_cast<uint32_t>((bits_ >> (63 - n)) >> 1);
    bits_ <<= n;
    count_ -= n;
    return v;
  }
  uint32_t Overread() const { return overread_; }

 private:
  void Fill(int n) {
    while (count_ <= 56 && pos_ < length_) Push(in_[pos_++]);
    while (count_ < n) {
      if (pos_ == length_ && !ended_) {
        length_ = source_->Read(in_, sizeof in_);
        pos_ = 0;
        ended_ = length_ == 0;
      }
      if (pos_ < length_) {
        Push(in_[pos_++]);
      } else {
        Push(0xFF);  // missing bits read as 1
        ++overread_;
      }
    }
  }
  void Push(uint8_t byte) {
    bits_ |= static_cast<uint64_t>(byte) << (56 - count_);
    count_ += 8;
  }

  DataStream* source_;
  uint64_t bits_ = 0;  // the held bits, first one highest
  int count_ = 0;
  uint8_t in_[4096];
  uint32_t pos_ = 0, length_ = 0;
  bool ended_ = false;
  uint32_t overread_ = 0;
};

// The first i in [1, n] with table[i] <= x, for a table that falls strictly
// and ends at 0 (table[n] == 0). Branch-free: the steps depend on n alone.
inline int FirstAtMost(const uint32_t* table, int n, uint32_t x) {
  const uint32_t* base = table + 1;
  int length = n;
  while (length > 1) {
    const int half = length / 2;
    base = base[half - 1] > x ? base + half : base;
    length -= half;
  }
  return static_cast<int>(base - table);
}

class Decoder {
 public:
  Decoder(Model& m, BitReader& in) : m_(m), in_(in) {}

  void Start() { m_.value = in_.Get(17); }

  int DecodeChar() {
    uint32_t range = m_.high - m_.low;
    uint32_t x = ((m_.value - m_.low + 1) * m_.symCum[0] - 1) / range;
    // The lowest symbol whose cumulative sum is at most x.
    const int i = FirstAtMost(m_.symCum, kSymbols, x);
    Narrow(m_.symCum[i - 1], m_.symCum[i], m_.symCum[0]);
    int ch = m_.symToChar[i];
    m_.Update(i);
    return ch;
  }

  int DecodePosition() {
    uint32_t range = m_.high - m_.low;
    uint32_t x = ((m_.value - m_.low + 1) * m_.positionCum[0] - 1) / range;
    const int position = FirstAtMost(m_.positionCum, kRing, x) - 1;
    Narrow(m_.positionCum[position], m_.positionCum[position + 1], m_.positionCum[0]);
    return position;
  }

 private:
  // low <= value < high holds for any input bits, so the products above stay
  // below 2^17 x 2^15 and the searches always land on a symbol.
  //
  // The coder doubles its interval until it straddles the middle and is not
  // inside the middle half. Bit by bit that is: while the top bits of low and
  // high - 1 agree, shift them out (taking the middle half out where the coder
  // does); then, while low's next bit is 1 and high - 1's is 0, take the middle
  // half out and shift. After n steps the low 16 bits of low and of high - 1
  // are theirs shifted n places (high - 1 shifting in ones), bit 16 is 0 in
  // low and 1 in high - 1, and value keeps its distance to low doubled n
  // times, plus the n new bits: the loop's exact result, done at once.
  void Narrow(uint32_t cumHigh, uint32_t cumLow, uint32_t total) {
    uint32_t range = m_.high - m_.low;
    const uint32_t low = m_.low + (range * cumLow) / total;
    const uint32_t top = m_.low + (range * cumHigh) / total - 1;  // high - 1
    const uint32_t same = low ^ top;  // both below 2^17
    const int agree = same != 0 ? __builtin_clz(same) - 15 : 17;
    // Bits where low has 1 and high - 1 has 0, the first one below the
    // disagreeing bit at the top of the word.
    const uint32_t straddle = ((low & ~top) << 16) << agree;
    const int n = agree + __builtin_clz(~straddle);
    const uint32_t newLow = (low << n) & 0xFFFFu;
    m_.high = ((((top << n) | ((1u << n) - 1)) & 0xFFFFu) | 0x10000u) + 1;
    m_.value = newLow + ((m_.value - low) << n) + in_.Get(n);
    m_.low = newLow;
  }

  Model& m_;
  BitReader& in_;
};

}  // namespace

int16_t LzariEncode(DataStream* source, DataStream* destination, uint32_t* codeLength) {
  auto model = Allocate<Model>();
  auto lzss = Allocate<Lzss>();
  auto io = Allocate<BitIo>();
  if (!model || !lzss || !io) return LZARI_NO_MEMORY;
  io->source = source;
  io->destination = destination;

  destination->SetMark();
  uint8_t header[4] = {};
  if (destination->Write(header, 4) != 4) return LZARI_WRITE_FAILED;
  io->codeSize = 4;

  Model& m = *model;
  Lzss& z = *lzss;
  Encoder enc(m, *io);
  m.Start();
  z.InitTree();

  int s = 0;
  int r = kRing - kMaxMatch;
  for (int i = s; i < r; ++i) z.text[i] = ' ';
  int len = 0;
  for (; len < kMaxMatch; ++len) {
    uint8_t c = 0;
    if (source->Read(&c, 1) != 1) break;
    z.text[r + len] = c;
  }
  io->textSize = static_cast<uint32_t>(len);
  for (int i = 1; i <= kMaxMatch; ++i) z.InsertNode(r - i);
  z.InsertNode(r);

  do {
    if (z.matchLength > len) z.matchLength = len;
    if (z.matchLength <= kThreshold) {
      z.matchLength = 1;
      enc.EncodeChar(z.text[r]);
    } else {
      enc.EncodeChar(255 - kThreshold + z.matchLength);
      enc.EncodePosition(z.matchPosition - 1);
    }
    int lastMatchLength = z.matchLength;
    int i = 0;
    for (; i < lastMatchLength; ++i) {
      uint8_t c = 0;
      if (source->Read(&c, 1) != 1) break;
      z.DeleteNode(s);
      z.text[s] = c;
      if (s < kMaxMatch - 1) z.text[s + kRing] = c;
      s = (s + 1) & (kRing - 1);
      r = (r + 1) & (kRing - 1);
      z.InsertNode(r);
    }
    // The header holds the length in 32 bits.
    if (io->textSize > UINT32_MAX - static_cast<uint32_t>(i)) return LZARI_TOO_LARGE;
    io->textSize += static_cast<uint32_t>(i);
    while (i++ < lastMatchLength) {
      z.DeleteNode(s);
      s = (s + 1) & (kRing - 1);
      r = (r + 1) & (kRing - 1);
      if (--len) z.InsertNode(r);
    }
    if (io->writeFailed) return LZARI_WRITE_FAILED;
  } while (len > 0);

  enc.Finish();
  if (io->writeFailed) return LZARI_WRITE_FAILED;

  destination->GoToMark();
  bytes::StoreLE32(header, io->textSize);
  if (destination->Write(header, 4) != 4) return LZARI_WRITE_FAILED;
  if (codeLength != nullptr) *codeLength = io->codeSize;
  return LZARI_OK;
}

int16_t LzariDecode(DataStream* source, DataStream* destination, uint32_t maxOutput) {
  // The header first: an oversized length is refused before anything is allocated.
  uint8_t header[4];
  if (source->Read(header, 4) != 4) return LZARI_SHORT_HEADER;
  uint32_t textSize = 0;
  for (int i = 0; i < 4; ++i) textSize |= static_cast<uint32_t>(header[i]) << (8 * i);
  if (textSize > maxOutput) return LZARI_TOO_LARGE;
  if (textSize == 0) return LZARI_OK;

  auto model = Allocate<Model>();
  auto in = std::unique_ptr<BitReader>(new (std::nothrow) BitReader(source));
  // The output is its own history: the ring's last kRing bytes stand before
  // the block being filled, and a match copies from there. The slack lets a
  // copy move 8 bytes at a time past the end of its match.
  constexpr size_t kBlock = 65536, kSlack = 8;
  auto buffer = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kRing + kBlock + kSlack]);
  if (!model || !in || !buffer) return LZARI_NO_MEMORY;

  Model& m = *model;
  Decoder dec(m, *in);
  dec.Start();
  m.Start();
  // The ring starts with spaces and ends with kMaxMatch zeros; writing begins
  // at the first zero, so the zeros are the oldest bytes.
  uint8_t* const out = buffer.get();
  std::memset(out, 0, kMaxMatch);
  std::memset(out + kMaxMatch, ' ', kRing - kMaxMatch);
  size_t pos = kRing;
  auto flush = [&] {
    const uint32_t n = static_cast<uint32_t>(pos - kRing);
    const bool ok = n == 0 || destination->Write(out + kRing, n) == n;
    std::memmove(out, out + pos - kRing, kRing);
    pos = kRing;
    return ok;
  };
  uint32_t count = 0;
  while (count < textSize) {
    int c = dec.DecodeChar();
    if (c < 256) {
      out[pos++] = static_cast<uint8_t>(c);
      ++count;
    } else {
      const size_t distance = static_cast<size_t>(dec.DecodePosition()) + 1;
      // A valid stream never runs past its length; a damaged one stops there.
      const uint32_t length = std::min<uint32_t>(uint32_t(c - 255 + kThreshold), textSize - count);
      const uint8_t* from = out + pos - distance;
      uint8_t* to = out + pos;
      if (distance >= kSlack) {
        for (uint32_t k = 0; k < length; k += kSlack) std::memcpy(to + k, from + k, kSlack);
      } else {
        for (uint32_t k = 0; k < length; ++k) to[k] = from[k];  // a run: the copy reads what it wrote
      }
      pos += length;
      count += length;
    }
    if (pos + kMaxMatch > kRing + kBlock && !flush()) return LZARI_WRITE_FAILED;
    if (in->Overread() > kOverreadSlack) {
      flush();
      return LZARI_TRUNCATED;
    }
  }
  return flush() ? LZARI_OK : LZARI_WRITE_FAILED;
}
