/*
 * Runs a file stream through writing, reading, looping, a size limit and a failed write, then
 * reads the file back from disk to compare. Each test gets its own directory, a path with
 * non-ASCII characters and a stream that is not open yet. What matters most is which outcomes
 * leave the stream open, since later calls depend on it.
 */
#include "platform/file_stream.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace kavrel {
namespace {

class FileStreamTest : public testing::Test {
 protected:
  // Must come first: `path` is built from it, and the stream, declared later, is destroyed before
  // it.
  const test::TempDir directory;
  const std::string path = directory.Path("gr\xC3\xBC\xC3\x9F \xE9\x9F\xB3.bin");
  const std::unique_ptr<FileStream> file = FileStream::Create();
  char buffer[1000] = {};
};

TEST_F(FileStreamTest, WritesTextUnderAUtf8Name) {
  ASSERT_EQ(file->OpenFile(path.c_str(), false, false, true), 0);
  EXPECT_TRUE(file->Write(buffer, 0));
  EXPECT_EQ(file->WriteText("%s", ""), 0);
  EXPECT_FALSE(file->Write(buffer, -1));
  EXPECT_EQ(file->WriteText("%d calls\n", 3), 0);

  EXPECT_EQ(file->FileName(buffer, 0), -1);
  // Five bytes take the first four of the path and a terminator, and a shortened name still counts
  // as success.
  EXPECT_EQ(file->FileName(buffer, 5), 0);
  EXPECT_EQ(buffer, path.substr(0, 4));
  file->CloseFile();
  EXPECT_EQ(file->FileName(buffer, 5), -1);
  EXPECT_EQ(test::ReadTextFile(path), "3 calls\n");
}

TEST_F(FileStreamTest, ShortReadClosesUnlessLooping) {
  test::WriteFile(path, test::Bytes(60, 'x'));
  ASSERT_EQ(file->OpenFile(path.c_str(), true), 0);
  EXPECT_EQ(file->Rewind(), -1);
  EXPECT_EQ(file->Read(buffer, 100), 60);
  // The short read before has closed the file, hence -1. A looping file stays open and gives 0 at
  // its end.
  EXPECT_EQ(file->Read(buffer, 100), -1);

  ASSERT_EQ(file->OpenFile(path.c_str(), true, true), 0);
  EXPECT_EQ(file->Read(buffer, 100), 60);
  EXPECT_EQ(file->Read(buffer, 100), 0);
  EXPECT_EQ(file->OpenFile(directory.Path("missing").c_str(), true), -1);
  EXPECT_EQ(file->OpenFile(std::string(1024, 'n').c_str(), false), -1);
  // Neither failed opening has disturbed the file that was open before.
  EXPECT_EQ(file->Rewind(), 0);
  EXPECT_EQ(file->Read(buffer, 10), 10);
}

TEST_F(FileStreamTest, SizeLimitRefusesWholeWritesAndStartsAgainOnOpening) {
  file->SetMaxFileSize(1000);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(file->OpenFile(path.c_str(), false), 0);
    EXPECT_TRUE(file->Write(buffer, 600));
    // 600 + 500 would exceed 1000, so nothing is written and the 400 after it still fit.
    EXPECT_FALSE(file->Write(buffer, 500));
    EXPECT_TRUE(file->Write(buffer, 400));
  }
  file->CloseFile();
  EXPECT_EQ(test::ReadFile(path).size(), 1000u);
}

TEST_F(FileStreamTest, FailedWriteClosesTheFile) {
  test::WriteFile(path, {});
  ASSERT_EQ(file->OpenFile(path.c_str(), true), 0);
  EXPECT_FALSE(file->Write(buffer, 10));
  EXPECT_FALSE(file->IsOpen());
}

}  // namespace
}  // namespace kavrel
