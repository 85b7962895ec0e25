/*
 * Decodes all 256 codes of each law here and with the sox program, and requires identical samples.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "codecs/g711/g711.h"
#include "support/command.h"
#include "support/files.h"

namespace kavrel::test {
namespace {

TEST(G711Peer, EveryCodeDecodesAsSoxDecodesIt) {
  Bytes codes(256);
  std::iota(codes.begin(), codes.end(), 0);
  const TempDir directory;
  WriteFile(directory.Path("codes"), codes);

  for (const auto& [law, decode] :
       {std::pair{"al", &KavrelG711_DecodeALaw}, {"ul", &KavrelG711_DecodeULaw}}) {
    // The code file has no header, so sox has to be told rate, channels and law. Its output is raw
    // little-endian 16-bit samples, which FromPcm turns back into numbers.
    const std::string pcm = RunCommand(std::string("sox -r 8000 -c 1 -t ") + law + " '" +
                                       directory.Path("codes") + "' -t s16 -L -");
    Samples ours(256);
    int16_t speechType = 0;
    EXPECT_EQ(decode(nullptr, codes.data(), 256, ours.data(), &speechType), 256);
    EXPECT_EQ(ours, FromPcm(Bytes(pcm.begin(), pcm.end()))) << law;
  }
}

}  // namespace
}  // namespace kavrel::test
