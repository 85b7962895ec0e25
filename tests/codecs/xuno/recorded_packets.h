// The first packets that the Linux and Windows builds made of RecordedSound. They pin the format:
// tables, dither and coder. After a deliberate change to those, record them again.
#pragma once

#include <array>
#include <string_view>

#include "codecs/xuno/rig.h"

namespace kavrel::test {

// Supplies a fixed test signal and, for three pairs of rate and frame length, the first two
// packets made of it. RecordedSound builds the signal anew from constants on each call, so an
// encoder set up like a stream can be compared with it digit by digit. Its 3840 samples at 32 kHz
// last 120 ms, which is exactly two packets of 60 ms or four of 30 ms.
inline Samples RecordedSound() { return Mixed(Vowel(130, 32000, 3840), WhiteNoise(1, 3840, 100)); }

// The rate and frame length belong to the packets: an encoder run with other settings gives other
// bytes. The packets are in the order they were made.
struct RecordedStream {
  int rateBps;
  int16_t frameMs;
  // Two digits make one byte. The views point at string literals, which live as long as the
  // program, so nothing is owned.
  std::array<std::string_view, 2> packets;  ///< In hexadecimal.
};

// Neighbouring literals join into one string, so the line breaks inside a packet mean nothing,
// while the comma separates the two packets. The first packets of the two 30 ms streams agree in
// their first 14 bytes and differ after that.
inline constexpr RecordedStream kRecordedStreams[] = {
    // Linux.
    {12000,
     60,
     {
         "fd8c4a54271f135dd60deec0c50b17728dff664e972492ec03f6a074a499db62d4649d88af1aea0490eed4bed"
         "622b1890a1587d612a465e1ef21ce49a280ca18f7377410444cd4b7019caaa5034fbe75093a935b49880056e1"
         "00c8d31c6f7c35b5134f922ca513f97a4842f9ee42d2630993147648de86cdb2b3e4777fc9",
         "fcc18e3cc5192222d1e6f98a35a18b25d4ae3761c66db79d7f6d526f9f6e35372f10f35eaef53a49bb547eb07"
         "314334a4d9ed14eb022864807bf8f49061f1c55c10f6c34cb8aa381b05a328d6a3db28ad1871b450d503300ed"
         "658500be175429d4ea74120a1c6d94",
     }},
    {40000,
     30,
     {
         "a8374a54271f135dd60deec0c50ae661b615bfe3446eb3989be8eb9bdc1e15061d4c5dfb06247e140ab61c53f"
         "bcc3ee44e66cf32c0199b6b9c734b3974dfe8895dd59c9013bc74ebef94a8d0806d6350910a383df1a289fa5d"
         "e0a3362e2445331cd1ffc28a432dcdc84bacfbbe33b3551be1c78015fd3859a90b0abde64bce13da305c42c76"
         "a4bea483640ceb03f3c2929a35d6e10c3e2acadaed0b255fe6fe584317ee504886da53f70639b2cdcfa837046"
         "77d95163befd2cd1acc1b2609fd7d5240974bcf0a447ead5f60d",
         "a76c8e3f2fd2c972c543e48505ffe1512962fa81e313762408637899d36777e8581fd8e1e993fc5112f1f9607"
         "64e8f769b99fcc7b70ad9d3e6e9d7958bd5c525b2d860480e0f4e5ff9f5d7c237631fe4e737edc3fe32cb5a2d"
         "057a3efaa65649c30e74c7ee7b52afd2ff3072a67fc2974e6536622ecefe10131c2ed3ab6d0be535145b191a8"
         "2efae1ebe111f8ee23fa9b57ab68d50",
     }},
    // 64-bit Windows.
    {56000,
     30,
     {
         "a8374a54271f135dd60deec0c50add45fff42d317193e4dc8e03922a2e594ff7d68cd22fd10c7c5ed9001ee43"
         "4061062d6de9aa05b22d4bcd7c6136fd84401ee5404014d5ec082a8b62ba3cae06689629d4a811a312f0314cf"
         "0d9857ba3be1396dac480b6379d68e754213cd20c00192207ee14d4868e0a44532509d9f1ec11c14a404525df"
         "c1f9b7840cbb1fce5ba2528f497a224d940d7a883b8646954924710b0f419aa435f4a41d114a2a352c8ea9a40"
         "9855fba716c0aba05d3b4a2ea85100c855a11520125b1ebc4a1e44fbb8b1025488483ace544eb19e959ac6102"
         "705559ed76fce2469fdaa5f73dbf10eb6d78093a41d9e6e4a6a287c30a9f2656ce61e5fe3c886",
         "a76c8e3f2fd2c972bd11e58e8156e50bb90a5bf4da1153c1453c7d835ff253e9c51d31c2ada9904d9f466c004"
         "45df8c1eef3ef935eef89b86b75271bbdafcea7e848c014702df9715efa4685c43432cc6ccd0edbdd0d1877f2"
         "eecd62b714dbf1a4afba061684232395f9c05907e74b5e610c0dfb2e177e4f04f38980e110b1ca947ead7b983"
         "1b53f54641ed63b7ac5cbed57a34d300254bbb09f540166fc1764dbe1365fd9bae51258d897e96c9be9f0ba82"
         "1196e5146ff9ce56c5c04b983a22ff2eaf08a288ff",
     }},
};

}  // namespace kavrel::test
