#include "media_file/avi/avi_file.h"

#include <algorithm>

namespace kavrel {
namespace {

constexpr uint32_t kDefaultQuality = 0xFFFFFFFF;

}  // namespace

AviMainHeader AviMainHeader::Read(ByteReader& reader) {
  AviMainHeader header;
  header.microsecondsPerFrame = reader.U32Le();
  reader.Skip(8);  // maximum bytes per second, padding granularity
  header.flags = reader.U32Le();
  header.totalFrames = reader.U32Le();
  reader.Skip(4);  // initial frames
  header.streams = reader.U32Le();
  header.suggestedBufferSize = reader.U32Le();
  header.width = reader.U32Le();
  header.height = reader.U32Le();
  reader.Skip(16);  // reserved
  return header;
}

void AviMainHeader::Write(ByteWriter& writer) const {
  writer.U32Le(microsecondsPerFrame);
  writer.Zeros(8);
  writer.U32Le(flags);
  writer.U32Le(totalFrames);
  writer.Zeros(4);
  writer.U32Le(streams);
  writer.U32Le(suggestedBufferSize);
  writer.U32Le(width);
  writer.U32Le(height);
  writer.Zeros(16);
}

AviStreamHeader AviStreamHeader::Read(ByteReader& reader) {
  AviStreamHeader header;
  header.type = reader.U32Le();
  header.handler = reader.U32Le();
  reader.Skip(12);  // flags, priority, language, initial frames
  header.scale = reader.U32Le();
  header.rate = reader.U32Le();
  reader.Skip(4);  // start
  header.length = reader.U32Le();
  header.suggestedBufferSize = reader.U32Le();
  reader.Skip(4);  // quality
  header.sampleSize = reader.U32Le();
  reader.Skip(4);  // frame left and top
  header.frameRight = static_cast<int16_t>(reader.U16Le());
  header.frameBottom = static_cast<int16_t>(reader.U16Le());
  return header;
}

void AviStreamHeader::Write(ByteWriter& writer) const {
  writer.U32Le(type);
  writer.U32Le(handler);
  writer.Zeros(12);
  writer.U32Le(scale);
  writer.U32Le(rate);
  writer.Zeros(4);
  writer.U32Le(length);
  writer.U32Le(suggestedBufferSize);
  writer.U32Le(kDefaultQuality);
  writer.U32Le(sampleSize);
  writer.Zeros(4);
  writer.U16Le(static_cast<uint16_t>(frameRight));
  writer.U16Le(static_cast<uint16_t>(frameBottom));
}

uint64_t AviStreamHeader::RatePerSecond() const {
  const uint64_t divisor = std::max(scale, 1U);
  return (rate + divisor / 2) / divisor;
}

AviBitmapHeader AviBitmapHeader::Read(ByteReader& reader) {
  AviBitmapHeader header;
  reader.Skip(4);  // the header's own size
  header.width = reader.U32Le();
  header.height = reader.U32Le();
  reader.Skip(2);  // planes
  header.bitCount = reader.U16Le();
  header.compression = reader.U32Le();
  header.imageSize = reader.U32Le();
  reader.Skip(16);  // resolution and palette
  return header;
}

void AviBitmapHeader::Write(ByteWriter& writer) const {
  writer.U32Le(kBytes);
  writer.U32Le(width);
  writer.U32Le(height);
  writer.U16Le(1);
  writer.U16Le(bitCount);
  writer.U32Le(compression);
  writer.U32Le(imageSize);
  writer.Zeros(16);
}

uint32_t AviFile::MediaChunkId(uint32_t streamNumber, std::string_view type) {
  const char id[] = {static_cast<char>('0' + streamNumber / 10 % 10),
                     static_cast<char>('0' + streamNumber % 10), type[0], type[1]};
  return FourCc({id, sizeof(id)});
}

}  // namespace kavrel
